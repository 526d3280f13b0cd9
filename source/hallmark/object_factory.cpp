/*
 * Builds the provider in memory of the locator's allocator and hands out the requested interface.
 */
#include "object_factory.h"

#include "hallmark_provider.h"
#include "qor/objclient.h"

namespace hallmark {

qor::result_t ObjectFactory::CreateInstance(qor::IServiceLocator* locator, uint32_t iid, void** out) {
  if (!qor::CreationArgumentsGiven(locator, out)) return qor::results::invalid_argument;
  qor::objptr_t<qor::IAllocator> allocator;
  if (const qor::result_t found = qor::TryGetInterface(locator, allocator); qor::failed(found)) return found;
  HallmarkProvider* provider = nullptr;
  try {
    provider = HallmarkProvider::Create(locator, allocator.get());
  } catch (...) {
    qor::objptr_t<qor::ITracer> tracer;
    qor::TryGetInterface(locator, tracer);
    return qor::TraceCurrentException(tracer.get(), qor::construction_failure_prefix);
  }
  // The provider holds its own allocator; after the query adds the caller's reference, Release
  // drops the creation one, freeing the provider on an unsupported iid.
  allocator.reset();
  const qor::result_t answer = provider->QueryInterface(iid, out);
  provider->Release();
  return answer;
}

}  // namespace hallmark
