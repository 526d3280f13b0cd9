#pragma once

// The update task's settings (0x0a318de1): the update sources, the region, what is updated,
// the copy of the updates into a folder and the disk I/O optimization, for the local and the
// mobile mode. The product keeps one record for a single mode or a record with one per mode.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct UpdaterSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // From a single-mode record `mobile` keeps its starting values. qor::CheckFailedException for
  // a profile without updater settings, and for a value outside an enum table.
  static Updater::Settings GetSettings(UpdaterSettingsConverter& converter, IProfileSettingsAccess& access,
                                       const ProfileInfo& profile);
  // A single-mode record takes `local` only; a two-mode record `local` completely, then
  // `mobile`. Members written before a failure keep their new values; a source list that the
  // product heap cannot hold throws std::bad_alloc and the old list stays.
  static void ApplySettings(UpdaterSettingsConverter& converter, const Updater::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x0a318de1> : OneProfileBinding<orvo::UpdaterSettingsConverter,
                                                    &orvo::UpdaterSettingsConverter::GetSettings,
                                                    &orvo::UpdaterSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
