#pragma once

// Type codes and field flags that the serializable descriptors of the product's structures
// use besides the schema's own (qor/meta/struct_descriptor.h).
#include <cstdint>

namespace tollen {

namespace type_codes {
// cStringObj.
constexpr uint32_t string = 0x2A;
// tq::PolicyBits.
constexpr uint32_t policy_bits = 0x2B;
// qor::scheduler::Schedule.
constexpr uint32_t framework_schedule = 0x2D;
// tq::OptionalValue<uint32_t>: the value, then an 8-bit present flag.
constexpr uint32_t optional_uint32 = 0x2E;
// A record without class head or id, held by value.
constexpr uint32_t plain_record = 0x2F;
// A structure of any id, held through an owning pointer.
constexpr uint32_t any_structure = 0xFFFFFFFFu;
}  // namespace type_codes

namespace field_flags {
constexpr uint32_t none = 0;
// The field does not advance the field numbers of the policy bits.
constexpr uint32_t unnumbered = 0x800;
// Together with the structure flag: held through an owning pointer (cSerObjPtr).
constexpr uint32_t pointer = 0x4000;
// A structure held by value, whose fields are numbered in its place.
constexpr uint32_t embedded = 0x20010080u;
// A structure held by value that counts as one numbered field: the walk of the policy bits
// does not enter it, and its own fields have no bits of the holder's.
constexpr uint32_t opaque = 0x20u;
constexpr uint32_t terminator = 0xFFFFFFFFu;
}  // namespace field_flags

}  // namespace tollen
