#include "components/compatibility_layer/settings_helper.h"

#include "qor/exception/exception.h"

namespace compatibility_layer::detail {

namespace {
constexpr const char* settings_helper_file = "settings_helper";
}  // namespace

cSerStruct& CheckedSettings(cTmProfileInfo& profile, uint32_t serId, int32_t line) {
  cSerStruct* const settings = profile.m_settings.m_settingsObject.get();
  if (settings == nullptr || !settings->IsBasedOn(serId)) throw qor::CheckFailedException(settings_helper_file, line);
  return *settings;
}

}  // namespace compatibility_layer::detail
