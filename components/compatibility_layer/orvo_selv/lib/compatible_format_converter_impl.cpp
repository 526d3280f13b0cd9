/*
 * Converts the firewall settings manager's policy settings between the product's structure and the
 * compatible structure, for one settings id only. Both directions first check the id and the
 * product structure's type, then run the firewall converter, trace at level 700 when that level is
 * on, and only then write the caller's output. Any exception becomes a result through the shared
 * handler, which treats the two listed codes as expected.
 */
#include "compatible_format_converter_impl.h"

#include "call_if_equal.h"
#include "converters/firewall_settings_manager_settings_converter.h"
#include "helpers/settings_trace_dump.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/meta/settings_helper.h"
#include "qor/meta/struct_name.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_stream.h"

namespace compatibility_layer {

namespace {

namespace orvo = dremo_settings_compatibility::orvo;
using FirewallConverter = orvo::FirewallSettingsManagerSettingsConverter;

constexpr const char converter_file[] = "compatible_format_converter_impl";
constexpr int32_t to_product_type_line = 40;
constexpr int32_t from_product_type_line = 59;
constexpr int32_t from_settings_type_line = 60;
constexpr int32_t assignment_line = 62;
constexpr uint32_t firewall_settings_id = 0x08348de2u;
constexpr uint32_t firewall_product_id = 0xF7C76FBFu;
constexpr int32_t call_level = 700;
// These are the codes the exception handler treats as expected when it turns a caught exception
// into the returned result.
constexpr qor::result_t expected_failures[] = {qor::make_result(0xA07F0003), qor::make_result(0xA07F0002)};
constexpr char to_prefix[] = "compatibility_layer::CompatibleFormatConverterImpl::ConvertToCompatibleFormat";
constexpr char from_prefix[] = "compatibility_layer::CompatibleFormatConverterImpl::ConvertFromCompatibleFormat";

// Both directions share this check. Any other id throws the unsupported-id error. A null product
// structure, or one not based on the firewall product id, throws a check failure at the calling
// direction's own line.
void CheckConversion(uint32_t settingsId, const cSerStruct* productSettings, int32_t productLine) {
  if (settingsId != firewall_settings_id) dremo_settings_compatibility::ThrowUnsupportedSettingsId(settingsId);
  if (productSettings == nullptr || !productSettings->IsBasedOn(firewall_product_id))
    throw qor::CheckFailedException(converter_file, productLine) << "Unexpected product settings type";
}

// The struct name and the JSON dump are built only when level 700 is on. A holder without a
// descriptor is traced with serId 0.
void TraceConverted(const dremo_settings_compatibility::LocatorTracerPair& pair, const char* prefix,
                    const qor::anydescrptr_holder_t& settings) {
  if (!qor::IsTraceLevelEnabled(pair.tracer.get(), call_level)) return;
  const uint32_t serId = settings.descriptor() != nullptr ? settings.get_anyptr().serId : 0;
  qor::trace_parts(pair.tracer.get(), call_level, "[", prefix, "] ", "struct = ",
                   meta::helpers::GetStructNameWithId(pair.locator.get(), serId), "; data = ",
                   dremo_settings_compatibility::SettingsToJsonForTrace(pair.locator.get(), settings));
}

}  // namespace

// The result is built in a local holder and moved into *settings last, so any failure before that
// point leaves *settings untouched. A null `settings` answers invalid_argument without throwing.
qor::result_t CompatibleFormatConverterImpl::ConvertToCompatibleFormat(uint32_t settingsId,
                                                                       const cSerStruct* productSettings,
                                                                       qor::anydescrptr_holder_t* settings) {
  try {
    if (settings == nullptr) return qor::results::invalid_argument;
    CheckConversion(settingsId, productSettings, to_product_type_line);
    FirewallConverter converter(pair_.locator.get());
    // A fresh object of the compatible firewall type is created through the locator and
    // overwritten with the converter's result. The product structure is read as the firewall
    // policy type that CheckConversion has just confirmed.
    qor::anydescrptr_holder_t converted = CreateSettingsObject(pair_.locator.get(), firewall_settings_id);
    *static_cast<orvo::FirewallSettingsManager::Settings*>(converted.object()) = FirewallConverter::ToCompatibleSettings(
        converter, static_cast<const cFirewallSettingsManagerPolicySettings&>(*productSettings));
    // Traced before it is handed over: a trace that runs out of memory fails the call with the
    // caller's structure as it was.
    TraceConverted(pair_, to_prefix, converted);
    *settings = std::move(converted);
    return qor::results::ok;
  } catch (const std::exception&) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), to_prefix, std::begin(expected_failures),
                                                   std::end(expected_failures));
  }
}

// The product structure is checked before `settings`, so when both are wrong, the product-type
// failure is the one reported.
qor::result_t CompatibleFormatConverterImpl::ConvertFromCompatibleFormat(uint32_t settingsId,
                                                                         const qor::anydescrptr_holder_t& settings,
                                                                         cSerStruct* productSettings) {
  try {
    CheckConversion(settingsId, productSettings, from_product_type_line);
    // The holder must be non-empty, carry a descriptor and hold the firewall id before its object
    // is cast to the compatible type.
    if (settings.empty() || settings.descriptor() == nullptr || settings.get_anyptr().serId != firewall_settings_id)
      throw qor::CheckFailedException(converter_file, from_settings_type_line);
    cFirewallSettingsManagerPolicySettings converted = FirewallConverter::ToProductSettings(
        *static_cast<const orvo::FirewallSettingsManager::Settings*>(settings.object()));
    // A product structure that would refuse the assignment is not touched at all.
    const qor::result_t checked = productSettings->AssignChecked(&converted, true, true);
    if (qor::failed(checked)) throw qor::CheckResultFailedException(converter_file, assignment_line, checked);
    // Tracing sits between the check and the write, so a trace that throws also leaves the product
    // structure unchanged.
    TraceConverted(pair_, from_prefix, settings);
    // The same call with the last argument false makes the assignment that the call above only
    // checked.
    const qor::result_t assigned = productSettings->AssignChecked(&converted, true, false);
    if (qor::failed(assigned)) throw qor::CheckResultFailedException(converter_file, assignment_line, assigned);
    return qor::results::ok;
  } catch (const std::exception&) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), from_prefix, std::begin(expected_failures),
                                                   std::end(expected_failures));
  }
}

}  // namespace compatibility_layer
