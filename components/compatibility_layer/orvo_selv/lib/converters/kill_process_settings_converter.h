#pragma once

// The kill-process response task's settings (0xf8feb72a): the image whose processes end, whether
// its path is case sensitive, and a process id. The image carries no policy bits.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct KillProcessSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static KillProcess::Settings GetSettings(KillProcessSettingsConverter& converter, IProfileSettingsAccess& access);
  static void ApplySettings(KillProcessSettingsConverter& converter, const KillProcess::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xf8feb72a>
    : FixedProfilesBinding<orvo::KillProcessSettingsConverter, &orvo::KillProcessSettingsConverter::GetSettings, &orvo::KillProcessSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
