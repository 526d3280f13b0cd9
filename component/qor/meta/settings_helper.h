#pragma once

#include <cstdint>

#include "qor/any_struct.h"
#include "qor/interfaces/service_locator.h"
#include "qor/meta/struct_descriptor.h"

namespace compatibility_layer {

// The descriptor of a settings id through the host's metainfo provider; may be null when the
// provider answers success without one. Throws qor::GetInterfaceException without a
// provider and qor::CheckResultFailedException when the look-up fails.
const qor::StructDescriptor* FindSettingsDescriptor(qor::IServiceLocator* locator, uint32_t serId);

// A default-constructed structure of the settings id, from the host's allocator. Without an
// allocator (a look-up that hands out null included, as 0x8000004C) it throws
// qor::CheckResultFailedException with the look-up's answer.
qor::anydescrptr_holder_t CreateSettingsObject(qor::IServiceLocator* locator, uint32_t serId);

}  // namespace compatibility_layer
