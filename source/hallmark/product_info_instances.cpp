// The two process-wide product information records. The library builds them on first use
// under spin locks: it has no thread-safe initialisation of statics of its own.
#include <memory>
#include <new>

#include "platform/hallmark/hallmark.h"
#include "product_version.h"
#include "qor/lazy_instance.h"

namespace hallmark {

namespace {

constinit qor::LazyInstance<ProductInfo> local_instance;
constinit qor::LazyInstance<ProductInfo> library_instance;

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
