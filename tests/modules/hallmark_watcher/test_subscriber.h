#pragma once

// Subscribers to changes of the trace settings that record their calls, can hold a call open
// until the test lets it go, and can act from inside a call. Tests wait for them on
// condition variables, with a time limit so that a fault fails the test instead of hanging
// it.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/hallmark/product_info_provider.h"

namespace hallmark_test {

inline constexpr std::chrono::seconds patience{20};

class TestSubscriber;

// The calls of every subscriber of a test, in the order they began.
class CallLog {
 public:
  struct Call {
    const TestSubscriber* subscriber;
    DWORD thread;
  };

  void add(const Call& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  // Waits until `count` calls have begun.
  bool wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return calls_.size() >= count; });
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// Owned by the test, which holds the first reference; never deleted by a Release.
class TestSubscriber final : public ITraceSettingsSubscriber {
 public:
  explicit TestSubscriber(CallLog& log) : log_(log) {}

  uint32_t QOR_CALL AddRef() override { return ++references_; }
  uint32_t QOR_CALL Release() override {
    const uint32_t left = --references_;
    std::lock_guard lock(mutex_);
    changed_.notify_all();
    return left;
  }
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (iid != 0) return qor::results::no_interface;
    AddRef();
    *out = this;
    return qor::results::ok;
  }

  qor::result_t QOR_CALL OnTraceSettingsChanged() override {
    log_.add({this, GetCurrentThreadId()});
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    // A held call waits for the test, but not forever: a fault must not hang the test run.
    changed_.wait_for(lock, patience, [&] { return !holding_; });
    const auto action = action_;
    lock.unlock();
    if (action) action();
    return qor::results::ok;
  }

  // Calls from now on stay open until let_go.
  void hold_calls() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Runs inside every call from now on, after a held call is let go.
  void act(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
  }

  // Waits until `count` calls have begun.
  bool wait_entered(uint32_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return entered_ >= count; });
  }
  // Waits until only `count` references are left.
  bool wait_references(uint32_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return references_.load() == count; });
  }
  uint32_t references() const { return references_.load(); }

 private:
  CallLog& log_;
  std::atomic<uint32_t> references_{1};
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t entered_ = 0;
  bool holding_ = false;
  std::function<void()> action_;
};

}  // namespace hallmark_test
