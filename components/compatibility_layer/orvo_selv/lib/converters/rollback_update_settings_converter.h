#pragma once

// The update rollback task (0xecd2a91b) carries no settings of its own: its converter only
// makes sure that the profile holds rollback settings, so that a task of another kind is not
// taken for a rollback. Name, schedule and account travel in the task header.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct RollbackUpdateSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // qor::CheckFailedException when the profile holds no rollback settings; the write fetches
  // the profile for writing first, so that it is saved, and changes nothing in it.
  static RollbackUpdate::Settings GetSettings(RollbackUpdateSettingsConverter& converter,
                                              IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(RollbackUpdateSettingsConverter& converter, const RollbackUpdate::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xecd2a91b> : OneProfileBinding<orvo::RollbackUpdateSettingsConverter,
                                                    &orvo::RollbackUpdateSettingsConverter::GetSettings,
                                                    &orvo::RollbackUpdateSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
