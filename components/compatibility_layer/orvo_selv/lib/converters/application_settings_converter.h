#pragma once

// The general application settings (0xcbf6705b): operating mode, self-defence, performance,
// proxy, debugging, reports and syslog, storages, local interface, e-mail notification,
// password protection, support, task control, scanning, incidents and remote access, all
// kept in the settings of profile "Product"; only the concession of resources to other
// applications lives in profile "TrustedZoneTask", which a product may lack.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct ApplicationSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // Without a "TrustedZoneTask" profile the concession keeps its default.
  static ApplicationSettings::Settings GetSettings(ApplicationSettingsConverter& converter,
                                                   IProfileSettingsAccess& access);
  // Without a "TrustedZoneTask" profile the concession is not written. A failure leaves the
  // groups written before it written.
  static void ApplySettings(ApplicationSettingsConverter& converter, const ApplicationSettings::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xcbf6705b>
    : FixedProfilesBinding<orvo::ApplicationSettingsConverter, &orvo::ApplicationSettingsConverter::GetSettings,
                           &orvo::ApplicationSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
