#pragma once

// Conversions between the older framework's structures and the framework's values: where a
// member of a product structure lies, its policy bits, and product time stamps.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/meta_info.h"
#include "qor/objptr.h"
#include "qor/types/scalars.h"

namespace tq_qor {

// The host's metainfo provider, fetched when a structure's walk first needs it and kept for
// the rest of the conversion.
using MetaInfoProviderCache = qor::objptr_t<qor::IMetaInfoProvider>;

// The offsets (relative to the structure) of the fields of structure `serId` that lie wholly
// within [begin, end), in descriptor order. Structures held by value and base parts are
// entered at any depth, their fields taken at their positions in structure `serId`, so a
// range that covers such a part whole takes all of its fields. The policy-bits base (0x600)
// and 0x9BBB2D86 have none. The descriptor comes from the root, else from the provider in `providerCache`
// (fetched through the root's locator when empty); a provider that cannot be had, or one
// that does not know the id, throws qor::CheckResultFailedException with nothing appended.
void CollectFieldOffsets(std::vector<uint32_t>& out, MetaInfoProviderCache& providerCache, uint32_t serId,
                         uint32_t begin, uint32_t end);

// The same for the fields that the descriptor of `serId` lists itself: structures held by value
// count as one field each, wholly within the range or not at all.
void CollectTopLevelFieldOffsets(std::vector<uint32_t>& out, MetaInfoProviderCache& providerCache, uint32_t serId,
                                 uint32_t begin, uint32_t end);

// Sets or clears the mandatory and the locked bit of every field of structure `serId` that
// lies within `width` bytes from `offset` of `structure`; each bit by the field's number in
// `structure`'s own descriptor. Throws as CollectFieldOffsets.
void SetPolicyFlags(cPolicyBitsStruct& structure, uint32_t serId, uint32_t offset, uint32_t width,
                    MetaInfoProviderCache& providerCache, bool mandatory, bool locked);

// The same for the fields that CollectTopLevelFieldOffsets finds.
void SetTopLevelPolicyFlags(cPolicyBitsStruct& structure, uint32_t serId, uint32_t offset, uint32_t width,
                            MetaInfoProviderCache& providerCache, bool mandatory, bool locked);

// A member of a product structure with the provider cache of its structure's context: what
// the policy-value readers and writers take. TollenStruct is the structure's class as the
// converter knows it (its id is the one walked); it may be const for reading.
template <typename TollenStruct, typename Member>
struct FieldRef {
  using structure_type = std::remove_const_t<TollenStruct>;
  static_assert(std::is_base_of_v<cPolicyBitsStruct, structure_type>, "policy bits live in cPolicyBitsStruct");

  TollenStruct* structure;
  uint32_t offset;
  MetaInfoProviderCache* providerCache;

  Member& value() const {
    using byte = std::conditional_t<std::is_const_v<TollenStruct>, const char, char>;
    return *reinterpret_cast<Member*>(reinterpret_cast<byte*>(structure) + offset);
  }
  // The member's bit in the mandatory and in the locked mask.
  bool mandatory() const { return structure->TestPolicyBit(structure->m_mandatoryMask, &value()); }
  bool locked() const { return structure->TestPolicyBit(structure->m_lockedMask, &value()); }

  // Both bits of every field inside the member: `width` bytes from its start, by default
  // the member's own size.
  void SetPolicyFlags(bool mandatory, bool locked, uint32_t width = sizeof(Member)) const {
    tq_qor::SetPolicyFlags(*structure, structure_type::ser_id, offset, width, *providerCache, mandatory, locked);
  }
  // Both bits of the member itself, a structure held by value as one field, and of every other
  // field that the structure lists inside the member's bytes.
  void SetTopLevelPolicyFlags(bool mandatory, bool locked) const {
    tq_qor::SetTopLevelPolicyFlags(*structure, structure_type::ser_id, offset, sizeof(Member), *providerCache,
                                   mandatory, locked);
  }
};

// One product structure being read or written, with the provider cache that its field walks
// share; released with the context.
template <typename TollenStruct>
class StructContext {
 public:
  explicit StructContext(TollenStruct& structure) noexcept : structure_(&structure) {}
  StructContext(const StructContext&) = delete;
  StructContext& operator=(const StructContext&) = delete;

  // A member of the structure, which it must lie in.
  template <typename Member>
  FieldRef<TollenStruct, Member> Field(Member& member) noexcept {
    const auto offset = reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(structure_);
    return {structure_, static_cast<uint32_t>(offset), &providerCache_};
  }

  TollenStruct& structure() const noexcept { return *structure_; }

 private:
  TollenStruct* structure_;
  MetaInfoProviderCache providerCache_;
};

// Product time: unsigned 10-nanosecond units since 0001-01-01, where 0 means unset and all
// ones stays all ones; datetime_t counts 100-nanosecond units since 1601-01-01. Both
// sentinels pass through unchanged, every other value is shifted modulo 2^64.
qor::datetime_t TollenTimeToDatetime(uint64_t time) noexcept;
uint64_t DatetimeToTollenTime(qor::datetime_t time) noexcept;
// Whether DatetimeToTollenTime keeps the time's meaning: both sentinels, and every time from
// 0001-01-01 up to the last the product's 64 bits can count (in the year 5845); any other
// time would wrap around.
bool IsTollenTimeInRange(qor::datetime_t time) noexcept;

}  // namespace tq_qor
