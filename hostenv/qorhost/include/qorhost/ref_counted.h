/*
 * RefCounted keeps an atomic count that starts at 1, so whoever creates an object holds its first
 * reference, and the last Release deletes it. Ref takes over that first reference through make and
 * releases it when destroyed. QueryInterface maps iid 0 to the first listed interface.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <tuple>
#include <utility>

#include "qor/interfaces/object.h"

namespace qorhost {

// Host-side objects: deleted by their last Release, answering QueryInterface for 0 and for
// the iids of the interfaces listed.
template <typename Self, typename... Interfaces>
class RefCounted : public Interfaces... {
 public:
  uint32_t QOR_CALL AddRef() override { return ++refs_; }

  uint32_t QOR_CALL Release() override {
    // The value returned by the decrement decides the delete; reading refs_ again could see
    // another thread's Release and delete twice.
    const uint32_t left = --refs_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    void* found = nullptr;
    if (iid == 0) found = static_cast<qor::IObject*>(static_cast<FirstInterface*>(this));
    ((found == nullptr && iid == Interfaces::iid ? found = static_cast<Interfaces*>(this) : found), ...);
    if (found == nullptr) return qor::results::no_interface;
    // A reference is added only on success; a miss leaves *out unset.
    AddRef();
    *out = found;
    return qor::results::ok;
  }

  uint32_t references() const { return refs_.load(); }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<uint32_t> refs_{1};
};

// Owning holder of one host-side reference.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Adopts without AddRef: the caller gives up the reference it held.
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // Takes its argument by value, so it serves as copy or move; the old pointer is released when
  // `other` goes out of scope.
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }

  template <typename... Args>
  static Ref make(Args&&... args) {
    return Ref(new T(std::forward<Args>(args)...));
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands out an additional reference, as a service look-up does.
  T* add_ref() const {
    if (p_) p_->AddRef();
    return p_;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace qorhost
