/*
 * Writes a structure as JSON by chaining an in-memory IO over the output string, a JSON writer
 * from the host's document storage and the host's structure serializer, then completing the
 * writer. WriteJson is the one core path. The public functions differ only in how they treat its
 * exceptions: ToJsonOrThrow lets them pass, ToJson traces them and returns the partial text, the
 * ScheduleUserData overload returns all or nothing and rethrows lack of memory, and ToJsonForTrace
 * masks secrets first. The record-typed overloads find a descriptor by a fixed serId and forward
 * to a view-based form through a function pointer.
 */
#include "qor_struct_to_json.h"

#include <exception>
#include <new>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/tracer.h"
#include "qor/meta/anyptr_helpers.h"
#include "qor/objclient.h"
#include "qor/objptr.h"
#include "qor/trace/trace_stream.h"
#include "secret_masking.h"
#include "string_io.h"

namespace meta::helpers {

namespace {

constexpr const char source_file[] = "qor_struct_to_json";
// Step tags for the exceptions. The storage look-up and the writer creation share
// `line_create_writer`, so a failure of either reports the same step.
constexpr int32_t line_create_io = 97;
constexpr int32_t line_create_writer = 100;
constexpr int32_t line_write = 103;
constexpr int32_t line_complete = 104;

constexpr const char function_name[] = "meta::helpers::ToJson";
// The mapper adds a blank of its own after the prefix's.
constexpr const char failure_prefix[] = "meta::helpers::ToJson: ";
// TraceProblem joins these pieces into its note, for example "meta::helpers::ToJson: problem
// serialization for iid:" followed by the serId in hex.
constexpr const char problem_serialization[] = ": problem serialization for ";
constexpr const char problem_meta[] = ": problem meta for ";
constexpr int32_t problem_level = 500;

// Fixed serIds of the three record types. They let the typed overloads find a descriptor without a
// holder.
constexpr uint32_t settings_info_id = 0xe89d6c5b;
constexpr uint32_t task_info_id = 0x26a8617b;
constexpr uint32_t schedule_user_data_id = 0x082a4191;

// Turns a failed result into an exception tagged with the step, so WriteJson stops at its first
// failure.
void Check(qor::result_t result, int32_t line) {
  if (qor::failed(result)) throw qor::CheckResultFailedException(source_file, line, result);
}

// A host service the step at `line` needs; a look-up that succeeds with nothing fails there.
template <typename I>
qor::objptr_t<I> Service(qor::IServiceLocator* locator, int32_t line) {
  auto service = qor::GetInterface<I>(locator);
  if (!service) throw qor::GetInterfaceException(source_file, line, I::iid, 0, qor::results::no_interface);
  return service;
}

// Traces the exception being handled at 300, then the level-500 note naming the structure.
// The tracer is looked up without throwing: a host without one gets no note.
void TraceProblem(qor::IServiceLocator* locator, const char* problem, uint32_t serId) noexcept {
  // Every caller invokes this from a catch block, so there is a current exception for
  // HandleCurrentException to report.
  qor::HandleCurrentException(locator, failure_prefix);
  // With no locator the exception is still reported, but there is no tracer to look up for the
  // note.
  if (locator == nullptr) return;
  qor::objptr_t<qor::ITracer> tracer;
  if (qor::failed(qor::TryGetInterface(locator, tracer)) || !tracer) return;
  qor::trace_record_t record;
  // When the tracer does not open a record at level 500, the note is dropped silently.
  if (!record.open(tracer.get(), problem_level)) return;
  qor::trace_stream_t stream(record);
  stream << function_name << problem << "iid:" << qor::text::hex_id_t(serId);
  stream.submit();
}

// Writes into `out` what the host's services make of the structure; throws at the first
// failure, leaving `out` as far as it was written.
void WriteJson(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
               const qor::json_writer_options_t& options, qor::string8_t& out) {
  const auto storage = Service<qor::IDocumentStorage>(locator, line_create_writer);
  qor::objptr_t<qor::IIO> io;
  // The IO writes straight into `out`, so text written before a later failure stays there. It is
  // created only after the storage look-up has succeeded.
  Check(qor::detail::string_io_t::Create(out, io.put()), line_create_io);
  qor::objptr_t<qor::IDocumentWriter> writer;
  // NullAsNotFound gets both the result and `writer`, so this single check also covers the writer
  // being null.
  Check(qor::NullAsNotFound(storage->CreateJsonWriter(io.get(), &options, writer.put()), writer), line_create_writer);
  const auto serializer = Service<qor::IStructSerializer>(locator, line_write);
  Check(serializer->Write(&structure, writer.get(), qor::IStructSerializer::strict, 0), line_write);
  // Even when completion fails, `out` keeps whatever the writer had already put into it.
  Check(writer->Complete(), line_complete);
}

// WriteJson with its failure traced; false after a failure.
bool WriteJsonTraced(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                     const qor::json_writer_options_t& options, qor::string8_t& out) {
  try {
    WriteJson(locator, structure, options, out);
    return true;
  } catch (const std::exception&) {
    // With no descriptor there is no serId to report, so the note shows 0.
    TraceProblem(locator, problem_serialization, structure.descriptor ? structure.descriptor->serId : 0);
    return false;
  }
}

// Stored data: the whole text or none. A structure that cannot be written gives none, traced;
// lack of memory leaves as std::bad_alloc, so that nothing is stored without its data.
qor::string8_t ToJsonWhole(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                           const qor::json_writer_options_t& options) {
  qor::string8_t out;
  try {
    WriteJson(locator, structure, options, out);
    return out;
  } catch (const std::exception&) {
    // Checked before tracing, so running out of memory is not traced as a serialization problem
    // but is passed to the caller as std::bad_alloc.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    TraceProblem(locator, problem_serialization, structure.descriptor ? structure.descriptor->serId : 0);
    // This returns an empty string rather than `out`, so a partly written text never comes back
    // from here.
    return {};
  }
}

using ViewDump = qor::string8_t (*)(qor::IServiceLocator*, const qor::struct_view_t&, const qor::json_writer_options_t&);

// A failed descriptor look-up is traced as a meta problem and answered with an empty text. Unlike
// the ScheduleUserData overload, lack of memory is not rethrown here.
qor::string8_t ToJsonByFixedId(qor::IServiceLocator* locator, const void* record, uint32_t serId,
                               const qor::json_writer_options_t& options, ViewDump dump) {
  const qor::StructDescriptor* descriptor = nullptr;
  try {
    descriptor = qor::anyptr_helpers::FindStructDescriptor(locator, serId);
  } catch (const std::exception&) {
    TraceProblem(locator, problem_meta, serId);
    return {};
  }
  // The const_cast only satisfies struct_view_t. Both dumps passed in write from the record, and
  // ToJsonForTrace masks a copy of it, never the record itself.
  return dump(locator, qor::struct_view_t{const_cast<void*>(record), descriptor, nullptr}, options);
}

}  // namespace

qor::string8_t ToJson(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                      const qor::json_writer_options_t& options) {
  qor::string8_t out;
  // The success flag is dropped. After a failure, `out` holds the text written up to that point.
  WriteJsonTraced(locator, structure, options, out);
  return out;
}

qor::string8_t ToJsonOrThrow(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                             const qor::json_writer_options_t& options) {
  qor::string8_t out;
  WriteJson(locator, structure, options, out);
  return out;
}

qor::string8_t ToJson(qor::IServiceLocator* locator, const dremo_settings_compatibility::SettingsInfo* info,
                      const qor::json_writer_options_t& options) {
  // `&ToJson` resolves to the view-based overload, because only that signature matches ViewDump.
  return ToJsonByFixedId(locator, info, settings_info_id, options, &ToJson);
}

qor::string8_t ToJson(qor::IServiceLocator* locator, const dremo_settings_compatibility::TaskInfo* info,
                      const qor::json_writer_options_t& options) {
  return ToJsonByFixedId(locator, info, task_info_id, options, &ToJson);
}

qor::string8_t ToJson(qor::IServiceLocator* locator, const dremo_settings_compatibility::Task::ScheduleUserData* data,
                      const qor::json_writer_options_t& options) {
  const qor::StructDescriptor* descriptor = nullptr;
  try {
    descriptor = qor::anyptr_helpers::FindStructDescriptor(locator, schedule_user_data_id);
  } catch (const std::exception&) {
    // Checked first, so running out of memory while finding the descriptor leaves as
    // std::bad_alloc instead of an empty text.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    TraceProblem(locator, problem_meta, schedule_user_data_id);
    return {};
  }
  // ToJsonWhole gives all or nothing, so a partly written text of the user data is never returned.
  return ToJsonWhole(locator, qor::struct_view_t{const_cast<void*>(static_cast<const void*>(data)), descriptor, nullptr},
                     options);
}

qor::string8_t ToJsonForTrace(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                              const qor::json_writer_options_t& options) {
  try {
    // `masked` must outlive the ToJson call, because its view may point at the copy that it owns.
    const masked_view_t masked(structure, sensitive_fields_t::of_schema());
    // Mostly the copy made by masked_view_t can throw into this catch, since ToJson itself traces
    // its own failures.
    return ToJson(locator, masked.view(), options);
  } catch (const std::exception&) {
    TraceProblem(locator, problem_serialization, structure.descriptor ? structure.descriptor->serId : 0);
    return {};
  }
}

qor::string8_t ToJsonForTrace(qor::IServiceLocator* locator, const dremo_settings_compatibility::SettingsInfo* info,
                              const qor::json_writer_options_t& options) {
  // `&ToJsonForTrace` resolves to the view-based overload, the only one that matches ViewDump.
  return ToJsonByFixedId(locator, info, settings_info_id, options, &ToJsonForTrace);
}

qor::string8_t ToJsonForTrace(qor::IServiceLocator* locator, const dremo_settings_compatibility::TaskInfo* info,
                              const qor::json_writer_options_t& options) {
  return ToJsonByFixedId(locator, info, task_info_id, options, &ToJsonForTrace);
}

}  // namespace meta::helpers
