#pragma once

// The notification settings (0xc129a0d5): per component and severity, the events with the
// channels that report them, the preset type and the message templates of the
// "NotificationSettings" profile, and the product's built-in defaults beside them.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct NotificationSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // 27 of the members name a product component; the others stay empty. The default preset is
  // built anew from the product's default table on every read.
  static NotificationSettings::Settings GetSettings(NotificationSettingsConverter& converter,
                                                    IProfileSettingsAccess& access);
  // The written events are merged into the product's: events the settings do not mention keep
  // their settings, and components and severities they cannot name are kept after them.
  static void ApplySettings(NotificationSettingsConverter& converter, const NotificationSettings::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xc129a0d5>
    : FixedProfilesBinding<orvo::NotificationSettingsConverter, &orvo::NotificationSettingsConverter::GetSettings,
                           &orvo::NotificationSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
