/*
 * Checks, on both read and write, that a profile holds the rollback structure, and carries no
 * values across: reading returns default settings and writing uses none of those given.
 */
#include "converters/rollback_update_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/settings_helper.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/rollback_update_settings_converter";
constexpr int32_t read_settings_line = 19;
constexpr int32_t write_settings_line = 34;

}  // namespace

RollbackUpdate::Settings RollbackUpdateSettingsConverter::GetSettings(RollbackUpdateSettingsConverter&,
                                                                      IProfileSettingsAccess& access,
                                                                      const ProfileInfo& profile) {
  // The result is discarded; only the throw at the read line matters, so a profile of another task
  // kind never yields rollback settings.
  compatibility_layer::CheckedSettings<cStruct173B4BA1>(access[profile.name], {source_file, read_settings_line});
  // Default-constructed, because no member of the rollback structure is mapped.
  return RollbackUpdate::Settings();
}

void RollbackUpdateSettingsConverter::ApplySettings(RollbackUpdateSettingsConverter&, const RollbackUpdate::Settings&,
                                                    IProfileSettingsAccess& access,
                                                    const qor::string8_t& profileName) {
  // The profile is fetched for writing before the check, so a mismatch throws after that fetch has
  // already happened.
  compatibility_layer::CheckedSettings<cStruct173B4BA1>(access.GetProfileForWrite(profileName),
                                                        {source_file, write_settings_line});
}

}  // namespace dremo_settings_compatibility::orvo
