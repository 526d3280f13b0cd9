/*
 * Implements the metainfo provider classes, one per descriptor table. CreateInstance gets the host
 * allocator, places a provider in its memory with one reference and counts it as a live module
 * object. It then hands out the requested interface and drops the creation reference. The
 * destructor undoes the count, and the last Release frees the memory through the allocator the
 * provider held.
 */
#include "meta_info_provider.h"

#include <new>

#include "qor/exception/handle_exception.h"
#include "qor/module_objects.h"
#include "qor/objclient.h"

namespace schema {

namespace {
// The host's allocator from the locator; a look-up that succeeds without an allocator cannot
// make an object either.
qor::objptr_t<qor::IAllocator> RequireAllocator(qor::IServiceLocator* locator) {
  qor::objptr_t<qor::IAllocator> allocator = qor::GetInterface<qor::IAllocator>(locator);
  if (!allocator) throw std::bad_alloc();
  return allocator;
}
}  // namespace

template <TableFunction Table>
qor::result_t MetaInfoProvider<Table>::CreateInstance(qor::IServiceLocator* locator, uint32_t iid, void** out) {
  if (!qor::CreationArgumentsGiven(locator, out)) return qor::results::invalid_argument;
  qor::objptr_t<qor::IAllocator> allocator;
  // A failed look-up is answered as it is. One that succeeds with no allocator becomes bad_alloc
  // below and is traced like any other construction failure.
  const qor::result_t found = qor::TryGetInterface(locator, allocator);
  if (qor::failed(found)) return found;

  MetaInfoProvider* provider = nullptr;
  try {
    if (!allocator) throw std::bad_alloc();
    void* const memory = allocator->Alloc(sizeof(MetaInfoProvider));
    if (memory == nullptr) throw std::bad_alloc();
    // Counted before construction so that both the catch below and the destructor can decrement
    // it. A throwing construction undoes the count and frees the memory before rethrowing.
    qor::module_object_count_increment();
    try {
      // RequireAllocator looks the allocator up again to give the provider its own reference, and
      // it may throw.
      provider = ::new (memory) MetaInfoProvider(RequireAllocator(locator));
    } catch (...) {
      qor::module_object_count_decrement();
      allocator->Free(memory);
      throw;
    }
  } catch (...) {
    return qor::HandleCurrentException(locator, qor::construction_failure_prefix);
  }
  allocator.reset();

  // An id the provider lacks leaves it without references: it is destroyed at once.
  const qor::result_t answer = provider->QueryInterface(iid, out);
  // Drops the creation reference: after a successful query the count goes from 2 to 1, held by the
  // caller.
  static_cast<qor::IMetaInfoEnumerator*>(provider)->Release();
  return answer;
}

template <TableFunction Table>
MetaInfoProvider<Table>::MetaInfoProvider(qor::objptr_t<qor::IAllocator> allocator) noexcept
    : allocator_(std::move(allocator)) {}

template <TableFunction Table>
MetaInfoProvider<Table>::~MetaInfoProvider() {
  allocator_.reset();
  qor::module_object_count_decrement();
}

template <TableFunction Table>
uint32_t MetaInfoProvider<Table>::AddRef() {
  return static_cast<uint32_t>(++references_);
}

template <TableFunction Table>
uint32_t MetaInfoProvider<Table>::Release() {
  const int32_t left = --references_;
  if (left == 0) {
    // The allocator must outlive the destructor that releases the provider's own reference.
    const qor::objptr_t<qor::IAllocator> allocator = allocator_;
    this->~MetaInfoProvider();
    allocator->Free(this);
  }
  return static_cast<uint32_t>(left);
}

template <TableFunction Table>
qor::result_t MetaInfoProvider<Table>::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  qor::IObject* selected = nullptr;
  if (iid == 0 || iid == qor::IMetaInfoEnumerator::iid) {
    selected = static_cast<qor::IMetaInfoEnumerator*>(this);
  } else if (iid == qor::IMetaInfoProvider::iid) {
    selected = static_cast<qor::IMetaInfoProvider*>(this);
  } else {
    *out = nullptr;
    return qor::results::no_interface;
  }
  *out = selected;
  // Both interface pointers share the one reference count.
  selected->AddRef();
  return qor::results::ok;
}

template <TableFunction Table>
qor::result_t MetaInfoProvider<Table>::EnumSerIds(qor::types::vector_t<uint32_t>* out) {
  if (out == nullptr) return qor::results::invalid_argument;
  const auto rows = Table().rows();
  try {
    out->reserve(static_cast<uint32_t>(rows.size()));
    // Appends without clearing out, one id per row with repeats, so rows 5, 7, 5 add 5, 7, 5. On
    // failure out may keep the ids already pushed.
    for (const qor::DescriptorTableRow& row : rows) out->push_back(row.serId);
  } catch (...) {
    return qor::results::out_of_memory;
  }
  return qor::results::ok;
}

template <TableFunction Table>
qor::result_t MetaInfoProvider<Table>::FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  const qor::StructDescriptor* const descriptor = Table().Find(serId);
  if (descriptor == nullptr) return qor::results::not_found;
  *out = descriptor;
  return qor::results::ok;
}

// The member definitions live in this file, so each served table's class is instantiated here.
template class MetaInfoProvider<&MainTable>;
template class MetaInfoProvider<&StatisticsTable>;
template class MetaInfoProvider<&TaskTable>;

}  // namespace schema
