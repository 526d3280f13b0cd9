#pragma once

// The settings of the two tasks that examine programmable logic controllers: the
// investigation task (0x2ced1703) and the check task (0xa32c16d0), both a list of controller
// configurations with their connection settings and network endpoints; the check task adds
// a switch, a polling interval and known good firmwares per controller.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// Both converters work on the profile they are handed: their own, or a task's own profile.
// A controller type outside 0 to 17 fails as ConvertEnum does, in both directions. A write
// that fails while the new list is built leaves the product list and its bits as they were.
struct PlcInvestigatorSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static PlcChecker::PlcInvestigatorSettings GetSettings(PlcInvestigatorSettingsConverter& converter,
                                                         IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(PlcInvestigatorSettingsConverter& converter,
                            const PlcChecker::PlcInvestigatorSettings& settings, IProfileSettingsAccess& access,
                            const ProfileInfo& profile);
};

struct PlcCheckerSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static PlcChecker::PlcCheckerSettings GetSettings(PlcCheckerSettingsConverter& converter,
                                                    IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(PlcCheckerSettingsConverter& converter, const PlcChecker::PlcCheckerSettings& settings,
                            IProfileSettingsAccess& access, const ProfileInfo& profile);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x2ced1703> : OneProfileBinding<orvo::PlcInvestigatorSettingsConverter,
                                                    &orvo::PlcInvestigatorSettingsConverter::GetSettings,
                                                    &orvo::PlcInvestigatorSettingsConverter::ApplySettings> {};

template <>
struct ConverterFor<0xa32c16d0> : OneProfileBinding<orvo::PlcCheckerSettingsConverter,
                                                    &orvo::PlcCheckerSettingsConverter::GetSettings,
                                                    &orvo::PlcCheckerSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
