/*
 * Finds the byte offsets of a serializable structure's fields by walking its field descriptors,
 * and uses those offsets to set the mandatory and locked bits of a policy-bits structure; it also
 * converts between the product's 64-bit time stamps and qor datetimes. Descriptors come from
 * tq::GetStructDescriptor or, when that misses, from a provider interface held in the caller's
 * MetaInfoProviderCache, which the first such miss fills. Callers collect offsets for a byte
 * range, either walking into nested records or staying at the top level, and SetFlagsAt turns each
 * offset into a field index of the policy structure. The time functions pass the unset and
 * open-ended values through unchanged.
 */
#include "components/compatibility_layer/tq_qor_conversion.h"

#include <limits>

#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"
#include "qor/tollen/product_fields.h"

namespace tq_qor {

namespace {

constexpr const char* conversion_file = "tq_qor_conversion";
constexpr int32_t provider_line = 529;
constexpr int32_t descriptor_line = 531;

// When the walk reaches either of these two ids it stops at once, so such a record adds no offsets
// even where the range covers it.
constexpr uint32_t policy_bits_base_id = cPolicyBitsStruct::ser_id;
constexpr uint32_t unwalked_id = 0x9BBB2D86u;

// Rows entered in the walk: a structure code, not a container or a pointer (by the flags of
// the nested type record where the row has one).
constexpr uint32_t first_structure_code = 0x42;
constexpr uint32_t kind_flags = 0x30;
constexpr uint32_t nested_record_kind = 0x25;
constexpr uint32_t nested_record_flag = 0x20000000u;
constexpr uint32_t container_flags = 0x2000 | 0x4000;

// Example: a row with code 0x50, flags 0x20000000 and a non-null type record whose flags hold
// 0x2000 counts as a container and is not entered. The same row is entered when the record's flags
// have neither container bit. A row without a reachable record is judged by its own flags.
bool Entered(const qor::FieldDescriptor& row) noexcept {
  if (row.code < first_structure_code || (row.flags & kind_flags) != 0) return false;
  const bool has_record = ((row.flags & 0xFFF) == nested_record_kind || (row.flags & nested_record_flag) != 0) &&
                          row.typeRecord != nullptr;
  const uint32_t flags = has_record ? row.nested()->flags : row.flags;
  return (flags & container_flags) == 0;
}

// The built-in table is tried first, and only a miss there touches the provider cache. The cache
// is filled once from the service locator and then reused across calls and recursion levels. A
// failed fill resets the cache, so the next call tries again, and throws. A descriptor that cannot
// be found also throws, with the id in the message, so callers never receive null.
const qor::StructDescriptor* Descriptor(MetaInfoProviderCache& providerCache, uint32_t serId) {
  const qor::StructDescriptor* descriptor = nullptr;
  if (qor::succeeded(tq::GetStructDescriptor(serId, &descriptor)) && descriptor != nullptr) return descriptor;
  if (!providerCache) {
    qor::IServiceLocator* const locator = GetServiceLocatorFromTollenRoot();
    const qor::result_t looked_up = locator != nullptr ? qor::TryGetInterface(locator, providerCache)
                                                       : qor::results::not_initialized;
    if (qor::failed(looked_up) || !providerCache) {
      providerCache.reset();
      throw qor::CheckResultFailedException(conversion_file, provider_line,
                                            qor::failed(looked_up) ? looked_up : qor::results::no_interface);
    }
  }
  descriptor = nullptr;
  const qor::result_t found = providerCache->FindDescriptor(serId, &descriptor);
  if (qor::failed(found) || descriptor == nullptr) {
    throw qor::CheckResultFailedException(conversion_file, descriptor_line,
                                          qor::failed(found) ? found : qor::results::not_found)
        << "failed to find serializable descriptor for ser_id: "
        << error_codes::DescribeResult(static_cast<qor::result_t>(serId)).ToString();
  }
  return descriptor;
}

}  // namespace

namespace {

// `base` is where the record of `serId` starts in the outermost structure: every position,
// nested or not, is compared with the range in that structure's bytes, so a range may start
// before a nested record, or inside it, at any depth.
void AppendOffsets(std::vector<uint32_t>& out, MetaInfoProviderCache& providerCache, uint32_t serId, uint64_t base,
                   uint32_t begin, uint32_t end, bool enterNested) {
  if (serId == policy_bits_base_id || serId == unwalked_id) return;
  const qor::StructDescriptor* const descriptor = Descriptor(providerCache, serId);
  // The rows end at the one whose flags are the terminator. Each row's offset is relative to its
  // own record; adding `base` turns it into a position in the outermost structure.
  for (const qor::FieldDescriptor* row = descriptor->fields; row->flags != tollen::field_flags::terminator; ++row) {
    const uint64_t offset = base + row->offset;
    // An entered row is replaced by its own fields, walked with the row's code as their id, and
    // the row itself is never added. Any other row is kept only when it lies wholly in [begin,
    // end). With begin 8 and end 16, a 4-byte field at 12 is kept and one at 14 is not.
    if (enterNested && Entered(*row)) {
      AppendOffsets(out, providerCache, row->code, offset, begin, end, true);
    } else if (offset >= begin && offset + row->size <= end) {
      out.push_back(static_cast<uint32_t>(offset));
    }
  }
}

// `out` is cleared first, so it holds only this walk's offsets, in descriptor order, with nested
// fields at the position of their parent row.
void CollectOffsets(std::vector<uint32_t>& out, MetaInfoProviderCache& providerCache, uint32_t serId, uint32_t begin,
                    uint32_t end, bool enterNested) {
  out.clear();
  AppendOffsets(out, providerCache, serId, 0, begin, end, enterNested);
}

// The offsets are taken as positions inside `structure` itself, so they must have been collected
// for its layout. Each offset becomes a field index, and both masks are written, setting or
// clearing the bit as the two flags say.
void SetFlagsAt(cPolicyBitsStruct& structure, const std::vector<uint32_t>& offsets, bool mandatory, bool locked) {
  const char* const start = reinterpret_cast<const char*>(&structure);
  for (uint32_t field_offset : offsets) {
    const uint32_t field = structure.GetFieldIndex(start + field_offset);
    structure.m_mandatoryMask.Set(field, mandatory);
    structure.m_lockedMask.Set(field, locked);
  }
}

}  // namespace

void CollectFieldOffsets(std::vector<uint32_t>& out, MetaInfoProviderCache& providerCache, uint32_t serId,
                         uint32_t begin, uint32_t end) {
  CollectOffsets(out, providerCache, serId, begin, end, true);
}

void CollectTopLevelFieldOffsets(std::vector<uint32_t>& out, MetaInfoProviderCache& providerCache, uint32_t serId,
                                 uint32_t begin, uint32_t end) {
  CollectOffsets(out, providerCache, serId, begin, end, false);
}

// The range is [offset, offset + width), and a nested record inside it is flagged field by field.
void SetPolicyFlags(cPolicyBitsStruct& structure, uint32_t serId, uint32_t offset, uint32_t width,
                    MetaInfoProviderCache& providerCache, bool mandatory, bool locked) {
  std::vector<uint32_t> offsets;
  CollectFieldOffsets(offsets, providerCache, serId, offset, offset + width);
  SetFlagsAt(structure, offsets, mandatory, locked);
}

// Only rows of the outermost record are flagged; a nested record counts as one field and is
// flagged only when it lies wholly in the range.
void SetTopLevelPolicyFlags(cPolicyBitsStruct& structure, uint32_t serId, uint32_t offset, uint32_t width,
                            MetaInfoProviderCache& providerCache, bool mandatory, bool locked) {
  std::vector<uint32_t> offsets;
  CollectTopLevelFieldOffsets(offsets, providerCache, serId, offset, offset + width);
  SetFlagsAt(structure, offsets, mandatory, locked);
}

namespace {
// 10-nanosecond units from 0001-01-01 to 1601-01-01, and the unset and open-ended sentinels.
constexpr uint64_t epoch_shift_100ns = 504911232000000000ull;
constexpr uint64_t unset_time = 0;
constexpr uint64_t open_time = ~0ull;
}  // namespace

// The product's time counts units ten times finer than a qor datetime, from a base that lies
// earlier by the shift, and the sub-unit remainder is dropped. Example: 10 × shift + 25 gives 2.
qor::datetime_t TollenTimeToDatetime(uint64_t time) noexcept {
  if (time == unset_time || time == open_time) return static_cast<qor::datetime_t>(time);
  return static_cast<qor::datetime_t>((time - epoch_shift_100ns * 10) / 10);
}

// This reverses TollenTimeToDatetime, except for the dropped remainder: 2 becomes 10 × shift + 20.
uint64_t DatetimeToTollenTime(qor::datetime_t time) noexcept {
  const auto ticks = static_cast<uint64_t>(time);
  if (ticks == unset_time || ticks == open_time) return ticks;
  return (ticks + epoch_shift_100ns) * 10;
}

// True when DatetimeToTollenTime cannot overflow. A non-negative time may go up to `last`, the
// largest value whose (ticks + shift) × 10 still fits in 64 bits. A negative time passes only when
// adding the shift wraps past zero, that is when the time is no earlier than minus the shift,
// which leaves a non-negative count from the product's base.
bool IsTollenTimeInRange(qor::datetime_t time) noexcept {
  const auto ticks = static_cast<uint64_t>(time);
  if (ticks == unset_time || ticks == open_time) return true;
  constexpr uint64_t last = std::numeric_limits<uint64_t>::max() / 10 - epoch_shift_100ns;
  return time < 0 ? ticks + epoch_shift_100ns < epoch_shift_100ns : ticks <= last;
}

}  // namespace tq_qor
