#pragma once

#include <cstdint>

#include "qor/interfaces/meta_info.h"

namespace app_core::helpers {

// The descriptor of a serId from `provider`; app_core::helpers::SerializableObjectError with
// the provider's result when it has none (0x8000004C when it answers success without one).
const qor::StructDescriptor* GetStructDescriptor(qor::IMetaInfoProvider* provider, uint32_t serId);

}  // namespace app_core::helpers
