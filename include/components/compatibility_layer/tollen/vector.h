#pragma once

// The older framework's vector: elements stored by value in storage from the root's system
// interface, with the used size and the capacity counted in bytes.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "components/compatibility_layer/tollen/element_assign.h"
#include "components/compatibility_layer/tollen/root_access.h"

template <typename T>
class cVector {
 public:
  using value_type = T;

  cVector() noexcept = default;
  // Copying a vector answers a result: use assign.
  cVector(const cVector&) = delete;
  cVector& operator=(const cVector&) = delete;
  cVector(cVector&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_size(std::exchange(other.m_size, 0)),
        m_capacity(std::exchange(other.m_capacity, 0)) {}
  // Takes the source's storage; the old elements are destroyed and their storage freed.
  cVector& operator=(cVector&& other) noexcept {
    if (this != &other) {
      clear();
      m_data = std::exchange(other.m_data, nullptr);
      m_size = std::exchange(other.m_size, 0);
      m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
  }
  ~cVector() { clear(); }

  uint32_t count() const noexcept { return m_size / sizeof(T); }
  uint32_t capacity_count() const noexcept { return m_capacity / sizeof(T); }
  bool empty() const noexcept { return m_size == 0; }
  T* begin() noexcept { return m_data; }
  T* end() noexcept { return m_data + count(); }
  const T* begin() const noexcept { return m_data; }
  const T* end() const noexcept { return m_data + count(); }
  T& operator[](uint32_t i) noexcept { return m_data[i]; }
  const T& operator[](uint32_t i) const noexcept { return m_data[i]; }

  // Room for n elements; on failure the vector keeps its contents and the root's result
  // is answered (0x80000046 when n elements pass the 32-bit byte count).
  qor::result_t reserve(uint32_t n) noexcept {
    if (capacity_count() >= n) return qor::results::ok;
    const uint64_t bytes = uint64_t{n} * sizeof(T);
    if (bytes > UINT32_MAX) return qor::results::invalid_argument;
    void* storage = nullptr;
    const qor::result_t allocated = tq::AllocateMemory(&storage, static_cast<uint32_t>(bytes));
    if (qor::failed(allocated)) return allocated;
    relocate(static_cast<T*>(storage));
    tq::FreeMemory(m_data);
    m_data = static_cast<T*>(storage);
    m_capacity = static_cast<uint32_t>(bytes);
    return qor::results::ok;
  }

  // Destroys every element and frees the storage.
  qor::result_t clear() noexcept {
    destroy(0, count());
    tq::FreeMemory(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    return qor::results::ok;
  }

  // Exactly the source's elements. When the storage cannot grow, the answer is the
  // reserve's and nothing changes; otherwise the first failed element copy, if any.
  qor::result_t assign(const cVector& source) noexcept {
    if (this == &source) return qor::results::ok;
    const uint32_t wanted = source.count();
    const qor::result_t reserved = reserve(wanted);
    if (qor::failed(reserved)) return reserved;
    qor::result_t result = qor::results::ok;
    const uint32_t common = count() < wanted ? count() : wanted;
    for (uint32_t i = 0; i < common; ++i) tq::KeepFirstFailure(result, tq::AssignElement(m_data[i], source.m_data[i]));
    for (uint32_t i = common; i < wanted; ++i) {
      new (m_data + i) T();
      tq::KeepFirstFailure(result, tq::AssignElement(m_data[i], source.m_data[i]));
    }
    destroy(wanted, count());
    m_size = wanted * sizeof(T);
    return result;
  }

  // A default element at the end, or null when the storage cannot grow to 2n + 2 elements.
  T* append() noexcept {
    if (count() == capacity_count() && qor::failed(reserve(grown_count()))) return nullptr;
    T* element = new (m_data + count()) T();
    m_size += sizeof(T);
    return element;
  }

  // A copy of `value` at the end; `value` must not be an element of this vector.
  qor::result_t push_back(const T& value) noexcept {
    T* element = append();
    if (element == nullptr) return qor::results::out_of_memory;
    return tq::AssignElement(*element, value);
  }

  // n elements: new ones value-initialised (zero for plain elements), surplus ones destroyed.
  qor::result_t resize(uint32_t n) noexcept {
    const qor::result_t reserved = reserve(n);
    if (qor::failed(reserved)) return reserved;
    for (uint32_t i = count(); i < n; ++i) new (m_data + i) T();
    destroy(n, count());
    m_size = n * sizeof(T);
    return qor::results::ok;
  }

  T* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;

 private:
  uint32_t grown_count() const noexcept {
    const uint64_t grown = uint64_t{count()} * 2 + 2;
    return grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
  }

  void relocate(T* storage) noexcept {
    const uint32_t n = count();
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n != 0) std::memcpy(static_cast<void*>(storage), m_data, m_size);
    } else {
      static_assert(std::is_nothrow_move_constructible_v<T>);
      for (uint32_t i = 0; i < n; ++i) {
        new (storage + i) T(std::move(m_data[i]));
        m_data[i].T::~T();
      }
    }
  }

  void destroy(uint32_t from, uint32_t to) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (uint32_t i = from; i < to; ++i) m_data[i].T::~T();
  }
};
