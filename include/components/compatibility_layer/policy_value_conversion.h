#pragma once

// Policy values read from and written to the members of product structures. Every reader
// takes the value and then QXPOLV_Mnd and QXPOLV_ValLck from the member's bits in the
// mandatory and locked masks; every writer stores the value and then sets the bits of every
// field inside the member from the two flags.
#include <cstdint>
#include <type_traits>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/tollen/sensitive_bytes.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/policy_value.h"

namespace dremo_settings_compatibility {

namespace detail {
template <typename T, typename S, typename M>
void ReadPolicyFlags(PolicyValue<T>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Mnd = field.mandatory();
  out.QXPOLV_ValLck = field.locked();
}

template <typename M>
inline constexpr bool is_word = std::is_same_v<M, uint32_t> || std::is_same_v<M, int32_t>;
template <typename M>
inline constexpr bool is_const_word = is_word<std::remove_const_t<M>>;

// Stores the text (UTF-16, or UTF-8 for the narrow string) into a product string; std::bad_alloc
// without memory, the import's failure as qor::ResultCodeException otherwise. On failure the
// target keeps its text.
void StoreText(const qor::string16_t& text, cStringObj& target);
void StoreText(const qor::string8_t& text, cStringObj& target);
void LoadText(const cStringObj& source, qor::string16_t& text);
// The texts of a product string list, in order, appended to `texts`.
void LoadTexts(const cVector<cStringObj>& source, qor::types::vector_t<qor::string16_t>& texts);
// The product list holds exactly the texts, in order; it keeps its texts when this throws.
void StoreTexts(const qor::types::vector_t<qor::string16_t>& texts, cVector<cStringObj>& target);
}  // namespace detail

// Sets or clears the bits of every field inside the member.
template <typename S, typename M>
void SetPolicyFlags(const tq_qor::FieldRef<S, M>& field, bool mandatory, bool locked) {
  field.SetPolicyFlags(mandatory, locked);
}

// A 32-bit member (unsigned or signed) as stored.
template <typename S, typename M>
  requires detail::is_const_word<M>
void ReadPolicyValue(PolicyValue<uint32_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = static_cast<uint32_t>(field.value());
  detail::ReadPolicyFlags(out, field);
}
template <typename S, typename M>
  requires detail::is_word<M>
void WritePolicyValue(const tq_qor::FieldRef<S, M>& field, const PolicyValue<uint32_t>& value) {
  field.value() = static_cast<M>(value.QXPOLV_Val);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// A 32-bit boolean member: any value but 0 reads true; writing stores 1 or 0.
template <typename S, typename M>
  requires detail::is_const_word<M>
void ReadPolicyValue(PolicyValue<qor::bool_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = field.value() != 0;
  detail::ReadPolicyFlags(out, field);
}
template <typename S, typename M>
  requires detail::is_word<M>
void WritePolicyValue(const tq_qor::FieldRef<S, M>& field, const PolicyValue<qor::bool_t>& value) {
  field.value() = value.QXPOLV_Val ? 1 : 0;
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

namespace detail {
template <typename M>
inline constexpr bool is_copied_as_is = std::is_same_v<M, uint16_t> || std::is_same_v<M, uint64_t> ||
                                        std::is_same_v<M, int32_t> || std::is_same_v<M, int64_t> ||
                                        std::is_same_v<M, qor::string16_t> || std::is_same_v<M, qor::string8_t> ||
                                        std::is_same_v<M, qor::blob_t> ||
                                        std::is_same_v<M, qor::types::vector_t<qor::string16_t>>;
}  // namespace detail

// A 16-bit, 64-bit or signed member, or one of the framework's own string or byte-vector
// type: the value as stored. A copy that throws std::bad_alloc leaves the target as it was.
template <typename S, typename M>
  requires detail::is_copied_as_is<std::remove_const_t<M>>
void ReadPolicyValue(PolicyValue<std::remove_const_t<M>>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = field.value();
  detail::ReadPolicyFlags(out, field);
}
template <typename S, typename M>
  requires detail::is_copied_as_is<M>
void WritePolicyValue(const tq_qor::FieldRef<S, M>& field, const PolicyValue<M>& value) {
  field.value() = value.QXPOLV_Val;
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// An unsigned 32-bit member as a signed policy value and back, the bits unchanged.
template <typename S, typename M>
  requires std::is_same_v<std::remove_const_t<M>, uint32_t>
void ReadPolicyValue(PolicyValue<int32_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = static_cast<int32_t>(field.value());
  detail::ReadPolicyFlags(out, field);
}
template <typename S>
void WritePolicyValue(const tq_qor::FieldRef<S, uint32_t>& field, const PolicyValue<int32_t>& value) {
  field.value() = static_cast<uint32_t>(value.QXPOLV_Val);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// A byte vector that holds a secret: the old bytes are zeroed over the whole storage before
// the new ones replace them, so no copy of the old secret returns to the heap.
inline void StoreSecretBytes(qor::blob_t& target, const qor::blob_t& source) {
  tq::WipeBytes(target);
  target = source;
}
template <typename S>
void WriteSecretPolicyValue(const tq_qor::FieldRef<S, qor::blob_t>& field, const PolicyValue<qor::blob_t>& value) {
  StoreSecretBytes(field.value(), value.QXPOLV_Val);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// An 8-bit member, as a byte or as a boolean (any byte but 0 reads true).
template <typename S, typename M>
  requires std::is_same_v<std::remove_const_t<M>, uint8_t>
void ReadPolicyValue(PolicyValue<uint8_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = field.value();
  detail::ReadPolicyFlags(out, field);
}
template <typename S, typename M>
  requires std::is_same_v<std::remove_const_t<M>, uint8_t>
void ReadPolicyValue(PolicyValue<qor::bool_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = field.value() != 0;
  detail::ReadPolicyFlags(out, field);
}
template <typename S>
void WritePolicyValue(const tq_qor::FieldRef<S, uint8_t>& field, const PolicyValue<uint8_t>& value) {
  field.value() = value.QXPOLV_Val;
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}
template <typename S>
void WritePolicyValue(const tq_qor::FieldRef<S, uint8_t>& field, const PolicyValue<qor::bool_t>& value) {
  field.value() = value.QXPOLV_Val ? 1 : 0;
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// A product string as UTF-16 text. Throws std::bad_alloc when memory runs out.
template <typename S, typename M>
  requires std::is_same_v<std::remove_const_t<M>, cStringObj>
void ReadPolicyValue(PolicyValue<qor::string16_t>& out, const tq_qor::FieldRef<S, M>& field) {
  detail::LoadText(field.value(), out.QXPOLV_Val);
  detail::ReadPolicyFlags(out, field);
}
template <typename S>
void WritePolicyValue(const tq_qor::FieldRef<S, cStringObj>& field, const PolicyValue<qor::string16_t>& value) {
  detail::StoreText(value.QXPOLV_Val, field.value());
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// A product string as narrow (UTF-8) text. Throws std::bad_alloc when memory runs out, and
// qor::ResultCodeException with 0x80000046 for a text that does not convert.
template <typename S, typename M>
  requires std::is_same_v<std::remove_const_t<M>, cStringObj>
void ReadPolicyValue(PolicyValue<qor::string8_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = field.value().ConvertToString8();
  detail::ReadPolicyFlags(out, field);
}
template <typename S>
void WritePolicyValue(const tq_qor::FieldRef<S, cStringObj>& field, const PolicyValue<qor::string8_t>& value) {
  detail::StoreText(value.QXPOLV_Val, field.value());
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// A product string list as a list of UTF-16 texts, in order.
template <typename S, typename M>
  requires std::is_same_v<std::remove_const_t<M>, cVector<cStringObj>>
void ReadPolicyValue(PolicyValue<qor::types::vector_t<qor::string16_t>>& out, const tq_qor::FieldRef<S, M>& field) {
  qor::types::vector_t<qor::string16_t> texts(out.QXPOLV_Val.get_allocator());
  detail::LoadTexts(field.value(), texts);
  out.QXPOLV_Val.swap(texts);
  detail::ReadPolicyFlags(out, field);
}
template <typename S>
void WritePolicyValue(const tq_qor::FieldRef<S, cVector<cStringObj>>& field,
                      const PolicyValue<qor::types::vector_t<qor::string16_t>>& value) {
  detail::StoreTexts(value.QXPOLV_Val, field.value());
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// A 32-bit product enumeration through the converter's table.
template <typename E, typename S, typename M>
  requires detail::is_const_word<M>
void ReadPolicyEnum(PolicyValue<E>& out, const tq_qor::FieldRef<S, M>& field, const EnumTable& table) {
  out.QXPOLV_Val = static_cast<decltype(out.QXPOLV_Val)>(
      ConvertEnum(table, ConversionDirection::ProductToCompatibility, static_cast<uint32_t>(field.value())));
  detail::ReadPolicyFlags(out, field);
}
template <typename E, typename S, typename M>
  requires detail::is_word<M>
void WritePolicyEnum(const tq_qor::FieldRef<S, M>& field, const PolicyValue<E>& value, const EnumTable& table) {
  field.value() = static_cast<M>(
      ConvertEnum(table, ConversionDirection::CompatibilityToProduct, static_cast<uint32_t>(value.QXPOLV_Val)));
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// Whether an owned structure is present.
template <typename S, typename M>
void ReadPolicyPresence(PolicyValue<qor::bool_t>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val = static_cast<bool>(field.value());
  detail::ReadPolicyFlags(out, field);
}

// One flag of a 32-bit flag word; writing leaves the word's other flags as they were.
template <typename S, typename M>
  requires detail::is_const_word<M>
void ReadPolicyFlag(PolicyValue<qor::bool_t>& out, const tq_qor::FieldRef<S, M>& field, uint32_t flag) {
  out.QXPOLV_Val = (static_cast<uint32_t>(field.value()) & flag) != 0;
  detail::ReadPolicyFlags(out, field);
}
template <typename S, typename M>
  requires detail::is_word<M>
void WritePolicyFlag(const tq_qor::FieldRef<S, M>& field, const PolicyValue<qor::bool_t>& value, uint32_t flag) {
  const uint32_t word = static_cast<uint32_t>(field.value());
  field.value() = static_cast<M>(value.QXPOLV_Val ? word | flag : word & ~flag);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// Gives each of `to` the two flags of `from`.
template <typename From, typename... To>
void ShareFlags(const PolicyValue<From>& from, PolicyValue<To>&... to) {
  ((to.QXPOLV_Mnd = from.QXPOLV_Mnd, to.QXPOLV_ValLck = from.QXPOLV_ValLck), ...);
}

// A switch and its value held as two adjacent 32-bit words: both fields read the bits of the
// switch, and both words take their flags from `enabled`; the value's own flags are not used.
template <typename T, typename S>
  requires detail::is_word<T>
void ReadLimitPair(PolicyValue<qor::bool_t>& enabled, PolicyValue<T>& value, tq_qor::StructContext<S>& structure,
                   uint32_t& on, const uint32_t& word) {
  ReadPolicyValue(enabled, structure.Field(on));
  value.QXPOLV_Val = static_cast<T>(word);
  ShareFlags(enabled, value);
}
template <typename T, typename S>
  requires detail::is_word<T>
void WriteLimitPair(tq_qor::StructContext<S>& structure, uint32_t& on, uint32_t& word,
                    const PolicyValue<qor::bool_t>& enabled, const PolicyValue<T>& value) {
  on = enabled.QXPOLV_Val ? 1 : 0;
  word = static_cast<uint32_t>(value.QXPOLV_Val);
  structure.Field(on).SetPolicyFlags(enabled.QXPOLV_Mnd, enabled.QXPOLV_ValLck, 2 * sizeof(uint32_t));
}

// A converted byte vector with its flags into a compatibility field: the bytes by copy and
// swap, so the target keeps its bytes when the copy throws std::bad_alloc.
void AssignPolicyValue(PolicyValue<qor::blob_t>& target, const PolicyValue<qor::blob_t>& source);

}  // namespace dremo_settings_compatibility
