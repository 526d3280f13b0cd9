#pragma once

// The context scan settings (0x05260a14): the scan options of an on-demand scan profile's own
// scan settings, whose settings level follows from the values.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct ContextScanSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile "Scan_ContextScan"; the task routes pass the task's own profile instead.
  static ProfileInfo GetProfileInfo();

  static ContextScan::Settings GetSettings(ContextScanSettingsConverter& converter, IProfileSettingsAccess& access,
                                           const ProfileInfo& profile);
  // Values written before a failure stay in the fetched record.
  static void ApplySettings(ContextScanSettingsConverter& converter, const ContextScan::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x05260a14> {
  static orvo::ContextScanSettingsConverter Make(qor::IServiceLocator* locator) { return orvo::ContextScanSettingsConverter(locator); }
  static orvo::ContextScan::Settings Read(orvo::ContextScanSettingsConverter& converter, IProfileSettingsAccess& access) {
    return orvo::ContextScanSettingsConverter::GetSettings(converter, access, orvo::ContextScanSettingsConverter::GetProfileInfo());
  }
  static void Apply(orvo::ContextScanSettingsConverter& converter, const orvo::ContextScan::Settings& settings, IProfileSettingsAccess& access) {
    orvo::ContextScanSettingsConverter::ApplySettings(converter, settings, access, orvo::ContextScanSettingsConverter::GetProfileInfo().name);
  }
  // The task routes with the task's own profile.
  static orvo::ContextScan::Settings ReadTask(orvo::ContextScanSettingsConverter& converter, IProfileSettingsAccess& access,
                                     const ProfileInfo& task) {
    return orvo::ContextScanSettingsConverter::GetSettings(converter, access, task);
  }
  static void ApplyTask(orvo::ContextScanSettingsConverter& converter, const orvo::ContextScan::Settings& settings, IProfileSettingsAccess& access,
                        const qor::string8_t& profileName) {
    orvo::ContextScanSettingsConverter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
