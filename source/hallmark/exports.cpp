// hallmark's plain exports. No exception leaves them: each is turned into the export's
// result.
#include <windows.h>

#include <new>

#include "platform/hallmark/hallmark.h"
#include "product_version.h"
#include "qor/exception/handle_exception.h"
#include "qor/platform.h"
#include "setup_product_info.h"

extern "C" {

QOR_MODULE_EXPORT uint32_t CreateSetupProductInfo(ISetupProductInfo** info) {
  *info = new (std::nothrow) hallmark::SetupProductInfo();
  return *info ? ERROR_SUCCESS : ERROR_OUTOFMEMORY;
}

// The same entry point under the names of later versions of the interface.
QOR_MODULE_EXPORT uint32_t CreateSetupProductInfo2(ISetupProductInfo** info)
    __attribute__((alias("CreateSetupProductInfo")));
QOR_MODULE_EXPORT uint32_t CreateSetupProductInfo3(ISetupProductInfo** info)
    __attribute__((alias("CreateSetupProductInfo")));

QOR_MODULE_EXPORT qor::result_t GetProductEnvironmentValue(const char* name, qor::string16_t& value) {
  try {
    value = hallmark::GetLibraryProductInfo().GetValue(name);
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(nullptr, nullptr);
  }
}

QOR_MODULE_EXPORT qor::result_t GetProductVersionInfo2(ProductVersionInfo* info) {
  if (info->size != sizeof(ProductVersionInfo)) return qor::results::invalid_version;
  try {
    ProductVersionInfo built = hallmark::BuildProductVersionInfo(ProductVersionInfo());
    // Exchanging leaves the caller's record whole should the build run out of memory.
    info->swap(built);
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(nullptr, nullptr);
  }
}

QOR_MODULE_EXPORT bool IsProductInfoConfigAvailable() { return hallmark::IsConfigAvailable.load(); }

}  // extern "C"
