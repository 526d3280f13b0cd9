#pragma once

// The installation-change task's settings of both editions (0x4e7946b1 and 0xe585cffb): the
// features to install, remove or leave, the password protection, three installation switches,
// real-time protection with its mode, and the encrypted exclusions. Both profiles hold the same
// product structure; each conversion runs a half common to both editions, then the edition's.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// A feature action other than "no change" (-1), "remove" (0) and "install" (1) fails the apply
// before anything is written. The password texts pass as they are, encrypted.
struct ModifyInstallationSettingsConverterOrvo : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static ModifyInstallationOrvo::Settings GetSettings(ModifyInstallationSettingsConverterOrvo& converter,
                                                      IProfileSettingsAccess& access);
  static void ApplySettings(ModifyInstallationSettingsConverterOrvo& converter,
                            const ModifyInstallationOrvo::Settings& settings, IProfileSettingsAccess& access);
};

struct ModifyInstallationSettingsConverterSelv : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static ModifyInstallationSelv::Settings GetSettings(ModifyInstallationSettingsConverterSelv& converter,
                                                      IProfileSettingsAccess& access);
  static void ApplySettings(ModifyInstallationSettingsConverterSelv& converter,
                            const ModifyInstallationSelv::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x4e7946b1>
    : FixedProfilesBinding<orvo::ModifyInstallationSettingsConverterOrvo,
                           &orvo::ModifyInstallationSettingsConverterOrvo::GetSettings,
                           &orvo::ModifyInstallationSettingsConverterOrvo::ApplySettings> {};

template <>
struct ConverterFor<0xe585cffb>
    : FixedProfilesBinding<orvo::ModifyInstallationSettingsConverterSelv,
                           &orvo::ModifyInstallationSettingsConverterSelv::GetSettings,
                           &orvo::ModifyInstallationSettingsConverterSelv::ApplySettings> {};

}  // namespace dremo_settings_compatibility
