#pragma once

#include <cstdint>

#include "qor/interfaces/tracer.h"
#include "qor/trace/trace_stream.h"

namespace qor {

// One record of the parts written in order; nothing is built when the tracer does not take
// the level.
template <typename... Parts>
void TraceLine(ITracer* tracer, int32_t level, const Parts&... parts) {
  trace_record_t record;
  if (!record.open(tracer, level)) return;
  trace_stream_t stream(record);
  (stream << ... << parts);
  stream.submit();
}

}  // namespace qor
