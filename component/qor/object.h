#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <tuple>
#include <utility>

#include "qor/interfaces/object.h"
#include "qor/module_objects.h"

namespace qor {

namespace detail {

// The object's address plus the offset of the first entry whose id equals `iid`, or null.
void* FindInterfaceInTable(void* object, uint32_t iid, const uint32_t* ids, const std::ptrdiff_t* offsets,
                           std::size_t count);

}  // namespace detail

// Process-heap storage of host objects; ObjectHeapAlloc throws std::bad_alloc,
// ObjectHeapTryAlloc answers null.
void* ObjectHeapAlloc(std::size_t bytes);
void* ObjectHeapTryAlloc(std::size_t bytes);
void ObjectHeapFree(void* block);

// The interfaces a class exposes, in the order its QueryInterface table lists them after
// the identity entry (id 0, which designates the first one).
template <typename... Interfaces>
struct interface_map {
  static_assert(sizeof...(Interfaces) > 0, "a class exposes at least one interface");
  static constexpr std::size_t size = sizeof...(Interfaces) + 1;
  using first = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  static constexpr uint32_t ids[size] = {0, Interfaces::iid...};

  template <typename T>
  static void offsets(const T* object, std::ptrdiff_t (&out)[size]) {
    const char* start = reinterpret_cast<const char*>(object);
    std::size_t i = 1;
    ((out[i++] = reinterpret_cast<const char*>(static_cast<const Interfaces*>(object)) - start), ...);
    out[0] = out[1];
  }
};

// Classes whose QueryInterface writes null into `out` for an id they lack say so with
// `static constexpr bool clears_out_on_query_miss = true;`; the others leave `out` alone.
template <typename T>
concept clears_out_on_query_miss = requires { requires T::clears_out_on_query_miss; };

// Turns a class T into a host object: supplies slots 0-2 of every interface T exposes
// (listed as T::interfaces, an interface_map), keeps the reference count and the module's
// live-object count, and lives on the process heap.
template <typename T>
class Object final : public T {
 public:
  // A new object with one reference. When T's constructor throws, the counter and the
  // memory are restored before the exception continues.
  template <typename... Args>
  static Object* Create(Args&&... args) {
    void* memory = ObjectHeapAlloc(sizeof(Object));
    module_object_count_increment();
    try {
      return ::new (memory) Object(std::forward<Args>(args)...);
    } catch (...) {
      module_object_count_decrement();
      ObjectHeapFree(memory);
      throw;
    }
  }

  // The object's identity: its first interface.
  IObject* identity() { return static_cast<typename T::interfaces::first*>(this); }

  uint32_t QOR_CALL AddRef() override { return static_cast<uint32_t>(++references_); }

  // A new reference only while one is still held: false once the last one is gone, when the
  // object's destruction may already be running on another thread.
  bool TryAddRef() noexcept {
    int32_t held = references_.load();
    while (held > 0)
      if (references_.compare_exchange_weak(held, held + 1)) return true;
    return false;
  }

  uint32_t QOR_CALL Release() override {
    const int32_t left = --references_;
    if (left == 0) {
      this->~Object();
      module_object_count_decrement();
      ObjectHeapFree(this);
    }
    return static_cast<uint32_t>(left);
  }

  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (out == nullptr) return results::invalid_argument;
    using map = typename T::interfaces;
    std::ptrdiff_t offsets[map::size];
    map::offsets(static_cast<T*>(this), offsets);
    void* found = detail::FindInterfaceInTable(this, iid, map::ids, offsets, map::size);
    if (found == nullptr) {
      if constexpr (clears_out_on_query_miss<T>) *out = nullptr;
      return results::no_interface;
    }
    ++references_;
    *out = found;
    return results::ok;
  }

 private:
  template <typename... Args>
  explicit Object(Args&&... args) : T(std::forward<Args>(args)...) {}
  ~Object() = default;

  std::atomic<int32_t> references_{1};
};

}  // namespace qor
