#pragma once

// The product information provider that the framework host obtains by class id: the
// product's identity and folders from the library's product version record, and the trace
// and dump settings provider, which it creates once for its whole life. It lives in memory of
// the host's allocator; its operations let exceptions reach the caller.
#include <atomic>
#include <cstdint>

#include "platform/hallmark/product_info_provider.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"

namespace hallmark {

class HallmarkProvider final : public IProductInfo, public IProductRootInfo {
 public:
  // A new provider with one reference, in memory of the locator's allocator. Throws
  // std::bad_alloc when that memory is refused or the locator hands out no allocator,
  // qor::GetInterfaceException when the locator lacks the allocator or the tracer.
  static HallmarkProvider* Create(qor::IServiceLocator* locator, qor::IAllocator* allocator);

  uint32_t QOR_CALL AddRef() override;
  uint32_t QOR_CALL Release() override;
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  qor::result_t QOR_CALL GetRpcInterfaceId(qor::text::guid_bytes_t* id) override;
  qor::result_t QOR_CALL GetDebugInfoProvider(IDebugInfo** provider) override;
  qor::result_t QOR_CALL GetProductName(qor::string16_t* name) override;
  qor::result_t QOR_CALL GetProductVersion(qor::string16_t* version) override;
  qor::result_t QOR_CALL GetBaseFolder(qor::string16_t* folder) override;
  qor::result_t QOR_CALL GetDataFolder(qor::string16_t* folder) override;

  qor::result_t QOR_CALL GetProductRoot(qor::string16_t* root) override;

 private:
  explicit HallmarkProvider(qor::IServiceLocator* locator);
  ~HallmarkProvider();
  HallmarkProvider(const HallmarkProvider&) = delete;
  HallmarkProvider& operator=(const HallmarkProvider&) = delete;

  // Released in the reverse order: the debug-info provider, the locator, the tracer, the
  // allocator.
  qor::objptr_t<qor::IAllocator> allocator_;
  qor::objptr_t<qor::ITracer> tracer_;
  qor::objptr_t<qor::IServiceLocator> locator_;
  qor::objptr_t<IDebugInfo> debugInfoProvider_;
  std::atomic<int32_t> references_{1};
};

}  // namespace hallmark
