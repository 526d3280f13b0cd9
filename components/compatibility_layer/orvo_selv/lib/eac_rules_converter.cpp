/*
 * Implements the rule converter object, turning a rule list into an XML blob and back through the
 * compatibility layer's converters. Each call traces the input size and converts into a local. It
 * then swaps the result into the caller's output only after the conversion completes, and traces
 * the output size. Any exception is turned into a result code by the tracing helper.
 */
#include "eac_rules_converter.h"

#include "converters/enterprise_application_control_settings_converter.h"
#include "qor/exception/handle_exception.h"
#include "qor/trace/trace_stream.h"

namespace compatibility_layer::orvo {

namespace {

constexpr int32_t call_level = 700;
constexpr char rules_to_blob_prefix[] =
    "EAC_RULES_CONVERTER\t[compatibility_layer::orvo::EacRulesConverter::ConvertRulesToBlob] ";
constexpr char blob_to_rules_prefix[] =
    "EAC_RULES_CONVERTER\t[compatibility_layer::orvo::EacRulesConverter::ConvertBlobToRules] ";

// One statement at 700: the prefix, the name and the count.
void TraceCount(qor::ITracer* tracer, const char* prefix, const char* name, uint32_t count) {
  qor::trace_record_t record;
  // open fails when the tracer takes nothing at this level, and then nothing is formatted.
  if (!record.open(tracer, call_level)) return;
  qor::trace_stream_t stream(record);
  stream << prefix << name << count;
  stream.submit();
}

}  // namespace

qor::result_t EacRulesConverter::ConvertRulesToBlob(const EacRules& rules, qor::blob_t* blob) {
  if (blob == nullptr) return qor::results::invalid_argument;
  try {
    TraceCount(pair_.tracer.get(), rules_to_blob_prefix, " rules.size = ", rules.size());
    qor::blob_t converted = dremo_settings_compatibility::orvo::ConvertEacRulesToXml(pair_.tracer, rules);
    // Reached only once the conversion has returned, so a throwing conversion leaves the caller's
    // blob as it was.
    blob->clear();
    blob->swap(converted);
    TraceCount(pair_.tracer.get(), rules_to_blob_prefix, " blob.size = ", blob->size());
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(pair_.tracer.get(), rules_to_blob_prefix);
  }
}

qor::result_t EacRulesConverter::ConvertBlobToRules(const qor::blob_t& blob, EacRules* rules) {
  if (rules == nullptr) return qor::results::invalid_argument;
  try {
    TraceCount(pair_.tracer.get(), blob_to_rules_prefix, " blob.size = ", blob.size());
    EacRules converted = dremo_settings_compatibility::orvo::ConvertXmlToEacRules(pair_.tracer, blob);
    rules->swap(converted);
    TraceCount(pair_.tracer.get(), blob_to_rules_prefix, " rules.size = ", rules->size());
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(pair_.tracer.get(), blob_to_rules_prefix);
  }
}

}  // namespace compatibility_layer::orvo
