#include <cstdlib>
#include <exception>

#include "qor/class_factory.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/object_factory.h"
#include "qor/objclient.h"

namespace {

using Factory = qor::ClassFactory<qor::QueryMiss::write_null>;

constexpr uint32_t product_information_provider = 0xe52e8685;
constexpr uint32_t terminate_class = 0xbad1bad1;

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
  if (clsid == product_information_provider) {
    try {
      auto* factory = Factory::New<qor::UnavailableClassFactory<qor::QueryMiss::write_null>>();
      const qor::result_t answer = factory->QueryInterface(qor::IObjectFactory::iid, reinterpret_cast<void**>(out));
      factory->Release();
      return answer;
    } catch (...) {
      qor::objptr_t<qor::ITracer> tracer;
      if (locator) qor::TryGetInterface(locator, tracer);
      return qor::TraceCurrentException(tracer.get(), "Exception during object construction:");
    }
  }
  if (clsid == terminate_class) TerminateProcess();
  *out = nullptr;
  return qor::results::not_implemented;
}

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorCanUnloadModule() { return qor::CanUnloadModule(); }
