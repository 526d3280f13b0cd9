/*
 * Builds the encryption task's settings from the disk-encryption converter's settings, and writes
 * them back through that converter. GetDependentProfiles merges the task's own profile with the
 * disk-encryption converter's profile list and drops repeats. GetSettings and ApplySettings first
 * use AreProfilesPresent to check that every disk-encryption profile exists. Only if they all
 * exist do they build a DiskEncryptionSettingsConverter from the task converter's locator and hand
 * the reading or writing to it.
 */
#include "converters/encryption_task_settings_converter.h"

#include <algorithm>

#include "converter_frame.h"
#include "converters/disk_encryption_settings_converter.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Appends each incoming profile unless the list holds one of the same name, type and
// installed flag; whether it is required does not tell two profiles apart.
void MergeProfiles(std::vector<ProfileInfo>& into, const std::vector<ProfileInfo>& incoming) {
  for (const ProfileInfo& profile : incoming) {
    // The search is linear over into, so merging n profiles into m costs up to n×m comparisons.
    // Each pushed profile is searched by the ones after it, so a repeat inside incoming is dropped
    // as well.
    const bool held = std::any_of(into.begin(), into.end(), [&](const ProfileInfo& existing) {
      return existing.name == profile.name && existing.type == profile.type && existing.installed == profile.installed;
    });
    if (!held) into.push_back(profile);
  }
}

// The list is fetched anew on each call. Reading and applying both test presence against this
// list, never against the task's own profile.
std::vector<ProfileInfo> DiskEncryptionProfiles() {
  return ConverterTraits<DiskEncryptionSettingsConverter>::GetDependentProfiles();
}

}  // namespace

std::vector<ProfileInfo> EncryptionTaskSettingsConverter::GetDependentProfiles() {
  std::vector<ProfileInfo> profiles;
  // The task's own profile goes in first. If the disk-encryption list repeats it with the same
  // name, type and installed flag, only this first entry stays.
  MergeProfiles(profiles, {ProfileInfo(qor::string8_t("Encryption"), qor::string8_t("encryption"), true, false)});
  MergeProfiles(profiles, DiskEncryptionProfiles());
  return profiles;
}

bool EncryptionTaskSettingsConverter::AreProfilesPresent(const std::vector<ProfileInfo>& profiles,
                                                         IProfileSettingsAccess& access) {
  // An empty list counts as present, because std::all_of is true on an empty range.
  return std::all_of(profiles.begin(), profiles.end(),
                     [&](const ProfileInfo& profile) { return access.IsProfileExist(profile.name); });
}

EncryptionTaskSettings EncryptionTaskSettingsConverter::GetSettings(EncryptionTaskSettingsConverter& converter,
                                                                    IProfileSettingsAccess& access) {
  EncryptionTaskSettings settings;
  if (AreProfilesPresent(DiskEncryptionProfiles(), access)) {
    // Each call builds a new disk-encryption converter from the task converter's locator and drops
    // it on return.
    DiskEncryptionSettingsConverter diskEncryption(converter.locator.get());
    settings.diskEncryption.settings = DiskEncryptionSettingsConverter::GetSettingsThunk(diskEncryption, access);
    settings.diskEncryption.isInstalled = true;
  } else {
    settings.diskEncryption.settings = DiskEncryption::Settings();
    settings.diskEncryption.isInstalled = false;
  }
  return settings;
}

void EncryptionTaskSettingsConverter::ApplySettings(EncryptionTaskSettingsConverter& converter,
                                                    const EncryptionTaskSettings& settings,
                                                    IProfileSettingsAccess& access) {
  // The || stops at the first true test. When a profile is missing, the installed flag is never
  // looked at and nothing is written.
  if (!AreProfilesPresent(DiskEncryptionProfiles(), access) || !settings.diskEncryption.isInstalled) return;
  DiskEncryptionSettingsConverter diskEncryption(converter.locator.get());
  DiskEncryptionSettingsConverter::ApplySettings(diskEncryption, settings.diskEncryption.settings, access);
}

}  // namespace dremo_settings_compatibility::orvo
