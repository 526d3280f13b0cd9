/*
 * Hands out the routes of the dispatch built over every converter binding of the module.
 */
#include "converter_bindings.h"
#include "settings_dispatch.h"

namespace dremo_settings_compatibility {

const SettingsRoutes& ConverterRoutes() noexcept { return SettingsDispatch<ConverterFor>::routes; }

}  // namespace dremo_settings_compatibility
