// The two process-wide product information records. The library builds them on first use
// under spin locks: it has no thread-safe initialisation of statics of its own.
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/hallmark/hallmark.h"
#include "product_version.h"
#include "qor/spin_lock_guard.h"

namespace hallmark {

namespace {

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

constinit LazyInstance<ProductInfo> local_instance;
constinit LazyInstance<ProductInfo> library_instance;

}  // namespace

const ProductInfo& GetLocalProductInfo() {
  return local_instance.get([](void* storage) { new (storage) ProductInfo(BuildProductVersionInfo(ProductVersionInfo())); },
                            [] { local_instance.destroy(); });
}

const ProductInfo& GetLibraryProductInfo() {
  return library_instance.get(
      [](void* storage) {
        auto* info = new (storage) ProductInfo();
        try {
          info->LoadFromLibrary(LocateLibrary());
        } catch (...) {
          std::destroy_at(info);
          throw;
        }
      },
      [] {
        // The library found is normally this very module: freeing it from its own exit
        // handler would unload code that is still running.
        library_instance.object().AbandonModule();
        library_instance.destroy();
      });
}

}  // namespace hallmark
