#pragma once

// The context scan settings (0x05260a14): the scan options of an on-demand scan profile's own
// scan settings, whose settings level follows from the values.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct ContextScanSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile is "Scan_ContextScan", or the task's own profile on the task routes.
  static ContextScan::Settings GetSettings(ContextScanSettingsConverter& converter, IProfileSettingsAccess& access,
                                           const ProfileInfo& profile);
  // Values written before a failure stay in the fetched record.
  static void ApplySettings(ContextScanSettingsConverter& converter, const ContextScan::Settings& settings,
                            IProfileSettingsAccess& access, const ProfileInfo& profile);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x05260a14>
    : OneProfileBinding<orvo::ContextScanSettingsConverter, &orvo::ContextScanSettingsConverter::GetSettings,
                        &orvo::ContextScanSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
