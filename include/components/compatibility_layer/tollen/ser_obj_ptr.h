#pragma once

// An owning pointer to a structure that the older framework's root created; the structure
// is freed through the root.
#include <cstdint>
#include <utility>

#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/ser_struct.h"

template <typename T = cSerStruct>
class cSerObjPtr {
 public:
  cSerObjPtr() noexcept = default;
  // Copying answers a result: use copy_from.
  cSerObjPtr(const cSerObjPtr&) = delete;
  cSerObjPtr& operator=(const cSerObjPtr&) = delete;
  cSerObjPtr(cSerObjPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  cSerObjPtr& operator=(cSerObjPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_ptr = std::exchange(other.m_ptr, nullptr);
    }
    return *this;
  }
  ~cSerObjPtr() { reset(); }

  void reset() noexcept {
    if (m_ptr != nullptr) tq::DestroyStructure(m_ptr);
    m_ptr = nullptr;
  }

  // A copy of the source, assigned in place when this holds a structure of the source's
  // id, else a new structure made by the root.
  qor::result_t assign(const cSerStruct* source) noexcept {
    if (source == nullptr) return qor::results::invalid_argument;
    if (m_ptr != nullptr && m_ptr->GetSerId() != source->GetSerId()) reset();
    return tq::CopyStructure(&m_ptr, source);
  }

  // A default structure of the id made by the root, replacing what this held.
  qor::result_t create(uint32_t serId) noexcept { return tq::CreateStructure(serId, &m_ptr); }

  // An empty source empties this holder.
  qor::result_t copy_from(const cSerObjPtr& other) noexcept {
    if (this == &other) return qor::results::ok;
    if (other.m_ptr == nullptr) {
      reset();
      return qor::results::ok;
    }
    return assign(other.m_ptr);
  }

  // The held structure as T; callers check its id first when the holder may hold another
  // type.
  T* get() const noexcept { return static_cast<T*>(m_ptr); }
  T* operator->() const noexcept { return get(); }
  cSerStruct* raw() const noexcept { return m_ptr; }
  explicit operator bool() const noexcept { return m_ptr != nullptr; }

  cSerStruct* m_ptr = nullptr;
};
