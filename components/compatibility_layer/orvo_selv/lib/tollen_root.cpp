#include "tollen_root.h"

#include <atomic>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"

namespace compatibility_layer {

namespace {

constexpr const char* initializer_file = "platform/helpers/qor_factory_tollen_initializer";
constexpr int32_t provider_lookup_line = 20;
constexpr int32_t root_fetch_line = 21;

// Threads entering the export together may both fetch; each stores the same root, so a
// plain atomic store is enough.
std::atomic<tollen::Root*> root{nullptr};

void FetchRoot(qor::IServiceLocator* locator) {
  qor::objptr_t<IGRootProvider> provider;
  const qor::result_t looked_up = qor::TryGetInterface(locator, provider);
  if (qor::failed(looked_up))
    throw qor::CheckResultFailedException(initializer_file, provider_lookup_line, "QOR_SUCCEEDED(_result)", looked_up);
  if (!provider)
    throw qor::CheckResultFailedException(initializer_file, provider_lookup_line, "QOR_SUCCEEDED(_result)",
                                          qor::results::unexpected);
  tollen::Root* fetched = nullptr;
  qor::result_t answered = provider->GetRoot(&fetched);
  // A root that is missing despite success would only fail later, far from its cause.
  if (qor::succeeded(answered) && fetched == nullptr) answered = qor::results::unexpected;
  if (qor::failed(answered))
    throw qor::CheckResultFailedException(initializer_file, root_fetch_line, "QOR_SUCCEEDED(_result)", answered);
  root.store(fetched);
}

}  // namespace

tollen::Root* TollenRoot() { return root.load(); }

qor::result_t InitializeTollenRoot(qor::IServiceLocator* locator) {
  if (root.load() != nullptr) return qor::results::ok;
  if (locator == nullptr) return qor::results::invalid_argument;
  try {
    FetchRoot(locator);
    return qor::results::ok;
  } catch (...) {
    // Whatever the exception carried, the root is missing: never let the caller go on.
    const qor::result_t handled = qor::HandleCurrentException(locator, "groot_initializer\t");
    return qor::failed(handled) ? handled : qor::results::unexpected;
  }
}

}  // namespace compatibility_layer
