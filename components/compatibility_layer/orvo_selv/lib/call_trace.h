#pragma once

// The begin and end lines that the host-facing objects trace around each operation.
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/text/string_writer.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_scope.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {

using CallLine = qor::text::string_writer_t<qor::string16_t>;

inline CallLine& operator<<(CallLine& writer, const qor::string8_t& text) { return writer << text.c_str(); }

// The call's begin and end at 700: the prefix, then what `arguments` writes. The line is
// built only when the tracer takes the level.
template <typename Arguments>
void StartCall(qor::trace_scope_t& scope, qor::ITracer* tracer, const char* prefix, Arguments&& arguments) {
  if (!qor::IsTraceLevelEnabled(tracer, qor::trace_scope_t::method_level)) return;
  qor::string16_t line;
  CallLine writer(line);
  writer << prefix;
  arguments(writer);
  scope.start(qor::objptr_t<qor::ITracer>(tracer), line);
}

}  // namespace dremo_settings_compatibility
