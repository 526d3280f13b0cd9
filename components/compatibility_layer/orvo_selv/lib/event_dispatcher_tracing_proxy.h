#pragma once

// The subscriber list behind a subscription interface. Notifications walk the list outside
// its lock, so a sink may subscribe or unsubscribe, itself included, while it is being
// called: each entry counts the walks that are calling its sink, and a sink unsubscribed
// meanwhile keeps its reference until the last of them has left the entry.
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/result.h"
#include "qor/system/sync/critical_section.h"
#include "qor/text/address_text.h"
#include "qor/trace/trace_scope.h"
#include "qor/trace/trace_stream.h"
#include "qor/types/vector.h"

namespace product {

// `Subscription` declares Subscribe (Events*) and Unsubscribe (Events*); `name` is how the
// traces spell the class.
template <typename Subscription, typename Events, const char* name>
class EventDispatcherTracingProxy : public Subscription {
 public:
  explicit EventDispatcherTracingProxy(qor::objptr_t<qor::ITracer> tracer) : tracer_(std::move(tracer)) {}
  EventDispatcherTracingProxy(const EventDispatcherTracingProxy&) = delete;
  EventDispatcherTracingProxy& operator=(const EventDispatcherTracingProxy&) = delete;
  // Releases every reference still listed.
  ~EventDispatcherTracingProxy() {
    for (const Entry& entry : entries_) {
      if (entry.subscriber) entry.subscriber->Release();
      if (entry.pendingRelease) entry.pendingRelease->Release();
    }
  }

  // Takes the first free entry or appends one: 0, or 0x80000041 when the list cannot grow.
  // A sink subscribed twice has two entries and is called twice.
  qor::result_t QOR_CALL Subscribe(Events* sink) override {
    TraceCall("::Subscribe", sink);
    if (sink == nullptr) return qor::results::invalid_argument;
    std::lock_guard guard(lock_);
    Entry* taken = nullptr;
    for (Entry& entry : entries_) {
      if (entry.free()) {
        taken = &entry;
        break;
      }
    }
    if (taken == nullptr) {
      try {
        entries_.push_back(Entry{});
      } catch (const std::bad_alloc&) {
        return qor::results::out_of_memory;
      } catch (const std::length_error&) {
        return qor::results::out_of_memory;
      }
      taken = &entries_[entries_.size() - 1];
    }
    sink->AddRef();
    taken->subscriber = sink;
    return qor::results::ok;
  }

  // 0 when the sink is gone; 1 when it is being called and goes once those calls end (also
  // when it was already waiting for that); 0x8000004C when it is not subscribed. A listed
  // subscription is taken before one that waits for its release, so that a sink subscribed
  // twice can always be unsubscribed twice.
  qor::result_t QOR_CALL Unsubscribe(Events* sink) override {
    TraceCall("::Unsubscribe", sink);
    if (sink == nullptr) return qor::results::not_found;
    Events* release = nullptr;
    qor::result_t result = qor::results::not_found;
    {
      std::lock_guard guard(lock_);
      if (Entry* entry = Find(&Entry::subscriber, sink)) {
        if (entry->inUse == 0) {
          release = std::exchange(entry->subscriber, nullptr);
          result = qor::results::ok;
        } else {
          release = std::exchange(entry->pendingRelease, std::exchange(entry->subscriber, nullptr));
          result = qor::results::false_;
        }
      } else if (Find(&Entry::pendingRelease, sink) != nullptr) {
        result = qor::results::false_;
      }
    }
    if (release) release->Release();
    return result;
  }

  // One notification round over the entries listed when it starts; the sink it hands out
  // stays referenced until the walk moves on or ends.
  class Walk {
   public:
    explicit Walk(EventDispatcherTracingProxy& dispatcher) : dispatcher_(dispatcher) {
      std::lock_guard guard(dispatcher_.lock_);
      count_ = dispatcher_.entries_.size();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() { Step(false); }

    // The next subscribed sink, or null at the end.
    Events* Next() { return Step(true); }

   private:
    Events* Step(bool advance) {
      Events* pending = nullptr;
      Events* current = nullptr;
      {
        std::lock_guard guard(dispatcher_.lock_);
        if (held_) {
          Entry& entry = dispatcher_.entries_[index_];
          if (--entry.inUse == 0) pending = std::exchange(entry.pendingRelease, nullptr);
          held_ = false;
          ++index_;
        }
        for (; advance && index_ < count_; ++index_) {
          Entry& entry = dispatcher_.entries_[index_];
          if (entry.subscriber == nullptr) continue;
          ++entry.inUse;
          held_ = true;
          current = entry.subscriber;
          break;
        }
      }
      if (pending) pending->Release();
      return current;
    }

    EventDispatcherTracingProxy& dispatcher_;
    uint32_t count_ = 0;
    uint32_t index_ = 0;
    bool held_ = false;
  };

 protected:
  qor::ITracer* tracer() const noexcept { return tracer_.get(); }

 private:
  struct Entry {
    Events* subscriber = nullptr;
    Events* pendingRelease = nullptr;
    uint32_t inUse = 0;

    bool free() const noexcept { return subscriber == nullptr && pendingRelease == nullptr && inUse == 0; }
  };

  Entry* Find(Events* Entry::*member, const Events* sink) {
    for (Entry& entry : entries_)
      if (entry.*member == sink) return &entry;
    return nullptr;
  }

  void TraceCall(const char* operation, const Events* sink) const noexcept {
    qor::trace_parts(tracer_.get(), qor::trace_scope_t::method_level, name, operation, " subscriber = ",
                     qor::text::address_text_t(sink).text);
  }

  qor::objptr_t<qor::ITracer> tracer_;
  qor::sync::CriticalSection lock_;
  qor::types::vector_t<Entry> entries_;
};

}  // namespace product
