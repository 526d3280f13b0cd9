/*
 * Exports the module's factory entry point and unload check: one class id yields the provider
 * factory, another ends the process, and any other gets not_implemented.
 */
#include <cstdlib>
#include <exception>

#include "object_factory.h"
#include "platform/hallmark/product_info_provider.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/object_factory.h"
#include "qor/objclient.h"

namespace {

constexpr uint32_t terminate_class = 0xbad1bad1;

// Runs the installed terminate handler, ignoring what it throws, then aborts, so this never
// returns.
[[noreturn]] void TerminateProcess() {
  try {
    if (std::terminate_handler handler = std::get_terminate()) handler();
  } catch (...) {
  }
  std::abort();
}

}  // namespace

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorGetObjectFactory(qor::IServiceLocator* locator,
                                                                        uint32_t clsid,
                                                                        qor::IObjectFactory** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  if (clsid == hallmark::product_information_provider_clsid) {
    try {
      auto* factory = hallmark::ObjectFactory::New<hallmark::ObjectFactory>();
      // The query adds the caller's reference; the Release drops the creation one, freeing the
      // factory when the query failed.
      const qor::result_t answer = factory->QueryInterface(qor::IObjectFactory::iid, reinterpret_cast<void**>(out));
      factory->Release();
      return answer;
    } catch (...) {
      // Without a locator the exception is reported with no tracer.
      qor::objptr_t<qor::ITracer> tracer;
      if (locator) qor::TryGetInterface(locator, tracer);
      return qor::TraceCurrentException(tracer.get(), qor::construction_failure_prefix);
    }
  }
  if (clsid == terminate_class) TerminateProcess();
  *out = nullptr;
  return qor::results::not_implemented;
}

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorCanUnloadModule() { return qor::CanUnloadModule(); }
