#pragma once

// The settings of the product's use of the Yelt cloud reputation network (0x40b61f3b): the
// switches and severities of the "Product" profile, and the user agreements, agreed texts and
// settings revision of the "YeltInfoProvider" profile.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct YeltSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // Both profiles must hold their settings. An agreement reads its first state word.
  static Yelt::Settings GetSettings(YeltSettingsConverter& converter, IProfileSettingsAccess& access);
  // Each agreement's state goes into both of its words. The two switches of the flag word
  // leave its other bits as they are, and the word keeps the flags of the servers switch.
  static void ApplySettings(YeltSettingsConverter& converter, const Yelt::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x40b61f3b>
    : FixedProfilesBinding<orvo::YeltSettingsConverter, &orvo::YeltSettingsConverter::GetSettings,
                           &orvo::YeltSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
