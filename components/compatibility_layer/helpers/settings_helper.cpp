/*
 * Returns the profile's settings object when it exists and is based on `serId`; otherwise it
 * throws a check failure at the file and line of `check`, carrying `message` when one is given.
 */
#include "components/compatibility_layer/settings_helper.h"

#include "qor/exception/exception.h"

namespace compatibility_layer::detail {

cSerStruct& CheckedSettings(cTmProfileInfo& profile, uint32_t serId, const qor::source_location_t& check,
                            const char* message) {
  cSerStruct* const settings = profile.m_settings.m_settingsObject.get();
  if (settings == nullptr || !settings->IsBasedOn(serId)) {
    qor::CheckFailedException failure(check.file, check.line);
    if (message != nullptr) failure << message;
    throw failure;
  }
  return *settings;
}

}  // namespace compatibility_layer::detail
