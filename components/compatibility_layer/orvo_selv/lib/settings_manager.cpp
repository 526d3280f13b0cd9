/*
 * SettingsManager answers each settings operation by calling the matching entry of the routes
 * table with its settings type, the settings id and the service locator, and it traces what goes
 * in and comes out at 700. Before forwarding, it rejects holders that name a structure without
 * holding one, because converters would read through that null pointer. Trace payloads are JSON of
 * the structure with secrets masked. The general application settings are hidden under type 0
 * unless the policy fetched at construction allows them, and under type 1 their proxy password
 * shows only whether it is set.
 */
#include "components/compatibility_layer/settings_manager.h"

#include <utility>

#include "converters/statistics/statistics_conversion.h"
#include "helpers/qor_struct_to_json.h"
#include "helpers/secret_masking.h"
#include "helpers/settings_trace_dump.h"
#include "qor/exception/exception.h"
#include "qor/meta/struct_name.h"
#include "qor/objclient.h"
#include "qor/text/format_spec.h"
#include "qor/trace/trace_stream.h"
#include "qor/types/secure_zero.h"
#include "settings_dispatch.h"

namespace dremo_settings_compatibility {

namespace {

constexpr int32_t call_level = 700;
constexpr uint32_t application_settings_id = 0xcbf6705b;
constexpr char sensitive_data_hidden[] = "<sensitive data was hidden>";
constexpr uint32_t sensitive_data_kind = 1;
constexpr SettingsType all_data_type{0};
constexpr SettingsType proxy_password_reduced_type{1};

// One statement at 700, "[dremo_settings_compatibility::SettingsManager::<method>] " and what
// `write` adds; nothing is built when the tracer does not take 700.
template <typename Write>
void Trace(qor::ITracer* tracer, const char* method, Write&& write) {
  // When the record does not open at 700, the lambda is never called, so its stream work and JSON
  // building are skipped.
  qor::trace_record_t record;
  if (!record.open(tracer, call_level)) return;
  qor::trace_stream_t stream(record);
  stream << "[dremo_settings_compatibility::SettingsManager::" << method << "] ";
  write(stream);
  stream.submit();
}

uint32_t SettingsIdOf(const qor::any_struct_t& settings) noexcept { return settings.get_anyptr().serId; }

bool HoldsNoStructure(const qor::any_struct_t& settings) noexcept {
  return settings.descriptor() == nullptr || settings.object() == nullptr;
}

constexpr const char manager_file[] = "components/compatibility_layer/orvo_selv/lib/settings_manager";
constexpr int32_t not_an_envelope_line = 396;

// Only types 2 and 6 carry a task's profile name into the trace and into the applied task
// settings.
bool TakesTaskProfile(SettingsType type) noexcept { return type == 2 || type == 6; }

}  // namespace

SettingsManager::SettingsManager(qor::IServiceLocator* locator, SettingsType type, const SettingsRoutes& routes)
    : pair_(locator), type_(type), routes_(routes) {
  Trace(pair_.tracer.get(), "SettingsManager", [&](qor::trace_stream_t& stream) {
    stream << "type = " << static_cast<uint32_t>(type_);
  });
  // A host without the policy hides the general application settings from the traces.
  qor::TryGetInterface(pair_.locator.get(), policy_);
}

qor::any_struct_t SettingsManager::GetSettings(uint32_t settingsId, IProfileSettingsAccess& context) {
  Trace(pair_.tracer.get(), "GetSettings",
        [&](qor::trace_stream_t& stream) { stream << "id: " << qor::text::hex_id_t(settingsId); });
  qor::any_struct_t settings = routes_.getSettings(type_, settingsId, pair_.locator.get(), context);
  // The hiding decision in the data trace uses the requested id, not the id of the returned
  // structure.
  Trace(pair_.tracer.get(), "GetSettings", [&](qor::trace_stream_t& stream) {
    stream << "struct = " << meta::helpers::GetStructNameWithId(pair_.locator.get(), SettingsIdOf(settings))
           << "; data = " << GetSettingsTraceData(settingsId, settings);
  });
  return settings;
}

qor::any_struct_t SettingsManager::GetTaskSettings(uint32_t settingsId, IProfileSettingsAccess& context,
                                                   const ProfileInfo& profile, const DisplayNameFunction& displayName) {
  Trace(pair_.tracer.get(), "GetTaskSettings",
        [&](qor::trace_stream_t& stream) { stream << "id: " << qor::text::hex_id_t(settingsId); });
  qor::any_struct_t envelope =
      routes_.getTaskSettings(type_, settingsId, pair_.locator.get(), profile, context, displayName);
  Trace(pair_.tracer.get(), "GetTaskSettings", [&](qor::trace_stream_t& stream) {
    stream << "struct = " << meta::helpers::GetStructNameWithId(pair_.locator.get(), SettingsIdOf(envelope));
    if (TakesTaskProfile(type_)) stream << "; type = " << static_cast<uint32_t>(type_);
    stream << "; data = " << TraceData(envelope);
  });
  return envelope;
}

qor::types::vector_t<ProfileInfo> SettingsManager::ApplySettings(const qor::any_struct_t& settings,
                                                                 IProfileSettingsAccess& context) {
  // The converter would read the structure through a null pointer.
  if (HoldsNoStructure(settings)) throw qor::ResultCodeException(qor::results::invalid_argument);
  Trace(pair_.tracer.get(), "ApplySettings", [&](qor::trace_stream_t& stream) {
    stream << "struct = " << meta::helpers::GetStructNameWithId(pair_.locator.get(), SettingsIdOf(settings))
           << "; data = " << ApplySettingsTraceData(settings);
  });
  return routes_.applySettings(type_, SettingsIdOf(settings), pair_.locator.get(), settings, context);
}

qor::types::vector_t<ProfileInfo> SettingsManager::ApplyTaskSettings(const qor::any_struct_t& envelope,
                                                                     IProfileSettingsAccess& context) {
  // Example: a Task::Settings holder with its structure counts as an envelope; a holder of any
  // other id, or an empty holder, does not.
  const bool isEnvelope = !HoldsNoStructure(envelope) && SettingsIdOf(envelope) == schema::ser_id_v<Task::Settings>;
  // A converter would read a held structure that is not there through a null pointer.
  if (envelope.descriptor() != nullptr && envelope.object() == nullptr)
    throw qor::ResultCodeException(qor::results::invalid_argument);
  const Task::Settings* settings = isEnvelope ? static_cast<const Task::Settings*>(envelope.object()) : nullptr;
  if (settings != nullptr && settings->settings.descriptor() != nullptr && settings->settings.object() == nullptr)
    throw qor::ResultCodeException(qor::results::invalid_argument);
  // Tracing comes after the null-structure checks, which keep the trace from reading a missing
  // structure, and before the envelope check, so a rejected non-envelope still appears in the
  // trace.
  TraceSettings("ApplyTaskSettings", envelope);
  if (settings == nullptr) throw qor::CheckFailedException(manager_file, not_an_envelope_line);

  const uint32_t settingsId = SettingsIdOf(settings->settings);
  qor::string8_t profileName;
  // Other types pass an empty profile name to the route.
  if (TakesTaskProfile(type_)) {
    profileName = settings->header.name;
    Trace(pair_.tracer.get(), "ApplyTaskSettings",
          [&](qor::trace_stream_t& stream) { stream << "profileName:" << profileName; });
  }
  // The whole envelope is forwarded, but the id given to the route is that of the structure it
  // holds.
  return routes_.applyTaskSettings(type_, settingsId, pair_.locator.get(), envelope, context, profileName);
}

qor::any_struct_t SettingsManager::AdjustSettingsToLevel(const qor::any_struct_t& settings,
                                                         IProfileSettingsAccess& context) {
  // A holder without descriptor names id 0, which no list holds; one with a descriptor but
  // without structure would reach the converter as a null pointer.
  if (settings.descriptor() != nullptr && settings.object() == nullptr)
    throw qor::ResultCodeException(qor::results::invalid_argument);
  // The input is traced before the route runs, so it appears even when the adjustment throws.
  TraceSettings("AdjustSettingsToLevel", settings);
  qor::any_struct_t adjusted =
      routes_.adjustSettingsToLevel(type_, SettingsIdOf(settings), pair_.locator.get(), settings, context);
  TraceSettings("AdjustSettingsToLevel", adjusted);
  return adjusted;
}

qor::types::vector_t<SettingsInfo> SettingsManager::GetSupportedSettings() {
  Trace(pair_.tracer.get(), "GetSupportedSettings", [](qor::trace_stream_t& stream) { stream << "begin"; });
  qor::types::vector_t<SettingsInfo> supported = routes_.supportedSettings(type_);
  Trace(pair_.tracer.get(), "GetSupportedSettings", [&](qor::trace_stream_t& stream) {
    WriteSupportedSettings(stream << "end: data = ", supported);
  });
  return supported;
}

SettingsDescriptions SettingsManager::GetSupportedSettingsDescriptions(const DescriptionTextFunction& text) {
  // The empty writer still leaves one statement carrying the method prefix.
  Trace(pair_.tracer.get(), "GetSupportedSettingsDescriptions", [](qor::trace_stream_t&) {});
  return routes_.supportedSettingsDescriptions(type_, text);
}

void SettingsManager::ConvertStatistics(const qor::any_struct_t& statistics, cTaskStatistics& target) {
  // Statistics go straight to the converter without tracing.
  orvo::statistics::Convert(pair_.locator.get(), statistics, target);
}

void SettingsManager::TraceSettings(const char* method, const qor::any_struct_t& settings) const {
  Trace(pair_.tracer.get(), method, [&](qor::trace_stream_t& stream) {
    stream << "struct = " << meta::helpers::GetStructNameWithId(pair_.locator.get(), SettingsIdOf(settings))
           << "; data = " << TraceData(settings);
  });
}

qor::string8_t SettingsManager::TraceData(const qor::any_struct_t& settings) const {
  // An empty or structure-less holder traces as an empty string instead of reaching the JSON
  // writer.
  if (HoldsNoStructure(settings)) return {};
  return SettingsToJsonForTrace(pair_.locator.get(), settings);
}

qor::string8_t SettingsManager::GetSettingsTraceData(uint32_t settingsId, const qor::any_struct_t& settings) const {
  // Example: application settings under type 0 trace in full only when a policy is held and its
  // CheckAccess answers 0; without the policy, or with any other answer, they trace as the hidden
  // marker. Other ids and types always trace in full.
  if (settingsId == application_settings_id && type_ == all_data_type &&
      (!policy_ || policy_->CheckAccess(sensitive_data_kind, 0) != 0))
    return qor::string8_t(sensitive_data_hidden);
  return TraceData(settings);
}

// Under type 1 the proxy password of the general application settings shows as one byte, 1
// when it is set, 0 when it is empty; every other secret is masked as in every dump.
qor::string8_t SettingsManager::ApplySettingsTraceData(const qor::any_struct_t& settings) const {
  // Other types and structures get the ordinary masked dump.
  if (type_ != proxy_password_reduced_type || SettingsIdOf(settings) != application_settings_id)
    return TraceData(settings);
  using ApplicationSettings = orvo::ApplicationSettings::Settings;
  // A copy is changed so that the caller's structure, which is passed on to the route after
  // tracing, keeps its password.
  ApplicationSettings reduced(*static_cast<const ApplicationSettings*>(settings.object()));
  qor::blob_t& password = reduced.proxy.userPassword.QXPOLV_Val;
  const uint8_t set = password.empty() ? 0 : 1;
  // The secret is overwritten in the copy's buffer before the vector is cleared.
  qor::types::secure_zero(password.data(), password.size());
  password.clear();
  // Example: a three-byte password becomes the single byte 1, and an empty one becomes 0.
  password.push_back(set);
  const qor::struct_view_t view{&reduced, settings.descriptor(), settings.allocator()};
  // The ProxyServer userPassword is left out of the masking so the 0 or 1 byte shows; the view
  // uses the original's descriptor and allocator.
  meta::helpers::MaskSecrets(view, meta::helpers::sensitive_fields_t::of_schema().without(
                                       schema::ser_id_v<orvo::ApplicationSettings::ProxyServer>, "userPassword"));
  return meta::helpers::ToJson(pair_.locator.get(), view);
}

}  // namespace dremo_settings_compatibility
