#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/meta/struct_descriptor.h"
#include "qor/types/vector.h"

namespace qor {

// Finds the descriptor of a compatibility structure by its serId. Descriptors belong to the
// schema module: callers neither release nor free them.
struct IMetaInfoProvider : IObject {
  static constexpr uint32_t iid = 0xfe7da4e6u;

  // 0 and the descriptor of the first row with this serId, or 0x8000004C with `out` untouched.
  virtual result_t QOR_CALL FindDescriptor(uint32_t serId, const StructDescriptor** out) = 0;
  // Not implemented (0x80000043).
  virtual result_t QOR_CALL Reserved4() = 0;
  virtual result_t QOR_CALL Reserved5() = 0;
};

// Lists the serIds of a provider's table and finds their descriptors.
struct IMetaInfoEnumerator : IObject {
  static constexpr uint32_t iid = 0xa53230cbu;

  // Appends the table's serIds in row order, repeats included; 0x80000041 when the vector
  // cannot grow (what was appended stays).
  virtual result_t QOR_CALL EnumSerIds(types::vector_t<uint32_t>* out) = 0;
  virtual result_t QOR_CALL FindDescriptor(uint32_t serId, const StructDescriptor** out) = 0;
  // Not implemented (0x80000043).
  virtual result_t QOR_CALL Reserved5() = 0;
  virtual result_t QOR_CALL Reserved6() = 0;
};

}  // namespace qor
