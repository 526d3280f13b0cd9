#pragma once

#include <cstdint>

#include "qor/interfaces/service_locator.h"
#include "qor/types/string.h"

namespace meta::helpers {

// The schema name of a serId for traces; "No name (no metainfo found)" when the host's
// metainfo provider cannot name it (the failure is traced at level 300).
qor::string8_t GetStructName(qor::IServiceLocator* locator, uint32_t serId);

// The name, " (0x", the id in eight lower-case hexadecimal digits, ")".
qor::string8_t GetStructNameWithId(qor::IServiceLocator* locator, uint32_t serId);

}  // namespace meta::helpers
