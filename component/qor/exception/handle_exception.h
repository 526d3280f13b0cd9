#pragma once

// The catch-all mappers that turn the exception being handled into a result code at an
// interface boundary, tracing it. Call them only inside a catch handler; they never throw.
#include <initializer_list>

#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/result.h"

namespace qor {

// Level of the failure traces, and of failures that the method expects.
inline constexpr int32_t failure_trace_level = 300;
inline constexpr int32_t expected_failure_trace_level = 500;

// The prefix under which a failed object construction is traced. It keeps its own blank, so
// the record shows two before the description.
inline constexpr char construction_failure_prefix[] = "Exception during object construction: ";

// One record at level 300: the prefix and a blank, then the description of the current
// exception and of each exception nested in it. Answers the first non-zero code of that
// chain (only the outermost is mapped when nothing is traced), 0x80000150 without a current
// exception. A framework exception that carries 0x80000041 answers it, whatever its kind.
result_t TraceCurrentException(ITracer* tracer, const char* prefix) noexcept;

// TraceCurrentException with the locator's tracer; no locator or no tracer traces nothing.
result_t HandleCurrentException(IServiceLocator* locator, const char* prefix) noexcept;

// True when the exception being handled is a lack of memory: std::bad_alloc, or a framework
// exception whose step answered 0x80000041. A step that turns its own failures into a
// default throws std::bad_alloc for these instead, so that no default passes for data.
bool HandlingLackOfMemory() noexcept;

// Maps the current exception alone: a result-code exception answers its code unchanged and
// is traced at 500 when the code is one of [first, last), else at 300; allocation and length
// failures, and framework exceptions that carry 0x80000041, answer 0x80000041, other
// exceptions 0x80000151, anything else 0x80000072.
result_t HandleCurrentExceptionWithExpected(ITracer* tracer, const char* prefix, const result_t* first,
                                            const result_t* last) noexcept;
inline result_t HandleCurrentExceptionWithExpected(ITracer* tracer, const char* prefix,
                                                   std::initializer_list<result_t> expected) noexcept {
  return HandleCurrentExceptionWithExpected(tracer, prefix, expected.begin(), expected.end());
}

}  // namespace qor
