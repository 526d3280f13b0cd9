#pragma once

// The prevention task settings (0x6ba438ad): the task profile's enable switch, and the work
// mode and the rules of its settings. A rule names a file by its hashes or a path mask.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct PreventionSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile "PreventionTask" must hold prevention task settings. A hash of zero bytes
  // only reads as an empty blob.
  static Prevention::Settings GetSettings(PreventionSettingsConverter& converter, IProfileSettingsAccess& access);
  // An empty hash blob stores zero bytes; a hash blob of any size but the hash's fails
  // before the rule list changes.
  static void ApplySettings(PreventionSettingsConverter& converter, const Prevention::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x6ba438ad>
    : FixedProfilesBinding<orvo::PreventionSettingsConverter, &orvo::PreventionSettingsConverter::GetSettings,
                           &orvo::PreventionSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
