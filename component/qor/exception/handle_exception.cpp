/*
 * Turns the exception being handled into a result code at an interface boundary and traces its
 * description. TraceCurrentException opens one record and walks the chain from the current
 * exception through each nested one; map_exception writes each description and picks each code.
 * HandleCurrentException first finds the tracer through a service locator.
 * HandleCurrentExceptionWithExpected maps only the outermost exception and writes it as a record
 * of its own through trace_one. All of them read the exception in flight, so they must run inside
 * a catch handler.
 */
#include "qor/exception/handle_exception.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>

#include "qor/exception/exception.h"
#include "qor/objptr.h"
#include "qor/trace/trace_stream.h"

namespace qor {

namespace {

// Answered when there is no exception in flight, in place of the 0 that the loop leaves.
constexpr result_t no_current_exception = make_result(0x80000150);

// Exceptions thrown through std::throw_with_nested derive from std::nested_exception. Any other
// type, or one that captured nothing, yields null and so ends the chain.
std::exception_ptr nested_in(const std::exception& e) noexcept {
  const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
  return nested ? nested->nested_ptr() : nullptr;
}

// A result-code exception that carries a success code still stands for a thrown exception. It
// answers results::exception_with_success rather than passing the success through.
result_t failure_or_flagged(result_t code) noexcept { return failed(code) ? code : results::exception_with_success; }

// A framework exception that has no code of its own still tells when the step it reports ran
// out of memory; answering 0x80000151 then would blame the caller's input for the host's lack.
result_t without_code_unless_memory(const exception& e) noexcept {
  return e.result() == results::out_of_memory ? results::out_of_memory : results::exception_without_result;
}

// Writes one exception into the stream (when there is one) and answers its code; `nested`
// receives the exception nested in it.
result_t map_exception(const std::exception_ptr& current, trace_stream_t* stream, std::exception_ptr& nested) noexcept {
  const auto write = [stream](const auto& text) {
    if (stream) *stream << text;
  };
  // Rethrowing recovers the dynamic type. The first matching handler wins, so the specific types
  // must stay above the broader ones, with std::exception next to last.
  try {
    std::rethrow_exception(current);
  } catch (const ResultCodeException& e) {
    write(e);
    nested = nested_in(e);
    return failure_or_flagged(e.result());
  } catch (const Exception& e) {
    write(e);
    nested = nested_in(e);
    return without_code_unless_memory(e);
  } catch (const exception& e) {
    write(e.what() ? e.what() : "(null)");
    nested = nested_in(e);
    return failure_or_flagged(e.result());
  } catch (const std::bad_alloc& e) {
    write(e.what());
    nested = nested_in(e);
    return results::out_of_memory;
  } catch (const std::bad_cast& e) {
    write(e.what());
    nested = nested_in(e);
    return results::bad_cast;
  } catch (const std::length_error& e) {
    write(e.what());
    nested = nested_in(e);
    return results::invalid_size;
  } catch (const std::out_of_range& e) {
    write(e.what());
    nested = nested_in(e);
    return results::out_of_range;
  } catch (const std::invalid_argument& e) {
    write(e.what());
    nested = nested_in(e);
    return results::invalid_argument;
  } catch (const std::exception& e) {
    write(e.what());
    nested = nested_in(e);
    return results::exception_without_result;
  } catch (...) {
    // Nothing is known of an unknown type, so `nested` keeps the null it started with and the
    // chain ends here.
    write("unknown exception");
    return results::unknown_exception;
  }
}

// One record of its own at `level`: the prefix (nothing for null), then the text.
template <typename Text>
void trace_one(ITracer* tracer, int32_t level, const char* prefix, const Text& text) noexcept {
  try {
    trace_record_t record;
    if (!record.open(tracer, level)) return;
    trace_stream_t stream(record);
    stream << (prefix ? prefix : "") << text;
    stream.submit();
  } catch (...) {
    // The trace is lost; the code is answered all the same.
  }
}

}  // namespace

result_t TraceCurrentException(ITracer* tracer, const char* prefix) noexcept {
  std::exception_ptr current = std::current_exception();
  trace_record_t record;
  std::optional<trace_stream_t> stream;
  if (record.open(tracer, failure_trace_level)) stream.emplace(record);
  if (stream && prefix) *stream << prefix << " ";

  result_t kept = 0;
  while (current) {
    std::exception_ptr nested;
    const result_t code = map_exception(current, stream ? &*stream : nullptr, nested);
    // Only the first non-zero code is kept, so the outermost exception decides the answer. A
    // std::runtime_error wrapping a std::bad_alloc writes both texts but answers
    // results::exception_without_result.
    if (kept == 0) kept = code;
    // Without a stream the nested codes could never replace the kept one, so the walk stops after
    // the outermost exception.
    if (!stream) break;
    current = nested;
  }
  if (stream) stream->submit();
  return kept != 0 ? kept : no_current_exception;
}

result_t HandleCurrentException(IServiceLocator* locator, const char* prefix) noexcept {
  objptr_t<ITracer> tracer;
  // A missing locator or a failed look-up passes a null tracer and no prefix on to
  // TraceCurrentException.
  if (locator == nullptr || failed(locator->GetInterface(ITracer::iid, 0, tracer.put_void()))) {
    tracer.reset();
    prefix = nullptr;
  }
  return TraceCurrentException(tracer.get(), prefix);
}

result_t HandleCurrentExceptionWithExpected(ITracer* tracer, const char* prefix, const result_t* first,
                                            const result_t* last) noexcept {
  const std::exception_ptr current = std::current_exception();
  // Checked first, because std::rethrow_exception of a null pointer is undefined.
  if (!current) return no_current_exception;
  try {
    std::rethrow_exception(current);
  } catch (const ResultCodeException& e) {
    const result_t code = e.result();
    // With expected {A, B}, a thrown B is traced at 500 and C at 300. The code is answered
    // unchanged either way, even a success code, unlike in map_exception.
    const bool expected = std::find(first, last, code) != last;
    trace_one(tracer, expected ? expected_failure_trace_level : failure_trace_level, prefix, e);
    return code;
  } catch (const Exception& e) {
    trace_one(tracer, failure_trace_level, prefix, e);
    return without_code_unless_memory(e);
  } catch (const exception& e) {
    trace_one(tracer, failure_trace_level, prefix, e.what());
    return without_code_unless_memory(e);
  } catch (const std::bad_alloc&) {
    trace_one(tracer, failure_trace_level, prefix, "bad alloc");
    return results::out_of_memory;
  } catch (const std::length_error&) {
    // Here std::length_error is reported as a lack of memory, whereas map_exception answers
    // results::invalid_size for it.
    trace_one(tracer, failure_trace_level, prefix, "length error");
    return results::out_of_memory;
  } catch (const std::exception& e) {
    trace_one(tracer, failure_trace_level, prefix, e.what());
    return results::exception_without_result;
  } catch (...) {
    trace_one(tracer, failure_trace_level, prefix, "unknown exception");
    return results::unknown_exception;
  }
}

bool HandlingLackOfMemory() noexcept {
  try {
    // Rethrows the exception in flight to inspect its type. Outside a catch handler this calls
    // std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const exception& failure) {
    return failure.result() == results::out_of_memory;
  } catch (...) {
    return false;
  }
}

}  // namespace qor
