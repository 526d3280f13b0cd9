#pragma once

#include <atomic>
#include <cstdint>

#include "qor/detail/exception_property.h"
#include "qor/detail/small_string.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace qor::detail {

// A module that a captured frame lies in.
struct exception_module_info_t {
  // The file part of the module's path.
  string8_t name;
  // The debug GUID, "," and the age, from the module's debug record; empty without one.
  string8_t id;
  uint64_t base;
  uint64_t size;
};

struct exception_frame_t {
  uint64_t return_address;
};

struct exception_call_stack_t {
  types::vector_t<exception_frame_t> frames;
  // Sorted by base.
  types::vector_t<exception_module_info_t> modules;
};

// What the copies of one exception share. Lives on the process heap; the last copy to let
// go frees it.
struct exception_data_t {
  small_string_t message;
  // Built by the first `what` and kept from then on.
  small_string_t what;
  exception_call_stack_t call_stack;
  exception_properties_t properties;
  std::atomic<int32_t> references{1};

  // Throws std::bad_alloc when the process heap has no room.
  static exception_data_t* create();
  void add_reference() noexcept { references.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept;
};

}  // namespace qor::detail
