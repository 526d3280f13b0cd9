#pragma once

// Receives messages of the older framework's message system: one message receiver under the
// root, one registration per MessageHandlerSpec, and dispatch of each delivered message to the
// handlers of its {class, receive point}, in registration order.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qor/interfaces/object.h"
#include "qor/interfaces/service_locator.h"
#include "qor/locator_tracer_pair.h"
#include "qor/tollen/root.h"

namespace tollen_helpers::tollen_msg_subscriber {

// One delivered message, in the order of the receive procedure's arguments.
struct TollenMessage {
  tollen::Object* receiver;
  uint32_t msgClass;
  uint32_t msgId;
  void* object;
  void* context;
  void* receivePoint;
  void* parameters;
  uint32_t parametersSize;
};

// Answers an older-framework error code, 0 when handled.
using MessageHandler = std::function<int32_t(const TollenMessage&)>;

struct MessageHandlerSpec {
  MessageHandler handler;
  uint32_t msgClass = 0;
  uint32_t flags = 0;
  // The older-framework object whose messages are wanted.
  void* treeTop = nullptr;
};

// Told the result code of an exception that a dispatch caught.
using ErrorSink = std::function<void(qor::result_t)>;

struct ITollenMsgSubscriber : qor::IObject {
  static constexpr uint32_t iid = 0;

  virtual tollen::Object* QOR_CALL GetReceiver() = 0;
};

class TollenMsgSubscriber : public ITollenMsgSubscriber {
 public:
  // Handlers, registrations and their lock are kept apart from the object so that a
  // dispatch running when the object goes away still has them.
  struct Dispatch;

  // Throws the framework's exceptions when the root, the receiver or a registration fails;
  // a receiver already created is closed again.
  TollenMsgSubscriber(qor::IServiceLocator* locator, const std::vector<MessageHandlerSpec>& specs,
                      ErrorSink errorSink);
  TollenMsgSubscriber(const TollenMsgSubscriber&) = delete;
  TollenMsgSubscriber& operator=(const TollenMsgSubscriber&) = delete;
  // Stops delivery first (the receiver loses its subscriber and is closed), then waits for
  // dispatches running on other threads. A dispatch on the destroying thread itself (its
  // handler dropped the last reference) is not waited for: it finishes on what it holds.
  virtual ~TollenMsgSubscriber();

  // A new subscriber with one reference, counted in the module's live objects.
  static TollenMsgSubscriber* Create(qor::IServiceLocator* locator, const std::vector<MessageHandlerSpec>& specs,
                                     ErrorSink errorSink = {});

  uint32_t QOR_CALL AddRef() override;
  uint32_t QOR_CALL Release() override;
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;
  tollen::Object* QOR_CALL GetReceiver() override { return receiver_; }

  // Dispatches one message; never throws.
  int32_t RecvMsg(const TollenMessage& message);

 private:
  void CreateReceiver(tollen::Root* root);
  void RegisterHandlers(const std::vector<MessageHandlerSpec>& specs);
  void CloseReceiver() noexcept;

  dremo_settings_compatibility::LocatorTracerPair pair_;
  std::atomic<int32_t> references_{0};
  std::shared_ptr<Dispatch> dispatch_;
  tollen::Object* receiver_ = nullptr;
};

}  // namespace tollen_helpers::tollen_msg_subscriber
