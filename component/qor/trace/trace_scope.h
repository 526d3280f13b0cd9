#pragma once

#include <optional>

#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/string.h"

namespace qor {

// Traces "<name> begin" when started and "<name> end" when it goes out of scope, both at
// its level: 700 around an interface method, deeper levels around inner steps.
class trace_scope_t {
 public:
  static constexpr int32_t method_level = 700;

  explicit trace_scope_t(int32_t level = method_level) noexcept : level_(level) {}
  trace_scope_t(const trace_scope_t&) = delete;
  trace_scope_t& operator=(const trace_scope_t&) = delete;
  // Traces the end when started; never throws.
  ~trace_scope_t();

  // Keeps the tracer (dropping any earlier one) and the name, then traces the begin.
  // Tracing failures are swallowed; only storing the name can throw.
  void start(objptr_t<ITracer> tracer, string16_view_t name);

 private:
  void trace(const char* suffix) const noexcept;

  int32_t level_;
  std::optional<string16_t> name_;
  objptr_t<ITracer> tracer_;
};

}  // namespace qor
