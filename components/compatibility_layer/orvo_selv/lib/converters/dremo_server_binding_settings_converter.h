#pragma once

// The settings of the task that binds the product to the management server (0xf3975576): the
// binding type and the password material (hash, salt, previous master password, dynamic
// hash, iteration count), copied byte for byte; nothing is derived from or checked in it.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct DremoServerBindingSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // qor::CheckFailedException for a profile without binding settings and for a binding type
  // outside the table; a type that the table lacks fails the write before anything is
  // written. A byte buffer that the product heap refuses fails the write with
  // qor::CheckResultFailedException, the product member keeping its bytes.
  static DremoServerBinding::Settings GetSettings(DremoServerBindingSettingsConverter& converter,
                                                  IProfileSettingsAccess& access);
  static void ApplySettings(DremoServerBindingSettingsConverter& converter,
                            const DremoServerBinding::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xf3975576> : FixedProfilesBinding<orvo::DremoServerBindingSettingsConverter,
                                                       &orvo::DremoServerBindingSettingsConverter::GetSettings,
                                                       &orvo::DremoServerBindingSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
