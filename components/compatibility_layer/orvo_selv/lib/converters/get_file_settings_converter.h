#pragma once

// The get-file response task's settings (0x98648e1f): the files that the server fetches from
// the computer.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct GetFileSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static GetFile::Settings GetSettings(GetFileSettingsConverter& converter, IProfileSettingsAccess& access);
  // The product's elements never ask to delete the original file.
  static void ApplySettings(GetFileSettingsConverter& converter, const GetFile::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x98648e1f>
    : FixedProfilesBinding<orvo::GetFileSettingsConverter, &orvo::GetFileSettingsConverter::GetSettings,
                           &orvo::GetFileSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
