#pragma once

#include <cstddef>
#include <utility>

namespace qor {

// Holds one reference to an interface. Copying adds a reference, destruction releases it.
template <typename T>
class objptr_t {
 public:
  objptr_t() noexcept = default;
  objptr_t(std::nullptr_t) noexcept {}
  // Shares the caller's pointer: takes a reference of its own.
  explicit objptr_t(T* shared) noexcept : p_(shared) {
    if (p_) p_->AddRef();
  }
  objptr_t(const objptr_t& other) noexcept : objptr_t(other.p_) {}
  objptr_t(objptr_t&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~objptr_t() { reset(); }

  // Takes over a reference the caller already owns, such as one a look-up handed out.
  static objptr_t attach(T* owned) noexcept {
    objptr_t holder;
    holder.p_ = owned;
    return holder;
  }

  // The new reference is taken before the old one goes, so assigning a holder whose object
  // only the old reference keeps alive is safe.
  objptr_t& operator=(const objptr_t& other) noexcept {
    T* const old = p_;
    p_ = other.p_;
    if (p_) p_->AddRef();
    if (old) old->Release();
    return *this;
  }
  objptr_t& operator=(objptr_t&& other) noexcept {
    if (this != &other) {
      T* const old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old) old->Release();
    }
    return *this;
  }

  void swap(objptr_t& other) noexcept { std::swap(p_, other.p_); }

  void reset() noexcept {
    if (T* const old = std::exchange(p_, nullptr)) old->Release();
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }
  // Out argument of a look-up: drops the current reference and receives the new one.
  T** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  friend bool operator==(const objptr_t& a, const objptr_t& b) noexcept { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

template <typename T>
void swap(objptr_t<T>& a, objptr_t<T>& b) noexcept {
  a.swap(b);
}

}  // namespace qor
