#include "qor/trace/trace_scope.h"

#include "qor/trace/trace_stream.h"

namespace qor {

trace_scope_t::~trace_scope_t() { trace(" end"); }

void trace_scope_t::start(objptr_t<ITracer> tracer, string16_view_t name) {
  tracer_ = std::move(tracer);
  if (name_)
    name_->assign(name);
  else
    name_.emplace(name);
  trace(" begin");
}

void trace_scope_t::trace(const char* suffix) const noexcept {
  if (!name_ || !tracer_) return;
  try {
    trace_record_t record;
    if (!record.open(tracer_.get(), level_)) return;
    trace_stream_t stream(record);
    stream << *name_ << suffix;
    stream.submit();
  } catch (...) {
    // A trace of the scope must never disturb the method it wraps.
  }
}

}  // namespace qor
