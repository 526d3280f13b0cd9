#pragma once

// The BitLocker protection task's settings (0x81021fe5): whether protection is switched on or
// off, after how many restarts it resumes, and until when it stays suspended.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct BitlockerProtectionSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static BitlockerProtection::Settings GetSettings(BitlockerProtectionSettingsConverter& converter,
                                                   IProfileSettingsAccess& access);
  // A mode other than on or off, or a time past the product's range, fails before anything
  // is written.
  static void ApplySettings(BitlockerProtectionSettingsConverter& converter,
                            const BitlockerProtection::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x81021fe5> {
  static orvo::BitlockerProtectionSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::BitlockerProtectionSettingsConverter(locator);
  }
  static orvo::BitlockerProtection::Settings Read(orvo::BitlockerProtectionSettingsConverter& converter,
                                                  IProfileSettingsAccess& access) {
    return orvo::BitlockerProtectionSettingsConverter::GetSettings(converter, access);
  }
  static void Apply(orvo::BitlockerProtectionSettingsConverter& converter,
                    const orvo::BitlockerProtection::Settings& settings, IProfileSettingsAccess& access) {
    orvo::BitlockerProtectionSettingsConverter::ApplySettings(converter, settings, access);
  }
};

}  // namespace dremo_settings_compatibility
