#pragma once

// Process-wide records of the library, built on first use under a spin lock: the library has
// no thread-safe initialisation of statics of its own.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "qor/spin_lock_guard.h"

namespace hallmark {

// A record built by the first caller, again after a build that threw, and destroyed at
// process exit. Constant-initialised: nothing runs before its first use.
template <typename T>
class LazyInstance {
 public:
  constexpr LazyInstance() noexcept = default;

  template <typename Build>
  T& get(Build build, void (*destroy_at_exit)()) {
    qor::spin_lock_guard guard(lock_);
    if (!built_) {
      built_ = true;
      try {
        build(storage_);
      } catch (...) {
        built_ = false;
        throw;
      }
      // Should the registration fail, the record simply lives until the process ends.
      std::atexit(destroy_at_exit);
    }
    return object();
  }

  T& object() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }

  void destroy() noexcept {
    std::destroy_at(&object());
    built_ = false;
  }

 private:
  std::atomic<uint32_t> lock_{0};
  bool built_ = false;
  alignas(T) unsigned char storage_[sizeof(T)] = {};
};

}  // namespace hallmark
