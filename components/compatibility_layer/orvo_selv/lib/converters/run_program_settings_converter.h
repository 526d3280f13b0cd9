#pragma once

// The run-program response task's settings (0x8070507b): the program, its command line and its
// working directory, as the server sends them: starting what the server names is the task.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct RunProgramSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static RunProgram::Settings GetSettings(RunProgramSettingsConverter& converter, IProfileSettingsAccess& access);
  static void ApplySettings(RunProgramSettingsConverter& converter, const RunProgram::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x8070507b>
    : FixedProfilesBinding<orvo::RunProgramSettingsConverter, &orvo::RunProgramSettingsConverter::GetSettings, &orvo::RunProgramSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
