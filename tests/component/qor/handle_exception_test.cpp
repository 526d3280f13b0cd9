/*
 * Tests how the framework's exception mappers turn the exception in flight into a result code and
 * a trace record. Each case throws through a helper that calls a mapper inside catch(...), so the
 * mapper sees a current exception. The same throw is then mapped by the tracer-based,
 * locator-based and expected-codes mappers, each with and without a tracer. Afterwards the
 * recording tracer's records are checked for count, level and text. Further tests cover nested
 * exceptions, memory running out while a description is built, calls made outside any handler, and
 * a locator that withholds the tracer.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "hostenv/win32_controls.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

using qor::make_result;
using qor::result_t;
using qorhost::RecordingTracer;
using qorhost::Ref;

constexpr result_t not_found = make_result(0x8000004C);
constexpr result_t expected_code = make_result(0xA07F0002);
constexpr result_t out_of_memory = make_result(0x80000041);

// Runs thrower and calls handler from inside the catch block, where the thrown exception is still
// current. A thrower that returns normally is reported as a test failure, and the helper answers
// 0.
template <typename Handler>
result_t handled(const std::function<void()>& thrower, Handler&& handler) {
  try {
    thrower();
  } catch (...) {
    return handler();
  }
  ADD_FAILURE() << "nothing was thrown";
  return 0;
}

// One row of the mapping table. trace_code is what TraceCurrentException and
// HandleCurrentException answer. expected_code is what HandleCurrentExceptionWithExpected answers
// when given expected_code as its only expected code. expected_level is the level of that mapper's
// record.
struct mapping_case {
  const char* name;
  std::function<void()> thrower;
  result_t trace_code;
  result_t expected_code;
  int32_t expected_level;
};

// The last two columns differ only where the expected-codes mapper answers differently. A success
// code thrown as a failure is traced under a separate code but passed back unchanged by that
// mapper. Interface and creation exceptions, and bad_cast, out_of_range and invalid_argument,
// collapse there into the code that runtime_error gets. length_error becomes out_of_memory there.
// Only the thrown code that is listed as expected is recorded at level 500; every other row stays
// at 300.
const mapping_case mapping_cases[] = {
    {"expected result", [] { throw qor::ResultCodeException(expected_code, "f", 1); }, expected_code, expected_code, 500},
    {"other result", [] { throw qor::ResultCodeException(not_found, "f", 1); }, not_found, not_found, 300},
    {"successful result", [] { throw qor::ResultCodeException(1, "f", 1); }, make_result(0x80000152), 1, 300},
    {"check result", [] { throw qor::CheckResultFailedException("f", 1, "x", not_found); }, not_found, not_found, 300},
    {"framework exception", [] { throw qor::RuntimeError(qor::string16_t(u"r")); }, make_result(0x80000151),
     make_result(0x80000151), 300},
    {"failed check", [] { throw qor::CheckFailedException("f", 1); }, make_result(0x80000151), make_result(0x80000151), 300},
    {"interface", [] { throw qor::GetInterfaceException("objclient", 103, 1, 0, not_found); }, not_found,
     make_result(0x80000151), 300},
    {"creation", [] { throw qor::CreateInstanceException(7, make_result(0x80000043), "factory", 355); },
     make_result(0x80000043), make_result(0x80000151), 300},
    {"plain framework", [] { throw qor::exception("m", "f", 1); }, make_result(0x80000151), make_result(0x80000151), 300},
    // Memory that ran out stays a lack of memory whichever framework exception carries it.
    {"interface without memory", [] { throw qor::GetInterfaceException("objclient", 103, 1, 0, out_of_memory); },
     out_of_memory, out_of_memory, 300},
    {"creation without memory", [] { throw qor::CreateInstanceException(7, out_of_memory, "factory", 355); },
     out_of_memory, out_of_memory, 300},
    {"framework exception without memory",
     [] { throw qor::RuntimeError(qor::string16_t(u"r")) << qor::result_holder_t{out_of_memory}; }, out_of_memory,
     out_of_memory, 300},
    {"bad_alloc", [] { throw std::bad_alloc(); }, make_result(0x80000041), make_result(0x80000041), 300},
    {"bad_cast", [] { throw std::bad_cast(); }, make_result(0x80000047), make_result(0x80000151), 300},
    {"length_error", [] { throw std::length_error("vector::append"); }, make_result(0x8000005C), make_result(0x80000041), 300},
    {"out_of_range", [] { throw std::out_of_range("r"); }, make_result(0x8000005E), make_result(0x80000151), 300},
    {"invalid_argument", [] { throw std::invalid_argument("a"); }, make_result(0x80000046), make_result(0x80000151), 300},
    {"runtime_error", [] { throw std::runtime_error("e"); }, make_result(0x80000151), make_result(0x80000151), 300},
    {"int", [] { throw 42; }, make_result(0x80000072), make_result(0x80000072), 300},
};

TEST(ExceptionMappers, MapEachExceptionTypeToItsCodeAndLevel) {
  for (const mapping_case& c : mapping_cases) {
    auto tracer = Ref<RecordingTracer>::make();
    // Given the tracer directly, the mapper writes the first record.
    EXPECT_EQ(handled(c.thrower, [&] { return qor::TraceCurrentException(tracer.get(), "p"); }), c.trace_code) << c.name;
    // A null tracer still yields the same code; it only suppresses the record.
    EXPECT_EQ(handled(c.thrower, [] { return qor::TraceCurrentException(nullptr, "p"); }), c.trace_code) << c.name;

    // The locator hands out the same tracer, so HandleCurrentException appends the second record
    // to the same log.
    auto locator = Ref<qorhost::ServiceLocator>::make();
    locator->provide(qor::ITracer::iid, tracer.get());
    EXPECT_EQ(handled(c.thrower, [&] { return qor::HandleCurrentException(locator.get(), "p"); }), c.trace_code) << c.name;
    EXPECT_EQ(handled(c.thrower, [] { return qor::HandleCurrentException(nullptr, "p"); }), c.trace_code) << c.name;

    EXPECT_EQ(handled(c.thrower, [&] { return qor::HandleCurrentExceptionWithExpected(tracer.get(), "p", {expected_code}); }),
              c.expected_code)
        << c.name;
    EXPECT_EQ(handled(c.thrower, [] { return qor::HandleCurrentExceptionWithExpected(nullptr, "p", {expected_code}); }),
              c.expected_code)
        << c.name;

    // Exactly three records: one from each call given a tracer or a locator that holds it. The
    // three calls given nullptr add none. Only the expected-codes mapper's record, the third, may
    // differ in level.
    const auto records = tracer->records();
    ASSERT_EQ(records.size(), 3u) << c.name;
    EXPECT_EQ(records[0].level, 300) << c.name;
    EXPECT_EQ(records[1].level, 300) << c.name;
    EXPECT_EQ(records[2].level, c.expected_level) << c.name;
  }
}

TEST(ExceptionMappers, WriteTheirTexts) {
  auto tracer = Ref<RecordingTracer>::make();
  // Clears the log before each throw and returns the last record's text, or "<nothing>" when the
  // mapper traced nothing.
  const auto text_of = [&](const std::function<void()>& thrower, const std::function<result_t()>& handler) {
    tracer->clear();
    handled(thrower, handler);
    return tracer->records().empty() ? std::string("<nothing>") : tracer->records().back().text;
  };
  // TraceCurrentException inserts a blank after its prefix. The expected-codes mapper adds none,
  // so it is handed the prefix with a trailing blank, and both yield "[Facade::Apply] ...".
  const auto trace = [&] { return qor::TraceCurrentException(tracer.get(), "[Facade::Apply]"); };
  const auto expected = [&] { return qor::HandleCurrentExceptionWithExpected(tracer.get(), "[Facade::Apply] ", {}); };

  EXPECT_EQ(text_of([] { throw qor::ResultCodeException(not_found, "settings_helper", 29); }, trace),
            "[Facade::Apply] 0x8000004c (Not found). At settings_helper(29) ");
  // For a standard exception the tracing mapper writes what() as it stands.
  EXPECT_EQ(text_of([] { throw std::length_error("vector::append"); }, trace), "[Facade::Apply] vector::append");
  EXPECT_EQ(text_of([] { throw 1; }, trace), "[Facade::Apply] unknown exception");
  // The expected-codes mapper writes fixed words for bad_alloc and length_error but passes
  // out_of_range's what() through.
  EXPECT_EQ(text_of([] { throw std::bad_alloc(); }, expected), "[Facade::Apply] bad alloc");
  EXPECT_EQ(text_of([] { throw std::length_error("construct"); }, expected), "[Facade::Apply] length error");
  EXPECT_EQ(text_of([] { throw std::out_of_range("qor::basic_string_t::append()"); }, expected),
            "[Facade::Apply] qor::basic_string_t::append()");
  // Text streamed into a check exception is followed by ". At file(line) ", with the trailing
  // blank.
  EXPECT_EQ(text_of([] { throw qor::CheckFailedException("enum_conversion", 62) << "Unsupported value"; }, expected),
            "[Facade::Apply] Unsupported value. At enum_conversion(62) ");
  // A GetInterfaceException text starts with source, line, "Can't get interface. Properties:" and
  // a newline. Only that start is compared, by an rfind anchored at position 0.
  const std::string what = text_of([] { throw qor::GetInterfaceException("objclient", 103, 2, 0, not_found); }, expected);
  EXPECT_EQ(what.rfind("[Facade::Apply] objclient(103): Can't get interface. Properties:\n", 0), 0u) << what;

  // Without a prefix nothing precedes the text, not even the blank.
  EXPECT_EQ(text_of([] { throw std::runtime_error("alone"); }, [&] { return qor::TraceCurrentException(tracer.get(), nullptr); }),
            "alone");
  EXPECT_EQ(text_of([] { throw std::runtime_error("alone"); },
                    [&] { return qor::HandleCurrentExceptionWithExpected(tracer.get(), nullptr, {}); }),
            "alone");
}

// An exception whose description memory cannot hold is traced as memory that ran out, by
// either mapper: a record of the method alone would let a reader take the next record's
// reason for this one's.
TEST(ExceptionMappers, TraceADescriptionThatMemoryCannotHoldAsMemory) {
  auto tracer = Ref<RecordingTracer>::make();
  // Made while there is memory: rethrown, it is not copied.
  const std::exception_ptr refusal =
      std::make_exception_ptr(qor::RuntimeError("converter", 100, qor::string16_t(u"unexpected scan action: 9")));
  // Rethrows the same stored object, so no copy of the exception needs memory during the test.
  const auto refused = [&] { std::rethrow_exception(refusal); };
  for (const auto& handler : std::initializer_list<std::function<result_t()>>{
           [&] { return qor::TraceCurrentException(tracer.get(), "[Facade::Apply]"); },
           [&] { return qor::HandleCurrentExceptionWithExpected(tracer.get(), "[Facade::Apply] ", {}); }}) {
    tracer->clear();
    // Allocation failure is switched on only around the mapping and off again before the asserts.
    // An ASSERT that fired first would return early and leave allocations failing for later code.
    hostenv::win32::heap_fail_from_allocation(1);
    handled(refused, handler);
    hostenv::win32::heap_fail_from_allocation(0);
    // Each mapper leaves exactly one record, with the fixed words "bad alloc" under its prefix,
    // instead of the converter's message.
    ASSERT_EQ(tracer->records().size(), 1u);
    EXPECT_EQ(tracer->records().back().text, "[Facade::Apply] bad alloc");
  }
}

TEST(ExceptionMappers, WalkNestedExceptionsOutermostFirst) {
  // Builds a three-level chain: bad_alloc nested in a RuntimeError, which is nested in a
  // ResultCodeException carrying not_found.
  const auto chain = [] {
    try {
      try {
        throw std::bad_alloc();
      } catch (...) {
        std::throw_with_nested(qor::RuntimeError("inner_file", 2, qor::string16_t(u"middle")));
      }
    } catch (...) {
      std::throw_with_nested(qor::ResultCodeException(not_found, qor::string16_t(u"outer")));
    }
  };
  auto tracer = Ref<RecordingTracer>::make();
  // The outermost code is answered, and the single record joins the texts from outermost to
  // innermost on one line.
  EXPECT_EQ(handled(chain, [&] { return qor::TraceCurrentException(tracer.get(), "p"); }), not_found);
  EXPECT_EQ(tracer->texts(300),
            std::vector<std::string>{"p outer: 0x8000004c (Not found). At (0) middle. At inner_file(2) std::bad_alloc"});
  EXPECT_EQ(handled(chain, [] { return qor::TraceCurrentException(nullptr, "p"); }), not_found);

  // The first code of the chain wins, whatever follows.
  const auto standard_outer = [] {
    try {
      throw qor::ResultCodeException(not_found, "f", 1);
    } catch (...) {
      std::throw_with_nested(std::out_of_range("outer"));
    }
  };
  tracer->clear();
  // An outermost out_of_range yields qor::results::out_of_range, not the inner not_found. With a
  // null prefix, "outer" runs straight into the nested text with no separator.
  EXPECT_EQ(handled(standard_outer, [&] { return qor::TraceCurrentException(tracer.get(), nullptr); }), qor::results::out_of_range);
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{"outer0x8000004c (Not found). At f(1) "});

  // Only the current exception counts for the expected-codes mapper.
  EXPECT_EQ(handled(chain, [] { return qor::HandleCurrentExceptionWithExpected(nullptr, nullptr, {}); }), not_found);
}

TEST(ExceptionMappers, AnswerNoCurrentExceptionOutsideAHandler) {
  auto tracer = Ref<RecordingTracer>::make();
  // Called outside any catch block, so nothing is current. The mapper still traces its prefix and
  // blank, and answers a code of its own.
  EXPECT_EQ(qor::TraceCurrentException(tracer.get(), "p"), make_result(0x80000150));
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{"p "});
  EXPECT_EQ(qor::HandleCurrentExceptionWithExpected(tracer.get(), "p", {}), make_result(0x80000150));
}

TEST(ExceptionMappers, TraceOnlyWhereTheTracerIsAvailable) {
  const auto thrower = [] { throw qor::ResultCodeException(expected_code, "f", 1); };
  auto tracer = Ref<RecordingTracer>::make();
  auto locator = Ref<qorhost::ServiceLocator>::make();
  // The first lookup of the tracer fails with access_denied and the second succeeds with null. In
  // both cases the thrown code is still answered, and the recording tracer, not yet registered, is
  // never asked to allocate.
  locator->fail(qor::ITracer::iid, qor::results::access_denied);
  EXPECT_EQ(handled(thrower, [&] { return qor::HandleCurrentException(locator.get(), "p"); }), expected_code);
  locator->succeed_with_null(qor::ITracer::iid);
  EXPECT_EQ(handled(thrower, [&] { return qor::HandleCurrentException(locator.get(), "p"); }), expected_code);
  EXPECT_EQ(tracer->allocate_calls(), 0u);

  // Level 300 refused: the expected failure still reaches its own level.
  tracer->enable_level(300, false);
  // With level 300 disabled, this call writes nothing. The only record is the expected-codes
  // mapper's level-500 one.
  EXPECT_EQ(handled(thrower, [&] { return qor::TraceCurrentException(tracer.get(), "p"); }), expected_code);
  EXPECT_EQ(handled(thrower, [&] { return qor::HandleCurrentExceptionWithExpected(tracer.get(), "p", {expected_code}); }),
            expected_code);
  ASSERT_EQ(tracer->records().size(), 1u);
  EXPECT_EQ(tracer->records()[0].level, 500);

  locator->provide(qor::ITracer::iid, tracer.get());
  EXPECT_EQ(handled(thrower, [&] { return qor::HandleCurrentException(locator.get(), "p"); }), expected_code);
  // Two references remain, the test's and the locator's. The reference HandleCurrentException
  // obtained through the locator has been released by the time it returns.
  EXPECT_EQ(tracer->references(), 2u);
}

}  // namespace
