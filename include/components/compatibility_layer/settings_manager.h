#pragma once

// The settings manager: the one entry through which the translation reaches the converters,
// for one settings type and one call. Hosts of the module use only its virtual operations.
#include <cstdint>
#include <functional>
#include <map>

#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/sensitive_data_policy.h"
#include "components/compatibility_layer/settings_type.h"
#include "qor/any_struct.h"
#include "qor/locator_tracer_pair.h"
#include "qor/objptr.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

class cTaskStatistics;

namespace dremo_settings_compatibility {

// Description of each supported settings id, in ascending order of ids.
using SettingsDescriptions = std::map<uint32_t, qor::string16_t>;
// Turns a description name into the description; lent by the caller.
using DescriptionTextFunction = std::function<qor::string16_t(const qor::string16_t&)>;
// The display name of a product profile, for a task header whose profile has none.
using DisplayNameFunction = std::function<qor::string16_t(const cTmProfileInfo&)>;

// Every operation reports failure by exception; results are returned by value.
class ISettingsManager {
 public:
  virtual ~ISettingsManager() = default;

  // The settings of the id read from the context's profiles.
  virtual qor::any_struct_t GetSettings(uint32_t settingsId, IProfileSettingsAccess& context) = 0;
  // The task envelope of the id read from the task's profile.
  virtual qor::any_struct_t GetTaskSettings(uint32_t settingsId, IProfileSettingsAccess& context,
                                            const ProfileInfo& profile, const DisplayNameFunction& displayName) = 0;
  // Writes the settings into the context's profiles (saving is the caller's); answers the
  // converter's dependent profiles.
  virtual qor::types::vector_t<ProfileInfo> ApplySettings(const qor::any_struct_t& settings,
                                                          IProfileSettingsAccess& context) = 0;
  virtual qor::types::vector_t<ProfileInfo> ApplyTaskSettings(const qor::any_struct_t& envelope,
                                                              IProfileSettingsAccess& context) = 0;
  // Writes the settings into the context without saving and reads them back.
  virtual qor::any_struct_t AdjustSettingsToLevel(const qor::any_struct_t& settings,
                                                  IProfileSettingsAccess& context) = 0;
  virtual qor::types::vector_t<SettingsInfo> GetSupportedSettings() = 0;
  virtual SettingsDescriptions GetSupportedSettingsDescriptions(const DescriptionTextFunction& text) = 0;
  // Writes compatibility task statistics into the product's statistics record.
  virtual void ConvertStatistics(const qor::any_struct_t& statistics, cTaskStatistics& target) = 0;

 protected:
  ISettingsManager() = default;
  ISettingsManager(const ISettingsManager&) = default;
  ISettingsManager& operator=(const ISettingsManager&) = default;
};

// The converter routes of the settings operations, one set per binding of converters.
struct SettingsRoutes;

class SettingsManager : public ISettingsManager {
 public:
  // Takes the locator's tracer (qor::GetInterfaceException without one) and, when the host
  // offers it, its sensitive-data policy. Any type is kept: a type outside 0 to 6 fails in
  // the operations. The routes outlive the manager.
  SettingsManager(qor::IServiceLocator* locator, SettingsType type, const SettingsRoutes& routes);

  qor::any_struct_t GetSettings(uint32_t settingsId, IProfileSettingsAccess& context) override;
  qor::any_struct_t GetTaskSettings(uint32_t settingsId, IProfileSettingsAccess& context, const ProfileInfo& profile,
                                    const DisplayNameFunction& displayName) override;
  qor::types::vector_t<ProfileInfo> ApplySettings(const qor::any_struct_t& settings,
                                                  IProfileSettingsAccess& context) override;
  qor::types::vector_t<ProfileInfo> ApplyTaskSettings(const qor::any_struct_t& envelope,
                                                      IProfileSettingsAccess& context) override;
  qor::any_struct_t AdjustSettingsToLevel(const qor::any_struct_t& settings, IProfileSettingsAccess& context) override;
  qor::types::vector_t<SettingsInfo> GetSupportedSettings() override;
  SettingsDescriptions GetSupportedSettingsDescriptions(const DescriptionTextFunction& text) override;
  void ConvertStatistics(const qor::any_struct_t& statistics, cTaskStatistics& target) override;

 private:
  // The data part of a settings trace; the caller has checked that level 700 is traced.
  qor::string8_t TraceData(const qor::any_struct_t& settings) const;
  qor::string8_t GetSettingsTraceData(uint32_t settingsId, const qor::any_struct_t& settings) const;
  qor::string8_t ApplySettingsTraceData(const qor::any_struct_t& settings) const;
  void TraceSettings(const char* method, const qor::any_struct_t& settings) const;

  // Destroyed from the last: the policy, then the tracer, then the locator.
  LocatorTracerPair pair_;
  SettingsType type_;
  qor::objptr_t<ISensitiveDataPolicy> policy_;
  const SettingsRoutes& routes_;
};

}  // namespace dremo_settings_compatibility
