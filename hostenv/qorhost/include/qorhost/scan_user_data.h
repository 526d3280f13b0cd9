#pragma once

#include "qor/meta/struct_descriptor.h"

namespace qorhost {

// The descriptor of an on-demand scan's user data, as the host's metainfo provider serves it.
const qor::StructDescriptor* ScanUserDataDescriptor();

}  // namespace qorhost
