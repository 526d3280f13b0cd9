#pragma once

// The settings context through which converters reach the product's profiles in the older
// framework's task manager, for one facade call: local profiles, policies, settings of a
// preset level, task profiles named by instance and the host's aggregated-settings store.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/container_profiles_helpers.h"
#include "components/compatibility_layer/aggregated_settings_store.h"
#include "components/compatibility_layer/data_protection.h"
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/sensitive_data_crypto.h"
#include "components/compatibility_layer/settings_type.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/yelt_services.h"
#include "qor/locator_tracer_pair.h"
#include "qor/tollen/root.h"
#include "qor/tollen/task_manager.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

// What a task converter learns of the task it works on.
struct ITaskProfileContext {
  virtual qor::string8_t GetTaskProfileBaseName() = 0;
  // Null when the context was made without a header.
  virtual const Task::Header* GetTaskHeader() = 0;
  virtual ~ITaskProfileContext() = default;

 protected:
  ITaskProfileContext() = default;
  ITaskProfileContext(const ITaskProfileContext&) = default;
  ITaskProfileContext& operator=(const ITaskProfileContext&) = default;
};

class ILegacySettingsFacade : public IProfileSettingsAccess {
 public:
  // Whether the task of the header exists; a missing one is created from the header.
  virtual bool EnsureTaskExists(const Task::Header& header) = 0;
};

// Dependent profiles are told apart by name alone.
struct ProfileNameLess {
  bool operator()(const ProfileInfo& a, const ProfileInfo& b) const noexcept { return a.name < b.name; }
};
using DependentProfiles = std::set<ProfileInfo, ProfileNameLess>;

// Every dependent profile of every entry: the profiles a context of one call may fetch.
DependentProfiles CollectDependentProfiles(const qor::types::vector_t<SettingsInfo>& supported);

// The task manager's level for a compatibility level: 0 -> 0, 1 -> 2, 2 -> 3, 4 -> -2,
// anything else (3, "no level", included) -> 1.
int32_t ToTollenLevel(int32_t level) noexcept;

class LegacySettingsFacade : public ILegacySettingsFacade, public ITaskProfileContext {
 public:
  // The compatibility level that leaves profiles as stored.
  static constexpr int32_t no_level = 3;

  LegacySettingsFacade(qor::IServiceLocator* locator, SettingsType settingsType,
                       const DependentProfiles& dependentProfiles, TollenTaskManager* taskManager,
                       const std::optional<ProfileInfo>& taskProfile, const std::optional<Task::Header>& taskHeader,
                       bool allowNewPolicy, int32_t level);
  LegacySettingsFacade(const LegacySettingsFacade&) = delete;
  LegacySettingsFacade& operator=(const LegacySettingsFacade&) = delete;
  ~LegacySettingsFacade() override;

  bool IsLegacyStorage() override;
  bool IsProfileExist(const qor::string8_t& profileName) override;
  cTmProfileInfo& GetProfileForWrite(const qor::string8_t& profileName) override;
  cTmProfileInfo& operator[](const qor::string8_t& profileName) override;
  void StoreObject(const qor::string8_t& key, qor::objptr_t<qor::IObject> object) override;
  // Writes every profile fetched for writing, the last fetched first. A failure leaves the
  // profiles written so far written; the object is then discarded.
  void SaveChanges() override;
  ITaskProfileContext* GetTaskContext() override;
  bool EnsureTaskExists(const Task::Header& header) override;

  qor::string8_t GetTaskProfileBaseName() override;
  const Task::Header* GetTaskHeader() override;

 protected:
  qor::IServiceLocator* locator() const noexcept { return pair_.locator.get(); }
  qor::ITracer* tracer() const noexcept { return pair_.tracer.get(); }
  TollenTaskManager* taskManager() const noexcept { return taskManager_; }
  SettingsType settingsType() const noexcept { return settingsType_; }

 private:
  ProfileInfo ResolveProfile(const qor::string8_t& profileName) const;
  void ReadProfile(const ProfileInfo& profile, cTmProfileInfo& record);
  void ReadPolicy(const ProfileInfo& profile, cTmProfileInfo& record);
  void CustomizeProfileOnLoad(cTmProfileInfo& record);
  // Settings types whose texts the host's data protection guards.
  bool HostProtectsTexts() const noexcept;
  void LoadProductTexts(cProductSettings& product);
  void SaveProductTexts(cProductSettings& product);
  void LoadGroupUpdateSettings(cTmProfileInfo& record);
  // The policy record of a profile, held apart: product records are destroyed as members.
  struct PolicyRecord {
    explicit PolicyRecord(uint32_t requestMask) : record(requestMask) {}
    cStruct160B00 record;
  };
  // A group update task's settings as its storage is to take them: a copy that the root owns
  // until the step is destroyed.
  struct GroupSettingsCopy {
    GroupSettingsCopy(tollen::Root* root, tollen::Storage* storage) noexcept : root(root), storage(storage) {}
    GroupSettingsCopy(const GroupSettingsCopy&) = delete;
    GroupSettingsCopy& operator=(const GroupSettingsCopy&) = delete;
    ~GroupSettingsCopy();

    tollen::Root* root;
    tollen::Storage* storage;
    cSerStruct* handle = nullptr;
  };
  // The services of the cloud reputation network as a saved info provider accepts them, and
  // the host's confirmation that is to hear of them.
  struct YeltConfirmation {
    qor::objptr_t<IYeltServicesConfirmation> host;
    qor::types::vector_t<YeltServiceConfirmation> services;
  };
  // One record's write as SaveChanges prepares it before the first write.
  struct SaveStep {
    qor::string8_t name;
    qor::string8_t typeName;
    // Settings type 1 only.
    std::unique_ptr<PolicyRecord> policy;
    // Group update tasks only: written to the task's storage in the record's own write.
    std::unique_ptr<GroupSettingsCopy> groupSettings;
    // The info provider under settings type 5 only: confirmed in the record's own write.
    std::optional<YeltConfirmation> yeltConfirmation;
  };
  // Makes the record ready for its write without writing anything; runs with the thread's
  // impersonation dropped.
  void CustomizeProfileOnSave(cTmProfileInfo& record, SaveStep& step);
  std::unique_ptr<GroupSettingsCopy> PrepareGroupUpdateSettings(cTmProfileInfo& record);
  // Runs with the thread's impersonation dropped.
  void StoreGroupUpdateSettings(const SaveStep& step);
  YeltConfirmation PrepareYeltConfirmation(const cTmProfileInfo& record);
  // Runs with the thread's impersonation dropped.
  void ConfirmYeltServices(const YeltConfirmation& confirmation);
  // Whether the type writes a profile's enabled switch, which may switch its container on.
  bool WritesEnabledSwitch() const noexcept;
  static std::unique_ptr<PolicyRecord> MakePolicyRecord(const cTmProfileInfo& record);
  void SaveProfile(cTmProfileInfo& record, const SaveStep& step,
                   lumdal_common::container_profile_helpers::ContainerTrees* enabling,
                   qor::types::vector_t<AggregatedProfile>& aggregated);
  void SaveAggregated(const qor::types::vector_t<AggregatedProfile>& aggregated);
  void RequestStoredConfigurationUpdates();

  LocatorTracerPair pair_;
  SettingsType settingsType_;
  bool allowNewPolicy_;
  DependentProfiles dependentProfiles_;
  TollenTaskManager* taskManager_;
  std::optional<ProfileInfo> taskProfile_;
  std::optional<Task::Header> taskHeader_;
  std::map<qor::string8_t, cTmProfileInfo> profileCache_;
  std::vector<cTmProfileInfo*> modifiedProfiles_;
  std::map<qor::string8_t, qor::objptr_t<qor::IObject>> storedObjects_;
  qor::objptr_t<ISensitiveDataCrypto> sensitiveDataCrypto_;
  qor::objptr_t<IDataProtection> dataProtection_;
  int32_t level_;
};

}  // namespace dremo_settings_compatibility
