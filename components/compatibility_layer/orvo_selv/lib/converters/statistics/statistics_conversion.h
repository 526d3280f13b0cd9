#pragma once

// Task statistics between the product's statistics records and the compatibility statistics
// structures. Two registries, built once when the module loads, lead from a product
// structure id, respectively a compatibility serialization id, to the routine of that kind;
// a kind without a routine converts its common part only.
#include <cstdint>
#include <map>
#include <string_view>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/any_struct.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/service_locator.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility::orvo::statistics {

// Builds the compatibility structure and returns a copy of it in memory of the allocator,
// with its descriptor found through the locator.
using TollenToLayerConverter = qor::anydescrptr_holder_t (*)(qor::IServiceLocator* locator,
                                                              qor::IAllocator* allocator,
                                                              const cTaskStatistics& statistics);
// Checks that the holder holds the structure it converts, then writes the product record.
using LayerToTollenConverter = void (*)(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out);

struct TollenToLayerEntry {
  TollenToLayerConverter converter;
  std::string_view taskType;  // the task type the row was written for; kept, read by nothing
};

using TollenToLayerRegistry = std::map<uint32_t, TollenToLayerEntry>;
using LayerToTollenRegistry = std::map<uint32_t, LayerToTollenConverter>;

// The registries, keyed by product structure id and by compatibility serialization id. Each
// is built at its first call, which throws std::bad_alloc when memory runs out.
const TollenToLayerRegistry& TollenToLayer();
const LayerToTollenRegistry& LayerToTollen();

// Product -> compatibility. The result owns its structure, made through the locator's
// allocator. Throws qor::GetInterfaceException without a tracer or an allocator, the schema
// look-up's qor::exception for an unregistered structure and std::bad_alloc.
qor::anydescrptr_holder_t Convert(qor::IServiceLocator* locator, const cTaskStatistics& statistics);

// Compatibility -> product, into a record the caller created; the locator serves the trace.
// A structure without a routine of its own writes its common part, when it has one; any
// other structure, or an empty holder, throws the contained-type mismatch exception for the
// common part and writes nothing. A time the product cannot keep throws
// qor::ResultCodeException 0x80000046.
void Convert(qor::IServiceLocator* locator, const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out);

}  // namespace dremo_settings_compatibility::orvo::statistics
