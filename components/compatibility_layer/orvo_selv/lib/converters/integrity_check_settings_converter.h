#pragma once

// The integrity check task (0xa00fd8b5) carries no settings of its own and its converter asks
// for no profile: reading gives the empty structure and writing changes nothing. Whatever the
// task has (name, schedule, account) travels in the task header, which fetches the task's
// profile itself.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct IntegrityCheckSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static IntegrityCheck::Settings GetSettings(IntegrityCheckSettingsConverter& converter,
                                              IProfileSettingsAccess& access);
  static void ApplySettings(IntegrityCheckSettingsConverter& converter, const IntegrityCheck::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xa00fd8b5> : FixedProfilesBinding<orvo::IntegrityCheckSettingsConverter,
                                                       &orvo::IntegrityCheckSettingsConverter::GetSettings,
                                                       &orvo::IntegrityCheckSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
