/*
 * Tests TollenMsgSubscriber over a tollenhost::RootObject and a service locator that offers a
 * RecordingTracer and, in some tests, a RootProvider. The tests cover where the root comes from,
 * how handlers sharing one class and receive point are registered and called, how a throwing
 * handler reaches the error sink and the answer, and how Release behaves while a handler is
 * running, including a Release from inside a handler. TearDown requires that no receiver is left
 * on the root and that the module object count is back to its starting value, so every test must
 * release its subscriber.
 */
#include "tollen_helpers/tollen_msg_subscriber.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/exception/exception.h"
#include "qor/module_objects.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"
#include "tollenhost/root_object.h"

namespace {

using qorhost::Ref;
using tollen_helpers::tollen_msg_subscriber::MessageHandlerSpec;
using tollen_helpers::tollen_msg_subscriber::TollenMessage;
using tollen_helpers::tollen_msg_subscriber::TollenMsgSubscriber;

// The message class that the handlers register for; other_class below is never registered.
constexpr uint32_t profile_class = 0x1004u;
constexpr uint32_t other_class = 0x2002u;
// The tollen code the subscriber is expected to answer when a handler throws not_found.
constexpr tollen::error_t not_found_error = static_cast<tollen::error_t>(0x800000C5u);
constexpr qor::result_t not_found = static_cast<qor::result_t>(0x8000004Cu);

// Substring match over every trace text, so that checks can ignore the addresses the traces print.
bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
  for (const std::string& text : texts)
    if (text.find(wanted) != std::string::npos) return true;
  return false;
}

class TollenMsgSubscriberTest : public testing::Test {
 protected:
  // The tracer is offered before any subscriber exists, so the traces from Create are recorded.
  TollenMsgSubscriberTest() { locator_->provide(qor::ITracer::iid, tracer_.get()); }

  void TearDown() override {
    EXPECT_EQ(root_.receiver_count(), 0u);
    EXPECT_EQ(qor::module_object_count(), objects_before_);
  }

  TollenMsgSubscriber* Subscribe(const std::vector<MessageHandlerSpec>& specs,
                                 tollen_helpers::tollen_msg_subscriber::ErrorSink sink = {}) {
    return TollenMsgSubscriber::Create(locator_.get(), specs, std::move(sink));
  }

  // Only the class and the receive point vary; the return value is the answer of the handler
  // chain.
  tollen::error_t Send(uint32_t msgClass, void* receivePoint) {
    return root_.SendMessage(msgClass, 1, nullptr, nullptr, receivePoint, nullptr, 0);
  }

  // Captured before the other members are constructed.
  int32_t objects_before_ = qor::module_object_count();
  tollenhost::RootObject root_;
  Ref<qorhost::ServiceLocator> locator_ = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  // Used only for its address, as a receive point.
  int taskManager_ = 0;
};

TEST_F(TollenMsgSubscriberTest, WithoutARootProviderItReceivesThroughTheGlobalRoot) {
  int calls = 0;
  TollenMsgSubscriber* subscriber = Subscribe({{[&](const TollenMessage&) { return ++calls, 0; }, profile_class, 0,
                                                &taskManager_}});
  // The locator has no IGRootProvider, so Create traces its fallback to the global root.
  EXPECT_TRUE(Contains(tracer_->texts(200), "tqmsgsub\tCan't get IGRootProvider, use g_root directly"));
  EXPECT_EQ(Send(profile_class, &taskManager_), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(subscriber->GetReceiver(), nullptr);
  subscriber->Release();
}

TEST_F(TollenMsgSubscriberTest, TakesTheRootFromTheProviderWhenThereIsOne) {
  auto provider = Ref<qorhost::RootProvider>::make(root_.root());
  locator_->provide(IGRootProvider::iid, provider.get());
  TollenMsgSubscriber* subscriber = Subscribe({{[](const TollenMessage&) { return 0; }, profile_class, 0, nullptr}});
  // Create asks the provider exactly once, and a successful request traces nothing at level 200.
  EXPECT_EQ(provider->calls(), 1u);
  EXPECT_TRUE(tracer_->texts(200).empty());
  subscriber->Release();
  locator_->remove(IGRootProvider::iid);
}

TEST_F(TollenMsgSubscriberTest, AProviderThatRefusesTheRootIsTracedAtItsSourceAndTheGlobalRootUsed) {
  auto provider = Ref<qorhost::RootProvider>::make(root_.root());
  provider->fail(not_found);
  locator_->provide(IGRootProvider::iid, provider.get());
  TollenMsgSubscriber* subscriber = Subscribe({{[](const TollenMessage&) { return 0; }, profile_class, 0, nullptr}});
  // The failure is traced at the subscriber source where the provider call failed, and the
  // fallback trace still follows it.
  EXPECT_TRUE(Contains(tracer_->texts(300), "At libs/tollen_msg_subscriber/sources/tollen_msg_subscriber_impl(49) "))
      << testing::PrintToString(tracer_->texts(300));
  EXPECT_TRUE(Contains(tracer_->texts(200), "tqmsgsub\tCan't get IGRootProvider, use g_root directly"));
  subscriber->Release();
  locator_->remove(IGRootProvider::iid);
}

TEST_F(TollenMsgSubscriberTest, HandlersOfOneClassAndPointRunInOrderAndTheLastOneAnswers) {
  std::vector<int> order;
  // Both specs have the same class, flags and point: the first is traced as registered and the
  // second as already registered, yet both run in order and only the second's code, 0x800000C2,
  // answers; the first one's code is discarded.
  TollenMsgSubscriber* subscriber = Subscribe({
      {[&](const TollenMessage&) { return order.push_back(1), static_cast<int32_t>(0x80000046u); }, profile_class,
       0x10, &taskManager_},
      {[&](const TollenMessage& message) {
         order.push_back(2);
         EXPECT_EQ(message.msgClass, profile_class);
         EXPECT_EQ(message.receivePoint, &taskManager_);
         return static_cast<int32_t>(0x800000C2u);
       },
       profile_class, 0x10, &taskManager_},
  });
  const std::string registered = "tqmsgsub\tMsg handler(Class=0x00001004\tflags=0x00000010\tTreeTop=0x";
  const auto texts = tracer_->texts(700);
  EXPECT_TRUE(Contains(texts, registered) && Contains(texts, ") successfully registered"));
  EXPECT_TRUE(Contains(texts, ") already registered"));

  EXPECT_EQ(Send(profile_class, &taskManager_), static_cast<tollen::error_t>(0x800000C2u));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  subscriber->Release();
}

TEST_F(TollenMsgSubscriberTest, AMessageForAnUnregisteredPointIsAnsweredZeroAndTraced) {
  int calls = 0;
  TollenMsgSubscriber* subscriber =
      Subscribe({{[&](const TollenMessage&) { return ++calls, 1; }, profile_class, 0, &taskManager_}});
  int elsewhere = 0;
  // Built by hand for a class and point that nobody registered, and passed to RecvMsg directly
  // without going through the root.
  const TollenMessage message{subscriber->GetReceiver(), other_class, 1, nullptr, nullptr, &elsewhere, nullptr, 0};
  EXPECT_EQ(subscriber->RecvMsg(message), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(Contains(tracer_->texts(500),
                       "tqmsgsub\ttollen_helpers::tollen_msg_subscriber::TollenMsgSubscriber::RecvMsg: "
                       "Message(Class=0x00002002\tReceivePoint=0x"));
  EXPECT_TRUE(Contains(tracer_->texts(500), ") has not a point of processing."));
  subscriber->Release();
}

TEST_F(TollenMsgSubscriberTest, AThrowingHandlerReachesTheErrorSinkAndAnswersTheMappedCode) {
  std::vector<qor::result_t> sunk;
  TollenMsgSubscriber* subscriber = Subscribe(
      {{[](const TollenMessage&) -> int32_t { throw qor::ResultCodeException(not_found); }, profile_class, 0,
        &taskManager_}},
      [&](qor::result_t result) { sunk.push_back(result); });
  // The thrown result goes to the sink once, and Send answers the matching tollen code.
  EXPECT_EQ(Send(profile_class, &taskManager_), not_found_error);
  EXPECT_EQ(sunk, (std::vector<qor::result_t>{not_found}));
  EXPECT_FALSE(tracer_->texts(300).empty());
  subscriber->Release();
}

TEST_F(TollenMsgSubscriberTest, DestructionWaitsForAHandlerOnAnotherThreadAndNothingArrivesAfterwards) {
  std::promise<void> entered;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  std::atomic<int> calls{0};
  std::atomic<bool> handlerDone{false};
  // Only the first call signals entered and then blocks until resume; any later call returns at
  // once.
  TollenMsgSubscriber* subscriber = Subscribe({{[&](const TollenMessage&) {
                                                  if (++calls == 1) {
                                                    entered.set_value();
                                                    resumed.wait();
                                                  }
                                                  handlerDone = true;
                                                  return 0;
                                                },
                                                profile_class, 0, &taskManager_}});

  std::thread delivery([&] { EXPECT_EQ(Send(profile_class, &taskManager_), 0); });
  // The handler must be running before Release starts.
  entered.get_future().wait();
  std::atomic<bool> released{false};
  std::thread destroyer([&] {
    subscriber->Release();
    EXPECT_TRUE(handlerDone);
    released = true;
  });
  // The receiver is closed before the wait starts; the handler still holds the object.
  while (root_.receiver_count() != 0) std::this_thread::yield();
  EXPECT_FALSE(released);
  resume.set_value();
  destroyer.join();
  delivery.join();
  EXPECT_TRUE(released);

  // After destruction, a new message reaches no handler: it is answered 0 and calls stays 1.
  EXPECT_EQ(Send(profile_class, &taskManager_), 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(TollenMsgSubscriberTest, AHandlerThatDropsTheLastReferenceFinishesItsDispatch) {
  TollenMsgSubscriber* subscriber = nullptr;
  std::vector<int> order;
  // The first handler drops the only reference in the middle of dispatch; the second still runs
  // and its code answers, and afterwards the receiver is gone.
  subscriber = Subscribe({
      {[&](const TollenMessage&) { return order.push_back(1), subscriber->Release(), 0; }, profile_class, 0,
       &taskManager_},
      {[&](const TollenMessage&) { return order.push_back(2), static_cast<int32_t>(0x800000C2u); }, profile_class, 0, &taskManager_},
  });
  EXPECT_EQ(Send(profile_class, &taskManager_), static_cast<tollen::error_t>(0x800000C2u));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(root_.receiver_count(), 0u);
}

}  // namespace
