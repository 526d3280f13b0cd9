#pragma once

#include <span>

#include "qor/meta/struct_descriptor.h"

namespace qorhost {

// The descriptors of the framework scheduler's condition structures and of its timeout, as
// the host's metainfo provider serves them.
std::span<const qor::StructDescriptor* const> SchedulerConditionDescriptors();

}  // namespace qorhost
