// Throwing and handling a failure: a framework exception (message, call stack with the
// module of every frame) mapped to its result code at an interface boundary by
// HandleCurrentException, against a plain std::runtime_error thrown and caught. The host's
// tracer has failure traces switched off, as a host without tracing does, so the pair
// compares throwing, stack capture and mapping, not the writing of trace records.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

constexpr qor::result_t failure = qor::make_result(0x8000004C);

// Kept out of line so that each throw unwinds a frame of its own, as a failing call does.
[[gnu::noinline]] void fail_framework() { throw qor::ResultCodeException(failure, __FILE__, __LINE__); }

[[gnu::noinline]] void fail_standard() { throw std::runtime_error("Expression failed"); }

void BM_Throw_FrameworkException_Handled(benchmark::State& state) {
  auto tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  tracer->enable_level(qor::failure_trace_level, false);
  auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  locator->provide(qor::ITracer::iid, tracer.get());
  for (auto _ : state) {
    qor::result_t answer = 0;
    try {
      fail_framework();
    } catch (...) {
      answer = qor::HandleCurrentException(locator.get(), "Benchmark:");
    }
    benchmark::DoNotOptimize(answer);
  }
  if (!tracer->records().empty()) state.SkipWithError("failure traces were written");
}
BENCHMARK(BM_Throw_FrameworkException_Handled);

void BM_Throw_StdRuntimeError_Caught(benchmark::State& state) {
  for (auto _ : state) {
    const char* what = nullptr;
    try {
      fail_standard();
    } catch (const std::exception& e) {
      what = e.what();
    }
    benchmark::DoNotOptimize(what);
  }
}
BENCHMARK(BM_Throw_StdRuntimeError_Caught);

}  // namespace
