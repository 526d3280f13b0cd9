#pragma once

// The quarantine-file response task's settings (0x212f4182): the files that the product moves
// to quarantine, each saying whether the original file is deleted.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct QuarantineFileSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static QuarantineFile::Settings GetSettings(QuarantineFileSettingsConverter& converter,
                                              IProfileSettingsAccess& access);
  static void ApplySettings(QuarantineFileSettingsConverter& converter, const QuarantineFile::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x212f4182>
    : FixedProfilesBinding<orvo::QuarantineFileSettingsConverter, &orvo::QuarantineFileSettingsConverter::GetSettings,
                           &orvo::QuarantineFileSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
