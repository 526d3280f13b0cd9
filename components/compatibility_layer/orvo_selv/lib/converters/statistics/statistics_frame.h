#pragma once

// What every statistics routine shares: the common part both ways, the wrapping of a built
// structure into a holder, and the check of a held structure's kind.
#include <cstdint>
#include <new>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/any_struct.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/service_locator.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo::statistics::detail {

// Bytes 8-23 of the product record; the times are seconds since 1970.
void ReadCommon(const cTaskStatistics& product, Statistics::Common& common) noexcept;
// The four fields back into bytes 8-23. A time of 0 stays 0; any other time must lie within
// 32 unsigned seconds from 1970, else qor::ResultCodeException 0x80000046 and nothing is
// written.
void WriteCommon(const Statistics::Common& common, cTaskStatistics& product);

// A copy of `structure`, of the schema's structure `serId`, in memory of the allocator.
qor::anydescrptr_holder_t Wrap(qor::IServiceLocator* locator, qor::IAllocator* allocator, uint32_t serId,
                               const void* structure);

template <typename T>
qor::anydescrptr_holder_t Wrap(qor::IServiceLocator* locator, qor::IAllocator* allocator, const T& structure) {
  return Wrap(locator, allocator, schema::struct_traits<T>::ser_id, &structure);
}

// The held structure when it is of `serId`; otherwise the contained-type mismatch exception.
const void* Held(const qor::anydescrptr_holder_t& statistics, uint32_t serId);

template <typename T>
const T& Held(const qor::anydescrptr_holder_t& statistics) {
  return *static_cast<const T*>(Held(statistics, schema::struct_traits<T>::ser_id));
}

// The held structure's common part when it is Statistics::Common or begins with it through
// its bases; otherwise the contained-type mismatch exception for Statistics::Common.
const Statistics::Common& HeldCommon(const qor::anydescrptr_holder_t& statistics);

// The product record as the class of its structure id; the registries call a forward routine
// only for records of its id.
template <typename T>
const T& As(const cTaskStatistics& statistics) noexcept {
  return static_cast<const T&>(statistics);
}

// A reverse routine writes only a product record of the kind it knows: any other would be
// overrun or have its members overwritten with values of another type. Another kind throws
// qor::CheckFailedException (statistics_frame, line 41).
void CheckKind(const cTaskStatistics& out, uint32_t productId);

template <typename T>
T& Target(cTaskStatistics& out) {
  CheckKind(out, T::ser_id);
  return static_cast<T&>(out);
}

// A new record at the end of a product list; the heap's refusal is an allocation failure.
template <typename T>
T& AppendRecord(cVector<T>& list) {
  T* const record = list.append();
  if (record == nullptr) throw std::bad_alloc();
  return *record;
}

}  // namespace dremo_settings_compatibility::orvo::statistics::detail
