/*
 * Provides the module's entry points. qorGetObjectFactory maps a class id to a new class factory:
 * a metainfo provider factory for one of three tables, or the proxy/stub factory.
 * qorCanUnloadModule passes on the answer of qor::CanUnloadModule.
 */
#include <exception>

#include "meta_info_provider.h"
#include "proxy_stub_factories.h"
#include "qor/class_factory.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/object_factory.h"

namespace {

using Factory = qor::ClassFactory<qor::QueryMiss::write_null>;

constexpr uint32_t main_table_provider = 0x69fdebc9;
constexpr uint32_t statistics_table_provider = 0xe3b6a52e;
constexpr uint32_t task_table_provider = 0x7bcd1f8d;
constexpr uint32_t proxy_stub_factory = 0x03d885ad;
// This class id ends the process through std::terminate instead of answering.
constexpr uint32_t terminate_class = 0xbad1bad1;

// Hands out a new factory of type F through its QueryInterface, as the host expects; a
// failed allocation is traced through the locator's tracer and answered as a result.
template <typename F>
qor::result_t CreateFactory(qor::IServiceLocator* locator, qor::IObjectFactory** out) {
  try {
    F* factory = Factory::New<F>();
    // The caller's reference comes from the query. The Release that follows balances the reference
    // this function holds, whether or not the query succeeded.
    const qor::result_t answer = factory->QueryInterface(qor::IObjectFactory::iid, reinterpret_cast<void**>(out));
    factory->Release();
    return answer;
  } catch (...) {
    return qor::HandleCurrentException(locator, qor::construction_failure_prefix);
  }
}

}  // namespace

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorGetObjectFactory(qor::IServiceLocator* locator,
                                                                        uint32_t clsid,
                                                                        qor::IObjectFactory** out) {
  // A null out answers invalid_argument before any id is looked at.
  if (out == nullptr) return qor::results::invalid_argument;
  switch (clsid) {
    case main_table_provider:
      return CreateFactory<schema::MetaInfoProviderFactory<schema::MainTableProvider>>(locator, out);
    case statistics_table_provider:
      return CreateFactory<schema::MetaInfoProviderFactory<schema::StatisticsTableProvider>>(locator, out);
    case task_table_provider:
      return CreateFactory<schema::MetaInfoProviderFactory<schema::TaskTableProvider>>(locator, out);
    case proxy_stub_factory:
      return CreateFactory<qor::remoting::ProxyStubClassFactory>(locator, out);
    case terminate_class:
      std::terminate();
    default:
      *out = nullptr;
      return qor::results::not_implemented;
  }
}

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorCanUnloadModule() { return qor::CanUnloadModule(); }
