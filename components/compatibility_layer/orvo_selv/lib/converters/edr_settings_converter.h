#pragma once

// Detection and response (0x13d87c0b): one switch for profile "Edr" and, when it exists, the
// kill-chain task; the cloud sandbox and the extended IOC scan of the "Edr" settings. The
// edition variant "EdrTarvel" is fetched along so that it is saved with the others.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct EdrSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static Edr::Settings GetSettings(IProfileSettingsAccess& access);
  static void ApplySettings(const Edr::Settings& settings, IProfileSettingsAccess& access);

  // The profile record of "Edr", for reading or for writing; "EdrTarvel", when it exists, is
  // fetched the same way first.
  static cTmProfileInfo& GetEdrProfile(IProfileSettingsAccess& access, bool forWriting);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x13d87c0b> {
  static orvo::EdrSettingsConverter Make(qor::IServiceLocator* locator) { return orvo::EdrSettingsConverter(locator); }
  static orvo::Edr::Settings Read(orvo::EdrSettingsConverter&, IProfileSettingsAccess& access) {
    return orvo::EdrSettingsConverter::GetSettings(access);
  }
  static void Apply(orvo::EdrSettingsConverter&, const orvo::Edr::Settings& settings, IProfileSettingsAccess& access) {
    orvo::EdrSettingsConverter::ApplySettings(settings, access);
  }
};

}  // namespace dremo_settings_compatibility
