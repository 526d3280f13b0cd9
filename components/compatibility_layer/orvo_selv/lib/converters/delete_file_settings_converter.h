#pragma once

// The delete-file response task's settings (0x44dcec50): the file to delete, whether to force
// the deletion and whether to search the subfolders. The file carries no policy bits.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct DeleteFileSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static DeleteFile::Settings GetSettings(DeleteFileSettingsConverter& converter, IProfileSettingsAccess& access);
  static void ApplySettings(DeleteFileSettingsConverter& converter, const DeleteFile::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x44dcec50>
    : FixedProfilesBinding<orvo::DeleteFileSettingsConverter, &orvo::DeleteFileSettingsConverter::GetSettings, &orvo::DeleteFileSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
