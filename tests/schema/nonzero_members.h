#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "qor/meta/struct_descriptor.h"

namespace schema_test {

// The members of an instance that are not zero, false or empty, walked through base parts,
// policy values and nested structures, keyed by their dotted path ("local.updateBases.QXPOLV_Val";
// base members under their own names). Numbers map to their value (signed fields sign-extended),
// strings, vectors and holders to their element count.
std::map<std::string, int64_t> NonZeroNumbers(const qor::StructDescriptor* descriptor, const void* object);

}  // namespace schema_test
