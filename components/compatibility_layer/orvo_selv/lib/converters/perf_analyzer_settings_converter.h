#pragma once

// The settings of the performance analysis task (0x089c84ac): how long the analysis runs, in
// which unit, and whether it is limited to a list of directories.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// Both directions work on the profile "PerfAnalyzer" whatever route calls them; without that
// profile reading answers the starting values and writing changes nothing.
struct PerfAnalyzerSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static PerfAnalyzer::Settings GetSettings(PerfAnalyzerSettingsConverter& converter, IProfileSettingsAccess& access);
  // A duration unit outside the table fails after the duration and its bits are written.
  static void ApplySettings(PerfAnalyzerSettingsConverter& converter, const PerfAnalyzer::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x089c84ac> : FixedProfilesBinding<orvo::PerfAnalyzerSettingsConverter,
                                                       &orvo::PerfAnalyzerSettingsConverter::GetSettings,
                                                       &orvo::PerfAnalyzerSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
