/*
 * Implements the subscriber. The constructor builds the dispatch table from the specs, finds the
 * root, creates a receiver whose receive procedure is Receive and whose context is the subscriber,
 * enters the subscriber in a process-wide registry and then registers each spec. Receive looks the
 * subscriber up in that registry and runs its table through Dispatch::Run, which calls the
 * handlers of the message's {class, receive point} and turns exceptions into older-framework error
 * codes. A RunningDispatch keeps the table alive and records its thread while it runs. The
 * destructor leaves the registry, closes the receiver and waits until no other thread is still
 * dispatching.
 */
#include "tollen_helpers/tollen_msg_subscriber.h"

#include <algorithm>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/groot_provider.h"
#include "qor/module_objects.h"
#include "qor/objclient.h"
#include "qor/system/security/windows/security_context.h"
#include "qor/system/sync/read_write_lock.h"
#include "qor/text/address_text.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_stream.h"

namespace tollen_helpers::tollen_msg_subscriber {

namespace {

// Location values passed to the exceptions this unit throws, one per checked step.
constexpr const char unit_file[] = "libs/tollen_msg_subscriber/sources/tollen_msg_subscriber_impl";
constexpr int32_t root_provider_line = 49;
constexpr int32_t no_root_line = 58;
constexpr int32_t create_receiver_line = 119;
constexpr int32_t receive_procedure_line = 120;
constexpr int32_t receiver_context_line = 121;
constexpr int32_t complete_creation_line = 122;
constexpr int32_t register_line = 135;

constexpr char trace_prefix[] = "tqmsgsub\t";
constexpr int32_t fallback_level = 200;
constexpr int32_t unmatched_level = 500;
constexpr int32_t registration_level = 700;

// Receive answers no_subscriber when a message reaches no live subscriber. RegisterHandlers
// accepts already_registered as success.
constexpr tollen::error_t no_subscriber = static_cast<tollen::error_t>(0x800000D2u);
constexpr tollen::error_t already_registered = static_cast<tollen::error_t>(0x800000D1u);

// Errors are converted to framework results first, so only codes that map to a failure throw; the
// optional message is appended to the exception.
void CheckTollen(tollen::error_t error, int32_t line, const char* message = nullptr) {
  const qor::result_t result = tq_qor::TollenErrorToQorResult(error);
  if (qor::succeeded(result)) return;
  if (message == nullptr) throw qor::CheckResultFailedException(unit_file, line, result);
  throw qor::CheckResultFailedException(unit_file, line, result) << message;
}

tollen::error_t Receive(tollen::Object* receiver, uint32_t msgClass, uint32_t msgId, void* object, void* context,
                        void* receivePoint, void* parameters, uint32_t parametersSize);

}  // namespace

// The dispatch table of one subscriber. It is shared with every RunningDispatch, so it outlives
// the subscriber while a dispatch uses it.
struct TollenMsgSubscriber::Dispatch {
  struct Key {
    uint32_t msgClass;
    uintptr_t receivePoint;
    // The defaulted ordering lets Key serve as the std::map key, comparing the class first and
    // then the receive point.
    auto operator<=>(const Key&) const = default;
  };
  // The lock is held shared while the handlers run and exclusive while the constructor appends to
  // them.
  struct Entry {
    qor::sync::ReadWriteLock lock;
    std::vector<MessageHandler> handlers;
  };

  int32_t Run(const TollenMessage& message) noexcept;
  void TraceUnmatched(const TollenMessage& message) const;

  qor::objptr_t<qor::ITracer> tracer;
  ErrorSink errorSink;
  std::map<Key, Entry> handlers;
  // Threads dispatching through this table now, once per running dispatch; guarded by the
  // registry's mutex.
  std::vector<std::thread::id> running;
};

namespace {

// The subscribers that may receive messages, by address, with their dispatch tables. A
// dispatch starts only from here, so a subscriber that left the registry gets no new one.
struct Registry {
  std::mutex mutex;
  std::condition_variable idle;
  std::unordered_map<const void*, std::shared_ptr<TollenMsgSubscriber::Dispatch>> live;
};

// A function-local static, built on first use, so it exists before any subscriber needs it.
Registry& registry() {
  static Registry instance;
  return instance;
}

// One running dispatch of a live subscriber, counted while it lasts.
class RunningDispatch {
 public:
  // The lookup and the recording of the thread happen under the registry mutex. Without this, the
  // destructor could see no running dispatch and return while this thread is about to start one. A
  // subscriber that is not live leaves get() null.
  explicit RunningDispatch(const void* subscriber) {
    Registry& shared = registry();
    std::lock_guard guard(shared.mutex);
    const auto found = shared.live.find(subscriber);
    if (found == shared.live.end()) return;
    found->second->running.push_back(std::this_thread::get_id());
    dispatch_ = found->second;
  }
  RunningDispatch(const RunningDispatch&) = delete;
  RunningDispatch& operator=(const RunningDispatch&) = delete;
  ~RunningDispatch() {
    if (!dispatch_) return;
    Registry& shared = registry();
    {
      std::lock_guard guard(shared.mutex);
      auto& running = dispatch_->running;
      // Only one occurrence of this thread's id is removed, so a nested dispatch on the same
      // thread stays counted until it returns. The id was added by the constructor, so find always
      // succeeds.
      running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
    }
    // Wakes a destructor waiting for the table to go idle; the notification is sent after the
    // mutex is released.
    shared.idle.notify_all();
  }

  TollenMsgSubscriber::Dispatch* get() const noexcept { return dispatch_.get(); }

 private:
  std::shared_ptr<TollenMsgSubscriber::Dispatch> dispatch_;
};

// The receive procedure that CreateReceiver sets on the receiver. The subscriber is read back from
// the receiver's context property. A receiver without one, or a subscriber no longer in the
// registry, answers no_subscriber and runs no handler.
tollen::error_t Receive(tollen::Object* receiver, uint32_t msgClass, uint32_t msgId, void* object, void* context,
                        void* receivePoint, void* parameters, uint32_t parametersSize) {
  try {
    if (receiver == nullptr) return no_subscriber;
    const void* subscriber =
        receiver->system.table->GetPointerProperty(&receiver->system, tollen::property_receiver_context);
    if (subscriber == nullptr) return no_subscriber;
    RunningDispatch running(subscriber);
    if (running.get() == nullptr) return no_subscriber;
    return running.get()->Run(
        {receiver, msgClass, msgId, object, context, receivePoint, parameters, parametersSize});
  } catch (const std::exception&) {
    return tq_qor::QorResultToTollenError(
        qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(), trace_prefix));
  }
}

}  // namespace

// The answer is the last handler's. For example, handlers answering 5 and then 0 give 0. A message
// without an entry is traced and answers 0. An exception is traced, passed to errorSink and
// converted to an error code.
int32_t TollenMsgSubscriber::Dispatch::Run(const TollenMessage& message) noexcept {
  try {
    // Handlers run as the process, not as whoever the delivering thread impersonates; the
    // context takes the token up again on the way out.
    qor::security::SecurityContext impersonation;
    impersonation.CaptureForMessage();
    if (impersonation.has_token()) RevertToSelf();

    // The map is filled only in the constructor, before the subscriber enters the registry, so
    // this lookup takes no lock.
    const auto found = handlers.find({message.msgClass, reinterpret_cast<uintptr_t>(message.receivePoint)});
    if (found == handlers.end()) {
      TraceUnmatched(message);
      return 0;
    }
    std::shared_lock guard(found->second.lock);
    int32_t answer = 0;
    for (const MessageHandler& handler : found->second.handlers) answer = handler(message);
    return answer;
  } catch (const std::exception&) {
    const qor::result_t result = qor::TraceCurrentException(tracer.get(), trace_prefix);
    if (errorSink) errorSink(result);
    return tq_qor::QorResultToTollenError(result);
  }
}

// Writes nothing when the tracer does not accept unmatched_level.
void TollenMsgSubscriber::Dispatch::TraceUnmatched(const TollenMessage& message) const {
  qor::trace_record_t record;
  if (!record.open(tracer.get(), unmatched_level)) return;
  qor::trace_stream_t stream(record);
  stream << trace_prefix << "tollen_helpers::tollen_msg_subscriber::TollenMsgSubscriber::RecvMsg: Message("
         << "Class=" << qor::text::hex_id_t(message.msgClass) << "\tReceivePoint="
         << qor::text::address_text_t(message.receivePoint).text << ") has not a point of processing.";
  stream.submit();
}

// The table is complete before the receiver exists. Messages delivered between CreateReceiver and
// the registry entry answer no_subscriber.
TollenMsgSubscriber::TollenMsgSubscriber(qor::IServiceLocator* locator, const std::vector<MessageHandlerSpec>& specs,
                                         ErrorSink errorSink)
    : pair_(locator), dispatch_(std::make_shared<Dispatch>()) {
  dispatch_->tracer = pair_.tracer;
  dispatch_->errorSink = std::move(errorSink);
  for (const MessageHandlerSpec& spec : specs) {
    // Specs with the same class and treeTop share one entry, and both handlers run in spec order.
    // The second registration may then answer already_registered, which RegisterHandlers accepts.
    Dispatch::Entry& entry = dispatch_->handlers[{spec.msgClass, reinterpret_cast<uintptr_t>(spec.treeTop)}];
    std::lock_guard guard(entry.lock);
    entry.handlers.push_back(spec.handler);
  }

  tollen::Root* root = nullptr;
  try {
    // A missing provider, a null provider or a failed GetRoot all reach the catch below, which
    // uses the global root instead.
    const auto provider = qor::GetInterface<IGRootProvider>(locator);
    // A provider handed out as null is as absent as a missing one: fall back the same way.
    if (!provider)
      throw qor::GetInterfaceException(qor::detail::objclient_file, qor::detail::get_interface_line,
                                       IGRootProvider::iid, 0, qor::results::not_found);
    const qor::result_t got = provider->GetRoot(&root);
    if (qor::failed(got)) throw qor::CheckResultFailedException(unit_file, root_provider_line, got);
  } catch (const std::exception&) {
    qor::TraceCurrentException(pair_.tracer.get(), trace_prefix);
    qor::trace_record_t record;
    if (record.open(pair_.tracer.get(), fallback_level)) {
      qor::trace_stream_t stream(record);
      stream << trace_prefix << "Can't get IGRootProvider, use g_root directly";
      stream.submit();
    }
    root = compatibility_layer::TollenRoot();
  }
  // Both ways to get the root can give null; that case throws before anything is created.
  if (root == nullptr) throw qor::CheckFailedException(unit_file, no_root_line);

  try {
    CreateReceiver(root);
    {
      std::lock_guard guard(registry().mutex);
      registry().live.emplace(this, dispatch_);
    }
    RegisterHandlers(specs);
  } catch (...) {
    {
      std::lock_guard guard(registry().mutex);
      registry().live.erase(this);
    }
    CloseReceiver();
    throw;
  }
}

// Leaving the registry first stops new dispatches through Receive. Closing clears the receiver's
// context.
TollenMsgSubscriber::~TollenMsgSubscriber() {
  Registry& shared = registry();
  {
    std::lock_guard guard(shared.mutex);
    shared.live.erase(this);
  }
  CloseReceiver();
  // A message delivered before the receiver closed may still be running on another thread;
  // its handlers hold the owner's state, which goes away once this returns.
  std::unique_lock guard(shared.mutex);
  const auto self = std::this_thread::get_id();
  // Running entries that belong to this thread are ignored. For example, if thread A releases the
  // last reference from inside a handler, running holds {A}, and the wait ends at once.
  shared.idle.wait(guard, [&] {
    const auto& running = dispatch_->running;
    return std::all_of(running.begin(), running.end(), [&](std::thread::id thread) { return thread == self; });
  });
}

// The module count is raised only after construction succeeds, so a throwing constructor leaves it
// unchanged. The caller receives the single reference.
TollenMsgSubscriber* TollenMsgSubscriber::Create(qor::IServiceLocator* locator,
                                                 const std::vector<MessageHandlerSpec>& specs, ErrorSink errorSink) {
  auto* subscriber = new TollenMsgSubscriber(locator, specs, std::move(errorSink));
  qor::module_object_count_increment();
  subscriber->AddRef();
  return subscriber;
}

uint32_t TollenMsgSubscriber::AddRef() { return static_cast<uint32_t>(++references_); }

// The remaining count is read before any deletion, so nothing is read from the object after
// delete.
uint32_t TollenMsgSubscriber::Release() {
  const int32_t left = --references_;
  if (left == 0) {
    delete this;
    qor::module_object_count_decrement();
  }
  return static_cast<uint32_t>(left);
}

// Only ITollenMsgSubscriber's id, 0, is answered; a successful query adds a reference for the
// caller.
qor::result_t TollenMsgSubscriber::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  if (iid != 0) return qor::results::no_interface;
  AddRef();
  *out = static_cast<ITollenMsgSubscriber*>(this);
  return qor::results::ok;
}

// Runs the table directly, not through the registry and RunningDispatch that Receive uses.
int32_t TollenMsgSubscriber::RecvMsg(const TollenMessage& message) { return dispatch_->Run(message); }

// Each step throws through CheckTollen. The context set to this is what Receive uses to find the
// subscriber, and CompleteCreation comes last.
void TollenMsgSubscriber::CreateReceiver(tollen::Root* root) {
  CheckTollen(root->system.table->CreateChildObject(&root->system, &receiver_, tollen::object_kind_message_receiver,
                                                    0, 0),
              create_receiver_line, "can't create msg receiver");
  tollen::SystemInterface* own = &receiver_->system;
  CheckTollen(own->table->SetPointerProperty(own, tollen::property_receive_procedure,
                                             reinterpret_cast<void*>(&Receive)),
              receive_procedure_line, "failed to set receive procedure");
  CheckTollen(own->table->SetPointerProperty(own, tollen::property_receiver_context, this), receiver_context_line);
  CheckTollen(own->table->CompleteCreation(own), complete_creation_line);
}

// Each spec is registered once, in order; the first failure other than already_registered throws,
// and later specs are not registered.
void TollenMsgSubscriber::RegisterHandlers(const std::vector<MessageHandlerSpec>& specs) {
  tollen::SystemInterface* own = &receiver_->system;
  for (const MessageHandlerSpec& spec : specs) {
    const tollen::error_t registered =
        own->table->RegisterMessageHandler(own, spec.msgClass, spec.flags, spec.treeTop, 0, 0, 0, 0);
    const bool already = registered == already_registered;
    if (!already && qor::failed(tq_qor::TollenErrorToQorResult(registered))) {
      // The fixed text plus eight hex digits and the terminator take 56 bytes, within the 64
      // available.
      char message[64];
      std::snprintf(message, sizeof message, "failed to register message receiver handler: 0x%08" PRIx32,
                    spec.msgClass);
      CheckTollen(registered, register_line, message);
    }
    qor::trace_record_t record;
    if (!record.open(pair_.tracer.get(), registration_level)) continue;
    qor::trace_stream_t stream(record);
    stream << trace_prefix << "Msg handler(Class=" << qor::text::hex_id_t(spec.msgClass)
           << "\tflags=" << qor::text::hex_id_t(spec.flags) << "\tTreeTop=" << qor::text::address_text_t(spec.treeTop).text << ") "
           << (already ? "already registered" : "successfully registered");
    stream.submit();
  }
}

// Clearing the context before closing makes any later delivery answer no_subscriber. Nulling
// receiver_ makes a second call do nothing.
void TollenMsgSubscriber::CloseReceiver() noexcept {
  if (receiver_ == nullptr) return;
  tollen::SystemInterface* own = &receiver_->system;
  own->table->SetPointerProperty(own, tollen::property_receiver_context, nullptr);
  own->table->CloseObject(own);
  receiver_ = nullptr;
}

}  // namespace tollen_helpers::tollen_msg_subscriber
