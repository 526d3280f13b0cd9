#pragma once

// The application-control rules between their compatibility records and the plain rules XML
// that crosses the host's boundary as a blob. The interface is declared once, from the
// method table that its proxy and stub share.
#include "components/compatibility_layer/rules_services.h"
#include "schema/structures.h"

namespace compatibility_layer::orvo {

using EacRules =
    qor::types::vector_t<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory>;

}  // namespace compatibility_layer::orvo
