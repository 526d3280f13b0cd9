/*
 * Keeps each exception data record in a process-heap block; create constructs it in place, and the
 * release that drops the last reference destroys it and frees the block.
 */
#include "qor/exception/exception_data.h"

#include <windows.h>

#include <memory>
#include <new>

namespace qor::detail {

exception_data_t* exception_data_t::create() {
  void* const block = HeapAlloc(GetProcessHeap(), 0, sizeof(exception_data_t));
  if (block == nullptr) throw std::bad_alloc();
  return ::new (block) exception_data_t();
}

void exception_data_t::release() noexcept {
  if (references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::destroy_at(this);
  HeapFree(GetProcessHeap(), 0, this);
}

}  // namespace qor::detail
