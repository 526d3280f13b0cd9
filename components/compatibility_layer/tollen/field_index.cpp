#include <cstring>

#include "components/compatibility_layer/tollen/policy_bits.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/ser_struct.h"
#include "qor/tollen/product_fields.h"

namespace {

// Rows with a code above this and the flag below stand for a structure held by value or a
// base part: their own rows are walked in their place.
constexpr uint32_t last_primitive_code = 0x42;
constexpr uint32_t walked_in_place = 0x80;

// Walks the rows of the id's descriptor depth first, counting the numbered ones in
// `number`, until `match` accepts a row (given with its offset in the outermost structure).
template <typename Match>
bool WalkFields(uint32_t serId, uint32_t base, uint32_t& number, const Match& match) noexcept {
  const qor::StructDescriptor* descriptor = tq_qor::FindSerializableDescriptor(serId);
  if (descriptor == nullptr) return false;
  for (const qor::FieldDescriptor* row = descriptor->fields; row->flags != tollen::field_flags::terminator; ++row) {
    const uint32_t offset = base + row->offset;
    if (row->code > last_primitive_code && (row->flags & walked_in_place) != 0) {
      if (WalkFields(row->code, offset, number, match)) return true;
      continue;
    }
    if (match(*row, offset)) return true;
    if ((row->flags & tollen::field_flags::unnumbered) == 0) ++number;
  }
  return false;
}

template <typename Match>
uint32_t FieldNumber(uint32_t serId, const Match& match) noexcept {
  uint32_t number = 0;
  return WalkFields(serId, 0, number, match) ? number : tq::PolicyBits::no_field;
}

}  // namespace

uint32_t cSerStruct::GetFieldIndex(const void* member) const noexcept {
  const char* const start = reinterpret_cast<const char*>(this);
  return FieldNumber(GetSerId(),
                     [&](const qor::FieldDescriptor&, uint32_t offset) { return start + offset == member; });
}

uint32_t cSerStruct::FindFieldIndexByName(const char* name) const noexcept {
  if (name == nullptr) return tq::PolicyBits::no_field;
  return FieldNumber(GetSerId(), [&](const qor::FieldDescriptor& row, uint32_t) {
    return row.name != nullptr && std::strcmp(row.name, name) == 0;
  });
}

bool cSerStruct::TestPolicyBit(const tq::PolicyBits& mask, const void* member) const noexcept {
  return mask.Test(GetFieldIndex(member));
}
