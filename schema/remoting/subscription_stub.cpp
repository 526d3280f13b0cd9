/*
 * Keeps a list of the sinks passed to method 0 (subscribe) and method 1 (unsubscribe), holding one
 * reference per listed entry and guarding the list with a Windows critical section. CallTarget
 * lists a sink before the target's subscribe runs and takes it out again if that call fails or
 * throws; after an unsubscribe it takes the sink out. Disconnect hands every still-listed sink to
 * the target's Unsubscribe and releases it.
 */
#include <algorithm>
#include <utility>

#include "proxies_and_stubs.h"
#include "qor/exception/handle_exception.h"

namespace qor::remoting {

namespace {

class Lock {
 public:
  // Holds the critical section for the lifetime of the object.
  explicit Lock(CRITICAL_SECTION& section) noexcept : section_(section) { EnterCriticalSection(&section_); }
  ~Lock() { LeaveCriticalSection(&section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

constexpr uint16_t subscribe = 0;
constexpr uint16_t unsubscribe = 1;

}  // namespace

SubscriptionStub::SubscriptionStub(const ProxyStubCreationContext& context, IObject* target) noexcept
    : SubscriptionStubMethods(context, target) {
  InitializeCriticalSection(&lock_);
}

SubscriptionStub::~SubscriptionStub() {
  for (Sink* sink : sinks_) sink->Release();
  DeleteCriticalSection(&lock_);
}

// Removes only the first match and shifts the later sinks down, keeping their order; false means
// the caller has no reference to release.
bool SubscriptionStub::Remove(Sink* sink) noexcept {
  const Lock lock(lock_);
  Sink** const found = std::find(sinks_.begin(), sinks_.end(), sink);
  if (found == sinks_.end()) return false;
  std::move(found + 1, sinks_.end(), found);
  sinks_.resize(sinks_.size() - 1);
  return true;
}

result_t SubscriptionStub::CallTarget(uint16_t methodId, CallFrame& frame, const Invocation& call) {
  using SinkFrame = ArgumentFrame<kinds::InInterface<Sink>>;
  // Both methods carry the sink as argument 0; a null sink still reaches the target but is never
  // listed.
  Sink* const sink = static_cast<SinkFrame&>(frame).arg<0>().value();
  if (methodId == subscribe) {
    if (sink) {
      const Lock lock(lock_);
      try {
        sinks_.push_back(sink);
      } catch (...) {
        // If the list cannot grow, the target is not called and no reference is taken.
        return TraceCurrentException(nullptr, nullptr);
      }
      sink->AddRef();
    }
    result_t answer = codes::request_failed;
    try {
      answer = call();
    } catch (...) {
      if (sink && Remove(sink)) sink->Release();
      throw;
    }
    if (failed(answer) && sink && Remove(sink)) sink->Release();
    return answer;
  }
  const result_t answer = call();
  // Only a sink that the list held has a reference of the list's to give back.
  if (methodId == unsubscribe && sink && Remove(sink)) sink->Release();
  return answer;
}

result_t SubscriptionStub::Disconnect() {
  vector_t<Sink*> subscribed;
  {
    const Lock lock(lock_);
    // The swap happens under the lock, so the target's Unsubscribe runs with the lock released and
    // later calls see an empty list.
    subscribed.swap(sinks_);
  }
  auto* const subscription = static_cast<compatibility_layer::ICompatibleSettingsEventsSubscription*>(target());
  for (Sink* sink : subscribed) {
    subscription->Unsubscribe(sink);
    sink->Release();
  }
  return results::ok;
}

}  // namespace qor::remoting
