#pragma once

// Process-wide records of a module, built on first use under a spin lock: the modules have no
// thread-safe initialisation of statics of their own.
#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "qor/spin_lock_guard.h"

// The handle of the module that contains the code, which the C runtime passes with exit
// actions so that they run when that module is unloaded.
extern "C" void* __dso_handle;

namespace qor {

// A record built by the first caller, again after a build that threw, and destroyed when the
// module is unloaded (at process exit for a module that stays), as a Windows DLL's exit
// actions run. Constant-initialised: nothing runs before its first use.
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
      // Registered for this module, not through std::atexit, which a sanitizer runtime may
      // take over for the whole process and run after the module is gone. Should the
      // registration fail, the record simply lives until the process ends.
      destroy_at_exit_ = destroy_at_exit;
      abi::__cxa_atexit(&LazyInstance::run_exit_action, this, &__dso_handle);
    }
    return object();
  }

  T& object() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }

  void destroy() noexcept {
    std::destroy_at(&object());
    built_ = false;
  }

 private:
  static void run_exit_action(void* instance) { static_cast<LazyInstance*>(instance)->destroy_at_exit_(); }

  std::atomic<uint32_t> lock_{0};
  bool built_ = false;
  void (*destroy_at_exit_)() = nullptr;
  alignas(T) unsigned char storage_[sizeof(T)] = {};
};

}  // namespace qor
