#pragma once

// The contexts through which the settings functors hand a store of product profiles to a
// converter, deciding which operations reach the store. Each holds plain references, owns
// nothing and calls nothing when it is built; a member's exceptions pass unchanged.
#include "components/compatibility_layer/profile_settings_access.h"

namespace dremo_settings_compatibility {

// Reads and queries go to the store; a write hands out the record for reading and records
// nothing; saving does nothing.
class ReadOnlyProfileSettingsAccess : public IProfileSettingsAccess {
 public:
  explicit ReadOnlyProfileSettingsAccess(IProfileSettingsAccess& store) noexcept : store_(store) {}

  bool IsLegacyStorage() override;
  bool IsProfileExist(const qor::string8_t& profileName) override;
  cTmProfileInfo& GetProfileForWrite(const qor::string8_t& profileName) override;
  cTmProfileInfo& operator[](const qor::string8_t& profileName) override;
  // Nothing is kept: the object is released.
  void StoreObject(const qor::string8_t& key, qor::objptr_t<qor::IObject> object) override;
  void SaveChanges() override;
  ITaskProfileContext* GetTaskContext() override;

 protected:
  IProfileSettingsAccess& store_;
};

// Writes go to the target; saving still does nothing.
class NonSavingProfileSettingsAccess : public ReadOnlyProfileSettingsAccess {
 public:
  NonSavingProfileSettingsAccess(IProfileSettingsAccess& store, IProfileSettingsAccess& target) noexcept
      : ReadOnlyProfileSettingsAccess(store), target_(target) {}

  cTmProfileInfo& GetProfileForWrite(const qor::string8_t& profileName) override;

 protected:
  IProfileSettingsAccess& target_;
};

// Saving goes to the saver.
class SavingProfileSettingsAccess : public NonSavingProfileSettingsAccess {
 public:
  SavingProfileSettingsAccess(IProfileSettingsAccess& store, IProfileSettingsAccess& target,
                              IProfileSettingsAccess& saver) noexcept
      : NonSavingProfileSettingsAccess(store, target), saver_(saver) {}

  void SaveChanges() override;

 private:
  IProfileSettingsAccess& saver_;
};

}  // namespace dremo_settings_compatibility
