/*
 * Holds the steps the kind converters share: reading and writing the common part, copying a
 * finished structure into allocator memory behind a holder, and checking what a holder or product
 * record contains. Product times are 32-bit whole seconds since 1970, while compatibility times
 * are ticks, with 0 meaning no time. The helpers throw rather than return an error code. A
 * converter can therefore keep the record unchanged on failure by doing every throwing step before
 * its first write.
 */
#include "converters/statistics/statistics_frame.h"

#include <cstdint>
#include <new>

#include "qor/datetime.h"
#include "qor/exception/exception.h"
#include "qor/meta/anyptr_helpers.h"
#include "qor/result.h"
#include "qor/text/format_spec.h"

namespace dremo_settings_compatibility::orvo::statistics::detail {

namespace {

constexpr const char frame_file[] = "components/compatibility_layer/orvo_selv/lib/converters/statistics/statistics_frame";
constexpr int32_t mismatch_line = 102;
constexpr int32_t other_kind_line = 41;

// The seconds are widened to int64 before the epoch offset is added, so the sum cannot wrap at 32
// bits.
int64_t TimeFromSeconds(uint32_t seconds) noexcept {
  return (int64_t{seconds} + qor::datetime::unix_epoch_seconds) * qor::datetime::ticks_per_second;
}

// 0 stays 0: it is the empty time, not 1601. Anything else before 1970 or past what 32
// unsigned seconds hold is refused rather than stored wrapped.
uint32_t SecondsFromTime(int64_t time) {
  if (time == 0) return 0;
  const int64_t since_1970 = time - qor::datetime::unix_epoch_ticks;
  // The check divides before it compares, which keeps it within int64. Ticks below a whole second
  // are dropped, so 1.5 seconds past 1970 stores 1.
  if (since_1970 < 0 || since_1970 / qor::datetime::ticks_per_second > int64_t{UINT32_MAX}) {
    throw qor::ResultCodeException(qor::results::invalid_argument, u"task time outside the range the product keeps");
  }
  return static_cast<uint32_t>(since_1970 / qor::datetime::ticks_per_second);
}

// A structure begins with its base at offset 0 when its first field is a base entry.
const qor::StructDescriptor* BaseOf(const qor::StructDescriptor& descriptor) noexcept {
  // Null fields, an immediate terminator, a first field without the base flag, or one not at
  // offset 0 all mean the structure has no base.
  const qor::FieldDescriptor* const first = descriptor.fields;
  if (first == nullptr || first->is_terminator() || (first->flags & qor::field_flags::base) == 0 || first->offset != 0)
    return nullptr;
  const qor::NestedTypeRecord* const record = first->nested();
  // The nested record points to a slot that holds the base descriptor; a missing record or slot
  // also ends the chain.
  return record != nullptr && record->slot != nullptr ? *record->slot : nullptr;
}

}  // namespace

void ReadCommon(const cTaskStatistics& product, Statistics::Common& common) noexcept {
  common.lastResult = product.m_lastResult;
  common.percentCompleted = product.m_percentCompleted;
  common.timeStart = TimeFromSeconds(product.m_timeStart);
  common.timeFinish = TimeFromSeconds(product.m_timeFinish);
}

void WriteCommon(const Statistics::Common& common, cTaskStatistics& product) {
  // Both times are converted before any field is written, so a refused time leaves all four fields
  // as they were.
  const uint32_t start = SecondsFromTime(common.timeStart);
  const uint32_t finish = SecondsFromTime(common.timeFinish);
  product.m_lastResult = common.lastResult;
  product.m_percentCompleted = common.percentCompleted;
  product.m_timeStart = start;
  product.m_timeFinish = finish;
}

qor::anydescrptr_holder_t Wrap(qor::IServiceLocator* locator, qor::IAllocator* allocator, uint32_t serId,
                               const void* structure) {
  // The descriptor is found by serId, and its typeOps create the copy from structure inside the
  // allocator's memory.
  const qor::StructDescriptor* const descriptor = qor::anyptr_helpers::FindStructDescriptor(locator, serId);
  void* const copy = descriptor->typeOps->Create(structure, allocator);
  // A null copy is reported as std::bad_alloc, as with any refused allocation.
  if (copy == nullptr) throw std::bad_alloc();
  qor::anydescrptr_holder_t held;
  held.reset(copy, descriptor, allocator);
  return held;
}

const void* Held(const qor::anydescrptr_holder_t& statistics, uint32_t serId) {
  // An empty holder and a holder of another serialization id fail the same way, with the same
  // exception.
  if (statistics.empty() || statistics.get_anyptr().serId != serId)
    throw qor::detail::construct_contained_type_mismatch(serId, mismatch_line);
  return statistics.object();
}

void CheckKind(const cTaskStatistics& out, uint32_t productId) {
  if (!out.IsBasedOn(productId)) {
    // The message gives the record's own id and the expected kind, both in hex.
    throw qor::CheckFailedException(frame_file, other_kind_line)
        << "product statistics 0x" << qor::text::hex_value_t(out.GetSerId()) << " are not of kind 0x"
        << qor::text::hex_value_t(productId);
  }
}

const Statistics::Common& HeldCommon(const qor::anydescrptr_holder_t& statistics) {
  constexpr uint32_t common_id = schema::struct_traits<Statistics::Common>::ser_id;
  if (!statistics.empty()) {
    // The walk goes from the held structure's descriptor down its base chain, so a structure with
    // Common at offset 0, under any depth of bases, matches. Casting the object pointer to Common
    // relies on every base in that chain sitting at offset 0, which BaseOf requires.
    for (const qor::StructDescriptor* d = statistics.descriptor(); d != nullptr; d = BaseOf(*d)) {
      if (d->serId == common_id) return *static_cast<const Statistics::Common*>(statistics.object());
    }
  }
  throw qor::detail::construct_contained_type_mismatch(common_id, mismatch_line);
}

}  // namespace dremo_settings_compatibility::orvo::statistics::detail
