/*
 * Writes the failure traces of marshalling at the failure level, each built as one message in a
 * trace stream. They cover an object that could not be marshalled, a handle that could not be
 * unmarshalled, and a serId with a caller's text.
 */
#include "marshal_context.h"

#include <cinttypes>
#include <cstdio>

#include "qor/trace/trace_stream.h"
#include "remoting_trace.h"
#include "trace_texts.h"

namespace qor::remoting {

namespace {

template <typename Write>
void Trace(ITracer* tracer, Write&& write) noexcept {
  TraceAt(tracer, texts::failure_level, write);
}

}  // namespace

void TraceMarshalObjectFailure(ITracer* tracer, const void* object, uint32_t iid) noexcept {
  // Room for "0x", two hex digits per pointer byte and the terminator: 19 bytes when pointers are
  // 8 bytes.
  char address[2 + 2 * sizeof(void*) + 1];
  std::snprintf(address, sizeof address, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
  Trace(tracer, [&](trace_stream_t& stream) {
    stream << texts::marshal_object << address << texts::marshal_object_iid << text::hex_id_t(iid) << texts::by_value;
  });
}

void TraceUnmarshalObjectFailure(ITracer* tracer, uint32_t iid, RemoteHandle handle) noexcept {
  Trace(tracer, [&](trace_stream_t& stream) {
    stream << texts::unmarshal_object << text::hex_id_t(iid) << texts::unmarshal_object_handle
           << FormatHandle(handle).text << texts::by_value;
  });
}

void TraceSerIdFailure(ITracer* tracer, const char* text, uint32_t serId) noexcept {
  Trace(tracer, [&](trace_stream_t& stream) { stream << text << text::hex_id_t(serId); });
}

}  // namespace qor::remoting
