#pragma once

// The data wipe task's settings (0xd09fd7b4): the wipe algorithm, automatic wiping after a
// time without connection, and the scope of file masks, paths and well-known objects.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct WipeSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static WipeData::Settings GetSettings(WipeSettingsConverter& converter, IProfileSettingsAccess& access);
  // Members written before a value that its table lacks keep their new values in the fetched
  // record.
  static void ApplySettings(WipeSettingsConverter& converter, const WipeData::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xd09fd7b4> {
  static orvo::WipeSettingsConverter Make(qor::IServiceLocator* locator) { return orvo::WipeSettingsConverter(locator); }
  static orvo::WipeData::Settings Read(orvo::WipeSettingsConverter& converter, IProfileSettingsAccess& access) {
    return orvo::WipeSettingsConverter::GetSettings(converter, access);
  }
  static void Apply(orvo::WipeSettingsConverter& converter, const orvo::WipeData::Settings& settings,
                    IProfileSettingsAccess& access) {
    orvo::WipeSettingsConverter::ApplySettings(converter, settings, access);
  }
};

}  // namespace dremo_settings_compatibility
