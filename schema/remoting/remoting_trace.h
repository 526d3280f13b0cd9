#pragma once

#include <cstdint>

#include "qor/interfaces/tracer.h"
#include "qor/result_text.h"
#include "qor/trace/trace_stream.h"
#include "wire_format.h"

// Writing the remoting traces: one record per call, nothing thrown, a lost trace changing
// nothing of the call's result.
namespace qor::remoting {

template <typename Write>
void TraceAt(ITracer* tracer, int32_t level, Write&& write) noexcept {
  try {
    trace_record_t record;
    if (!record.open(tracer, level)) return;
    trace_stream_t stream(record);
    write(stream);
    stream.submit();
  } catch (...) {
  }
}

// "0x" and eight hexadecimal digits, then " (" and the result code's text and ")".
inline detail::result_text_t ErrorText(result_t code) noexcept { return {code, GetResultText}; }

// ". methodId = " id ", interface = " iid ", staticAttr = " attributes, and ", handle = "
// handle when one is given.
struct CallText {
  const MethodDescriptor* method;
  const RemoteHandle* handle;
};
trace_stream_t& operator<<(trace_stream_t& stream, const CallText& call);

}  // namespace qor::remoting
