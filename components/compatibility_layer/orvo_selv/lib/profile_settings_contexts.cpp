/*
 * Implements the three profile contexts: the read-only one forwards queries and look-ups to the
 * store and drops stored objects and saves, the non-saving one routes writable records to the
 * target, and the saving one passes saving to the saver.
 */
#include "profile_settings_contexts.h"

namespace dremo_settings_compatibility {

bool ReadOnlyProfileSettingsAccess::IsLegacyStorage() { return store_.IsLegacyStorage(); }

bool ReadOnlyProfileSettingsAccess::IsProfileExist(const qor::string8_t& profileName) {
  return store_.IsProfileExist(profileName);
}

// Answers with the same store record as operator[], so any change made through it lands on the
// store's record.
cTmProfileInfo& ReadOnlyProfileSettingsAccess::GetProfileForWrite(const qor::string8_t& profileName) {
  return store_[profileName];
}

cTmProfileInfo& ReadOnlyProfileSettingsAccess::operator[](const qor::string8_t& profileName) {
  return store_[profileName];
}

void ReadOnlyProfileSettingsAccess::StoreObject(const qor::string8_t&, qor::objptr_t<qor::IObject> object) {
  object.reset();
}

void ReadOnlyProfileSettingsAccess::SaveChanges() {}

ITaskProfileContext* ReadOnlyProfileSettingsAccess::GetTaskContext() { return store_.GetTaskContext(); }

cTmProfileInfo& NonSavingProfileSettingsAccess::GetProfileForWrite(const qor::string8_t& profileName) {
  return target_.GetProfileForWrite(profileName);
}

void SavingProfileSettingsAccess::SaveChanges() { saver_.SaveChanges(); }

}  // namespace dremo_settings_compatibility
