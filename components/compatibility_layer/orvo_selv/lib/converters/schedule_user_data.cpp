/*
 * Turns a task schedule's ScheduleUserData into JSON text and back, for two containers: the blob
 * pair in details and the cVector pair. Both writers go through WriteText, which serializes the
 * data and traces the text with the caller's prefix. Both readers go through ReadText, which
 * traces the incoming text, parses it and falls back to the default data on any failure other than
 * lack of memory. The prefixes only label trace records, so each public function passes its own.
 */
#include "schedule_user_data.h"

#include <cstring>
#include <exception>
#include <new>

#include "components/compatibility_layer/tollen/results.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"
#include "qor/objptr.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility {

namespace {

constexpr int32_t data_trace_level = 700;

constexpr const char blob_writer[] = "[dremo_settings_compatibility::details::ScheduleUserDataToBlob] ";
constexpr const char blob_reader[] = "[dremo_settings_compatibility::details::ScheduleUserDataFromBlob] ";
constexpr const char vector_writer[] =
    "[dremo_settings_compatibility::`anonymous-namespace'::ScheduleUserDataToVector] ";
constexpr const char vector_reader[] =
    "[dremo_settings_compatibility::`anonymous-namespace'::ScheduleUserDataFromVector] ";

constexpr const char written_text[] = "Convert to blob, userData = ";
constexpr const char read_text[] = "Convert from blob, userData = ";
// Traced in place of the text when the input has no bytes, so an empty record still shows up in
// the trace.
constexpr const char no_bytes_text[] = "(empty)";
constexpr const char read_value_text[] = "ScheduleUserData = {useAutorandomization = ";

// One record at level 700 made of the given pieces; nothing without a tracer.
template <typename... Pieces>
void TraceData(qor::IServiceLocator* locator, const Pieces&... pieces) noexcept {
  qor::objptr_t<qor::ITracer> tracer;
  // A null locator or a failed tracer lookup returns before anything is traced.
  if (locator == nullptr || qor::failed(qor::TryGetInterface(locator, tracer))) return;
  qor::trace_parts(tracer.get(), data_trace_level, pieces...);
}

qor::string8_t WriteText(qor::IServiceLocator* locator, const Task::ScheduleUserData& data, const char* writer) {
  // The text is traced before it is returned, so the trace shows exactly the bytes that get
  // stored.
  qor::string8_t text = meta::helpers::ToJson(locator, &data);
  TraceData(locator, writer, written_text, text);
  return text;
}

// The bytes as text, parsed; every failure but lack of memory is traced without prefix and
// gives the defaults. `onRead` sees what was read.
template <typename OnRead>
Task::ScheduleUserData ReadText(qor::IServiceLocator* locator, const uint8_t* bytes, uint32_t count,
                                const char* reader, OnRead onRead) {
  Task::ScheduleUserData data;
  try {
    // The string is built from pointer and count, so no terminating zero is needed and zero bytes
    // give an empty text.
    const qor::string8_t text(reinterpret_cast<const char*>(bytes), count);
    if (text.empty())
      TraceData(locator, reader, read_text, no_bytes_text);
    else
      TraceData(locator, reader, read_text, text);
    // Parses into data, which starts as the defaults; any exception from the parse lands in the
    // catch below.
    meta::helpers::FromJson(locator, text, schema::ser_id_v<Task::ScheduleUserData>, &data);
    // The callback runs only after a parse that did not throw.
    onRead(data);
  } catch (const std::exception&) {
    // Lack of memory is rethrown as std::bad_alloc so callers still see it. Every other exception
    // goes to the handler, and the defaults are returned, dropping anything partly parsed into
    // data.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, nullptr);
    return {};
  }
  return data;
}

}  // namespace

qor::blob_t details::ScheduleUserDataToBlob(qor::IServiceLocator* locator, const Task::ScheduleUserData& data) {
  const qor::string8_t text = WriteText(locator, data, blob_writer);
  // The text's bytes are copied as they are, with no terminating zero; an empty text gives an
  // empty blob.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  qor::blob_t blob;
  blob.append(bytes, bytes + text.size());
  return blob;
}

Task::ScheduleUserData details::ScheduleUserDataFromBlob(qor::IServiceLocator* locator, const qor::blob_t& bytes) {
  // The blob reader traces nothing beyond the raw text, so its callback is empty.
  return ReadText(locator, bytes.data(), bytes.size(), blob_reader, [](const Task::ScheduleUserData&) {});
}

cVector<uint8_t> ScheduleUserDataToVector(qor::IServiceLocator* locator, const Task::ScheduleUserData& data) {
  const qor::string8_t text = WriteText(locator, data, vector_writer);
  cVector<uint8_t> bytes;
  // ThrowIfFailed turns a failed resize into an exception, so the copy below always has room for
  // text.size() bytes.
  tq::ThrowIfFailed(bytes.resize(text.size()));
  // The copy is skipped for empty text, so memcpy is never handed the storage pointer of an empty
  // vector.
  if (!text.empty()) std::memcpy(bytes.begin(), text.data(), text.size());
  return bytes;
}

Task::ScheduleUserData ScheduleUserDataFromVector(qor::IServiceLocator* locator, const cVector<uint8_t>& bytes) {
  return ReadText(locator, bytes.begin(), bytes.count(), vector_reader, [locator](const Task::ScheduleUserData& data) {
    // After a successful parse the vector reader adds one record with the flag as 0 or 1 and a
    // closing brace, for example "ScheduleUserData = {useAutorandomization = 1}".
    TraceData(locator, vector_reader, read_value_text, static_cast<uint32_t>(data.useAutorandomization ? 1 : 0), '}');
  });
}

}  // namespace dremo_settings_compatibility
