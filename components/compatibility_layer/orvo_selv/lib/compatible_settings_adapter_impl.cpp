/*
 * Serves settings of settings type 5 to host callers by forwarding reads, applies and task
 * operations to the settings compatibility facade. When the task manager reports a profile change,
 * it tells subscribers which settings ids changed. The constructor asks the facade which settings
 * exist and which profiles each depends on, builds a map from profile name to ids, subscribes to
 * profile-changed messages under the task manager and registers a proxy for service settings
 * events. Public methods trace their calls and turn exceptions into results; both apply methods
 * first ask the secure-desktop confirmation service. The destructor unsubscribes, detaches the
 * proxy, then releases the members.
 */
#include "compatible_settings_adapter_impl.h"

#include <vector>

#include "call_trace.h"
#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/secure_desktop_confirmation.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "helpers/settings_trace_dump.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/meta/struct_name.h"
#include "qor/objclient.h"
#include "qor/text/address_text.h"
#include "qor/text/format_spec.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_stream.h"
#include "schema/structures.h"
#include "settings_by_level.h"
#include "settings_compatibility_facade_factory.h"
#include "settings_compatibility_facade_impl.h"
#include "settings_support.h"

namespace compatibility_layer {

namespace {

using tollen_helpers::tollen_msg_subscriber::MessageHandlerSpec;
using tollen_helpers::tollen_msg_subscriber::TollenMessage;
using tollen_helpers::tollen_msg_subscriber::TollenMsgSubscriber;

constexpr const char adapter_file[] = "components/compatibility_layer/orvo_selv/lib/compatible_settings_adapter_impl";
constexpr int32_t supported_settings_line = 62;
constexpr int32_t proxy_subscription_line = 87;
constexpr int32_t get_settings_line = 118;
constexpr int32_t confirmation_service_line = 133;
constexpr int32_t confirmation_line = 136;
constexpr int32_t apply_settings_line = 148;
constexpr int32_t get_task_settings_line = 221;
constexpr int32_t task_envelope_line = 236;
constexpr int32_t apply_task_settings_line = 247;
constexpr int32_t on_changed_line = 287;

constexpr dremo_settings_compatibility::SettingsType adapter_type{5};
constexpr uint32_t profile_changed_class = 0xc5f5a72eu;
constexpr uint32_t profile_changed_id = 0x1004u;
// A parameters size of -1 says that the parameters are a structure of the older framework.
constexpr uint32_t structure_parameters = 0xFFFFFFFFu;
constexpr int32_t message_level = 800;
constexpr int32_t failure_level = 300;
constexpr int32_t method_level = qor::trace_scope_t::method_level;
// Returned by ProxySubscription::Subscribe when a subscription is already held.
constexpr qor::result_t already_done = qor::make_result(0x80000067);
// The read methods pass this as the only expected code to the exception handler.
constexpr qor::result_t expected_failures[] = {error_codes::eNotSupportedOrNotInstalled};

namespace method {
constexpr char constructor[] = "compatibility_layer::CompatibleSettingsAdapter::CompatibleSettingsAdapter";
constexpr char destructor[] = "compatibility_layer::CompatibleSettingsAdapter::~CompatibleSettingsAdapter";
constexpr char get_settings[] = "compatibility_layer::CompatibleSettingsAdapter::GetSettings";
constexpr char apply_unlocked_settings[] = "compatibility_layer::CompatibleSettingsAdapter::ApplyUnlockedSettings";
constexpr char get_settings_by_level[] = "compatibility_layer::CompatibleSettingsAdapter::GetSettingsByLevel";
constexpr char get_level_by_settings[] = "compatibility_layer::CompatibleSettingsAdapter::GetLevelBySettings";
constexpr char get_task_settings[] = "compatibility_layer::CompatibleSettingsAdapter::GetTaskSettings";
constexpr char apply_task_settings[] = "compatibility_layer::CompatibleSettingsAdapter::ApplyTaskSettings";
constexpr char msg_receive[] = "compatibility_layer::CompatibleSettingsAdapter::MsgReceive";
constexpr char on_service_settings_changed[] =
    "compatibility_layer::CompatibleSettingsAdapter::OnServiceSettingsChanged";
}  // namespace method

using dremo_settings_compatibility::CallLine;
using dremo_settings_compatibility::StartCall;
using dremo_settings_compatibility::operator<<;

// Starts the begin/end trace of a method whose begin line carries no arguments.
void StartScope(qor::trace_scope_t& scope, qor::ITracer* tracer, const char* name) {
  StartCall(scope, tracer, name, [](CallLine&) {});
}

uint32_t SerIdOf(const qor::any_struct_t& settings) noexcept { return settings.get_anyptr().serId; }

// A facade answer that fails: the unsupported id as itself, with `message`, anything else as
// a failed check of the method.
void ThrowOnFacadeFailure(qor::result_t result, int32_t line, const char16_t* message, const char* name,
                          const char* failure) {
  // Success passes through. The not-supported code is rethrown as a plain result exception
  // carrying `message`, so HandleExpected matches it as the expected code rather than seeing a
  // failed check of the method.
  if (!qor::failed(result)) return;
  if (result == error_codes::eNotSupportedOrNotInstalled) throw qor::ResultCodeException(result, message);
  throw qor::CheckResultFailedException(adapter_file, line, result) << name << failure;
}

// With the default empty `failure`, nothing is appended after the method name.
void ThrowOnFailure(qor::result_t result, int32_t line, const char* name, const char* failure = "") {
  if (qor::failed(result)) throw qor::CheckResultFailedException(adapter_file, line, result) << name << failure;
}

// Used by the read methods only. The apply methods and the message handler pass every exception to
// TraceCurrentException, with no expected list.
qor::result_t HandleExpected(qor::ITracer* tracer) {
  return qor::HandleCurrentExceptionWithExpected(tracer, "", std::begin(expected_failures),
                                                 std::end(expected_failures));
}

// The name of the changed profile, when the message carries the profile record.
const cStruct160C00* ChangedProfile(const TollenMessage& message) {
  // A message is read only when its parameters are an older-framework structure that is non-null
  // and based on the profile record's id. Any other message yields null, which NotifySubscribers
  // ignores.
  if (message.parametersSize != structure_parameters || message.parameters == nullptr) return nullptr;
  const auto* record = static_cast<const cSerStruct*>(message.parameters);
  if (!record->IsBasedOn(cStruct160C00::ser_id)) return nullptr;
  return static_cast<const cStruct160C00*>(record);
}

}  // namespace

// A second Subscribe while one is held answers already_done without touching the new subscription.
// On failure nothing is stored, so a later Unsubscribe does nothing. The sink is kept so that
// Unsubscribe passes the same pointer back.
qor::result_t CompatibleSettingsAdapter::ProxySubscription::Subscribe(
    qor::objptr_t<app_core::facade::IServiceSettingsEventsSubscription> subscription,
    app_core::facade::IServiceSettingsEvents* sink) {
  if (subscription_) return already_done;
  const qor::result_t subscribed = subscription->Subscribe(sink);
  if (qor::failed(subscribed)) return subscribed;
  subscription_ = std::move(subscription);
  sink_ = qor::objptr_t<app_core::facade::IServiceSettingsEvents>(sink);
  return subscribed;
}

// Both members are cleared even when Unsubscribe fails, so the call is never repeated, and the
// failure is returned. With nothing held, the answer is ok.
qor::result_t CompatibleSettingsAdapter::ProxySubscription::Unsubscribe() {
  if (!subscription_) return qor::results::ok;
  const qor::result_t unsubscribed = subscription_->Unsubscribe(sink_.get());
  subscription_.reset();
  sink_.reset();
  return unsubscribed;
}

CompatibleSettingsAdapter::CompatibleSettingsAdapter(qor::ObjectCreationArgs& args)
    : CompatibleSettingsEventDispatcher(qor::GetInterface<qor::ITracer>(args.locator)),
      locator_(args.locator),
      facade_(dremo_settings_compatibility::CreateSettingsCompatibilityFacade(args.locator)) {
  // A facade failure here throws out of the constructor, so no adapter exists without its profile
  // map.
  qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> supported;
  ThrowOnFailure(facade_->GetSupportedSettings(&supported, adapter_type), supported_settings_line, method::constructor,
                 " GetSupportedSettings failed");
  // Each dependent profile name maps to the ids of every settings that depends on it; a profile
  // shared by several settings collects all their ids.
  for (const auto& info : supported)
    for (const auto& profile : info.dependentProfiles) settingsIdsByProfile_[profile.name.c_str()].insert(info.id);

  TollenTaskManager* taskManager = dremo_settings_compatibility::GetTaskManager(args.locator);
  MessageHandlerSpec spec;
  // The handler captures `this`; profile-changed messages of this class from the task manager's
  // tree arrive at MsgReceive through it.
  spec.handler = [this](const TollenMessage& message) { return MsgReceive(message); };
  spec.msgClass = profile_changed_class;
  spec.treeTop = taskManager;
  msgSubscriber_ = qor::objptr_t<TollenMsgSubscriber>::attach(TollenMsgSubscriber::Create(args.locator, {spec}));

  // The proxy is built over this adapter and registered with the service settings events
  // subscription. A lookup that succeeds but yields no interface becomes no_interface, and any
  // failure throws from the constructor.
  settingsChangedEventsProxy_ = qor::objptr_t<SettingsChangedEventsProxy>::attach(
      qor::Object<SettingsChangedEventsProxy>::Create(args.locator, this));
  qor::objptr_t<app_core::facade::IServiceSettingsEventsSubscription> subscription;
  qor::result_t subscribed = qor::TryGetInterface(args.locator, subscription);
  if (qor::succeeded(subscribed) && !subscription) subscribed = qor::results::no_interface;
  if (qor::succeeded(subscribed))
    subscribed = settingsChangedEventProxySubscriber_.Subscribe(std::move(subscription), settingsChangedEventsProxy_.get());
  ThrowOnFailure(subscribed, proxy_subscription_line, method::constructor);
}

CompatibleSettingsAdapter::~CompatibleSettingsAdapter() {
  // Unsubscribe and Detach run inside a try, so the destructor never throws from them; a failed
  // unsubscribe is only traced, at level 300.
  try {
    const qor::result_t unsubscribed = settingsChangedEventProxySubscriber_.Unsubscribe();
    if (qor::failed(unsubscribed))
      qor::trace_parts(tracer(), failure_level, method::destructor,
                       "m_settingsChangedEventProxySubscriber.Unsubscribe failed.");
    if (settingsChangedEventsProxy_) settingsChangedEventsProxy_->Detach();
  } catch (...) {
    qor::TraceCurrentException(tracer(), method::destructor);
  }
  // Messages still being delivered use the profile map and the subscriber list: the
  // subscriber waits for them before those go.
  settingsChangedEventsProxy_.reset();
  msgSubscriber_.reset();
  facade_.reset();
}

// Every failure leaves through HandleExpected. A not-supported answer from the facade surfaces as
// that code, while any other failure surfaces as a check failure of this method.
qor::result_t CompatibleSettingsAdapter::GetSettings(uint32_t settingsId, qor::any_struct_t* settings) {
  try {
    qor::trace_scope_t scope;
    StartScope(scope, tracer(), method::get_settings);
    qor::trace_parts(tracer(), method_level, method::get_settings, "id = ", qor::text::hex_id_t(settingsId));
    ThrowOnFacadeFailure(facade_->GetSettings(settingsId, settings, adapter_type), get_settings_line,
                         u"GetSettings failed", method::get_settings, " GetSettings failed");
    return qor::results::ok;
  } catch (...) {
    return HandleExpected(tracer());
  }
}

// Throws when the confirmation service is missing, when the lookup yields no interface or when
// Confirm fails; otherwise returns the user's answer. Confirm receives the structure's object
// pointer and serId.
bool CompatibleSettingsAdapter::Confirmed(const qor::anyptr_t& settings) const {
  qor::objptr_t<ISecureDesktopConfirmation> confirmation;
  qor::result_t found = qor::TryGetInterface(locator_.get(), confirmation);
  if (qor::succeeded(found) && !confirmation) found = qor::results::no_interface;
  ThrowOnFailure(found, confirmation_service_line, "");
  bool allowed = false;
  ThrowOnFailure(confirmation->Confirm(TypedStructPtr{settings.object, settings.serId, 0}, &allowed),
                 confirmation_line, "");
  return allowed;
}

qor::result_t CompatibleSettingsAdapter::ApplyUnlockedSettings(const qor::any_struct_t& settings) {
  try {
    qor::trace_scope_t scope;
    StartScope(scope, tracer(), method::apply_unlocked_settings);
    qor::trace_parts(tracer(), method_level, method::apply_unlocked_settings, "serId = ",
                     qor::text::hex_id_t(SerIdOf(settings)));
    // A refusal is not an error: it is traced and answered as cancelled, and the facade is never
    // called.
    if (!Confirmed(settings.get_anyptr())) {
      qor::trace_parts(tracer(), method_level, method::apply_unlocked_settings,
                       " applying settings cancelled by secure desktop");
      return qor::results::cancelled;
    }
    ThrowOnFailure(facade_->ApplySettings(settings, adapter_type), apply_settings_line,
                   method::apply_unlocked_settings, " ApplySettings failed");
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(tracer(), "");
  }
}

void CompatibleSettingsAdapter::TraceStructure(const char* method, const qor::any_struct_t& settings) const {
  if (!qor::IsTraceLevelEnabled(tracer(), method_level)) return;
  const uint32_t serId = SerIdOf(settings);
  qor::trace_parts(tracer(), method_level, method, ": struct = ", meta::helpers::GetStructName(locator_.get(), serId),
                   " (serId = 0x", qor::text::hex_value_t(serId), "); data = ",
                   dremo_settings_compatibility::SettingsToJsonForTrace(locator_.get(), settings));
}

// The preset is built in a local and moved out only when it is complete, so a failure leaves
// *settings as it was. The support check runs before any preset is built.
qor::result_t CompatibleSettingsAdapter::GetSettingsByLevel(uint32_t serId, uint32_t level,
                                                            qor::any_struct_t* settings) {
  try {
    qor::trace_parts(tracer(), method_level, method::get_settings_by_level, " begin. ", "serId = 0x",
                     qor::text::hex_value_t(serId), " level = ", level);
    // A null output is reported as invalid_argument through the same handler as every other
    // failure.
    if (settings == nullptr) throw qor::ResultCodeException(qor::results::invalid_argument);
    ThrowIfSettingsNotSupported(serId, adapter_type, *facade_);
    qor::any_struct_t preset;
    compatibility_layer::GetSettingsByLevel(preset, locator_.get(), serId, level);
    *settings = std::move(preset);
    TraceStructure(method::get_settings_by_level, *settings);
    qor::trace_parts(tracer(), method_level, method::get_settings_by_level, " end");
    return qor::results::ok;
  } catch (...) {
    return HandleExpected(tracer());
  }
}

// The structure is traced before `level` is checked, so the input appears in the trace even when
// the call then fails.
qor::result_t CompatibleSettingsAdapter::GetLevelBySettings(const qor::any_struct_t& settings, uint32_t* level) {
  try {
    const uint32_t serId = SerIdOf(settings);
    qor::trace_parts(tracer(), method_level, method::get_level_by_settings, " begin. serId = 0x",
                     qor::text::hex_value_t(serId));
    TraceStructure(method::get_level_by_settings, settings);
    if (level == nullptr) throw qor::ResultCodeException(qor::results::invalid_argument);
    ThrowIfSettingsNotSupported(serId, adapter_type, *facade_);
    *level = compatibility_layer::GetLevelBySettings(locator_.get(), settings, adapter_type);
    qor::trace_parts(tracer(), method_level, method::get_level_by_settings, " end. level = ", *level);
    return qor::results::ok;
  } catch (...) {
    return HandleExpected(tracer());
  }
}

// The begin line carries the task id; the facade's answer is handled as in GetSettings.
qor::result_t CompatibleSettingsAdapter::GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, tracer(), method::get_task_settings, [&](CallLine& line) { line << "taskId = " << taskId; });
    ThrowOnFacadeFailure(facade_->GetTaskSettings(taskId, settings), get_task_settings_line,
                         u"GetTaskSettings failed", method::get_task_settings, " GetTaskSettings failed");
    return qor::results::ok;
  } catch (...) {
    return HandleExpected(tracer());
  }
}

qor::result_t CompatibleSettingsAdapter::ApplyTaskSettings(const qor::string8_t& taskId,
                                                           const qor::any_struct_t& settings) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, tracer(), method::apply_task_settings, [&](CallLine& line) { line << "taskId = " << taskId; });
    using Envelope = dremo_settings_compatibility::Task::Settings;
    // The envelope check runs before the confirmation, so the cast below only ever sees the task
    // envelope type.
    if (settings.empty() || SerIdOf(settings) != schema::ser_id_v<Envelope>)
      throw qor::CheckResultFailedException(adapter_file, task_envelope_line, qor::results::invalid_argument)
          << method::apply_task_settings << " the settings are not a task envelope";
    // The user is asked about what the task will do, not about its header.
    const auto& envelope = *static_cast<const Envelope*>(settings.object());
    if (!Confirmed(envelope.settings.get_anyptr())) {
      qor::trace_parts(tracer(), method_level, method::apply_task_settings,
                       " applying task settings cancelled by secure desktop");
      return qor::results::cancelled;
    }
    // The whole envelope, header included, goes to the facade.
    ThrowOnFailure(facade_->ApplyTaskSettings(taskId, settings), apply_task_settings_line, method::apply_task_settings,
                   " ApplyTaskSettings failed");
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(tracer(), "");
  }
}

// Service settings changes are only traced; subscribers learn of changes only through
// profile-changed messages.
qor::result_t CompatibleSettingsAdapter::OnServiceSettingsChanged(uint32_t serviceKey, uint32_t, uint32_t) {
  qor::trace_parts(tracer(), method_level, method::on_service_settings_changed, "service key = ", serviceKey);
  return qor::results::ok;
}

qor::result_t CompatibleSettingsAdapter::OnServiceSettingsEvent(uint32_t) { return qor::results::ok; }

int32_t CompatibleSettingsAdapter::MsgReceive(const TollenMessage& message) {
  // Messages with any other id are answered with 0 and nothing else happens.
  if (message.msgId != profile_changed_id) return 0;
  // A subscriber may release the adapter's last reference from inside OnChanged, on this very
  // thread; the delivery holds a reference of its own, so the walk never runs on a destroyed
  // adapter and the adapter goes only once it is done. The adapter exists only as a host
  // object, whose reference count this is. When the count is already gone, the destruction
  // runs on another thread and waits for this delivery: nothing is notified.
  auto* self = static_cast<qor::Object<CompatibleSettingsAdapter>*>(this);
  if (!self->TryAddRef()) return 0;
  const int32_t answer = NotifySubscribers(message);
  // NotifySubscribers catches every exception in its body, so the reference taken above is given
  // back here.
  self->Release();
  return answer;
}

// For each settings id that depends on the changed profile, every subscriber gets OnChanged with
// that id. The first failing subscriber throws, which ends both loops, and the failure is traced
// and returned as a tollen error. Unknown profile names and messages without a profile record
// answer 0.
int32_t CompatibleSettingsAdapter::NotifySubscribers(const TollenMessage& message) {
  try {
    qor::trace_parts(tracer(), message_level, method::msg_receive, " cls=0x", qor::text::hex_value_t(message.msgClass),
                     " id=0x", qor::text::hex_value_t(message.msgId));
    const cStruct160C00* profile = ChangedProfile(message);
    if (profile == nullptr) return 0;
    const qor::string8_t profileName = profile->m_profileName.ToString8();
    // The key is the name as a C string, the same form the constructor used when it filled the
    // map.
    const auto found = settingsIdsByProfile_.find(profileName.c_str());
    if (found == settingsIdsByProfile_.end()) return 0;
    for (const uint32_t settingsId : found->second) {
      // A new walk is made for each settings id, so the subscriber list is traversed once per id.
      Walk walk(*this);
      while (ICompatibleSettingsEvents* subscriber = walk.Next()) {
        qor::trace_parts(tracer(), method_level, method::msg_receive, " Notify subscriber=",
                         qor::text::address_text_t(subscriber).text, " OnChanged profileName=", profileName,
                         " serId=0x", qor::text::hex_value_t(settingsId));
        ThrowOnFailure(subscriber->OnChanged(settingsId), on_changed_line, method::msg_receive, " OnChanged failed");
      }
    }
    return 0;
  } catch (...) {
    return tq_qor::QorResultToTollenError(qor::TraceCurrentException(tracer(), ""));
  }
}

}  // namespace compatibility_layer
