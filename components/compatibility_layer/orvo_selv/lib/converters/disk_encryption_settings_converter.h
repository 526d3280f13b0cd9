#pragma once

// The disk-encryption policy settings (0x3fbbaaad): the settings of the profile
// "DiskEncryption", one product structure holding the fixed-disk technology, the product's own
// full-disk encryption of fixed and removable disks, and BitLocker on fixed disks.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct DiskEncryptionSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static ProfileInfo GetProfileInfo();

  // The settings of the converter's own profile.
  static DiskEncryption::Settings GetSettingsThunk(DiskEncryptionSettingsConverter& converter,
                                                   IProfileSettingsAccess& access);
  // qor::CheckFailedException for a profile without disk-encryption settings and for a product
  // value that its table lacks.
  static DiskEncryption::Settings GetSettings(DiskEncryptionSettingsConverter& converter,
                                              IProfileSettingsAccess& access, const ProfileInfo& profile);
  // Members written before a value that its table lacks keep their new values in the fetched
  // record. A product list that the older framework's heap cannot hold throws std::bad_alloc
  // and keeps its old elements.
  static void ApplySettings(DiskEncryptionSettingsConverter& converter, const DiskEncryption::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x3fbbaaad> {
  static orvo::DiskEncryptionSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::DiskEncryptionSettingsConverter(locator);
  }
  static orvo::DiskEncryption::Settings Read(orvo::DiskEncryptionSettingsConverter& converter,
                                             IProfileSettingsAccess& access) {
    return orvo::DiskEncryptionSettingsConverter::GetSettingsThunk(converter, access);
  }
  static void Apply(orvo::DiskEncryptionSettingsConverter& converter, const orvo::DiskEncryption::Settings& settings,
                    IProfileSettingsAccess& access) {
    orvo::DiskEncryptionSettingsConverter::ApplySettings(converter, settings, access);
  }
};

}  // namespace dremo_settings_compatibility
