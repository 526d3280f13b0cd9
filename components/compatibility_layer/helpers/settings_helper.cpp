#include "components/compatibility_layer/settings_helper.h"

#include "qor/exception/exception.h"

namespace compatibility_layer::detail {

cSerStruct& CheckedSettings(cTmProfileInfo& profile, uint32_t serId, const qor::source_location_t& check) {
  cSerStruct* const settings = profile.m_settings.m_settingsObject.get();
  if (settings == nullptr || !settings->IsBasedOn(serId)) throw qor::CheckFailedException(check.file, check.line);
  return *settings;
}

}  // namespace compatibility_layer::detail
