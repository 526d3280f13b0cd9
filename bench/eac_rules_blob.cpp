// Compressing and decompressing rules XML of 10, 1,000 and 20,000 rules against one-shot
// ZSTD_compress and ZSTD_decompress into standard buffers.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "appcontrol/helpers/eac_helpers.h"
#include "eac_rules_sample.h"
#include "qorhost/tracer.h"

namespace {

using namespace appcontrol::common_helpers;

// Copies the text's bytes into a blob, the input type the framework compression calls take.
qor::blob_t Blob(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

// The tracer the operations require, with their level switched off as in production.
qor::objptr_t<qor::ITracer> QuietTracer() {
  // Built once per process and shared by every benchmark, with level 700 switched off before first
  // use.
  static const qorhost::Ref<qorhost::RecordingTracer> tracer = [] {
    auto made = qorhost::Ref<qorhost::RecordingTracer>::make();
    made->enable_level(700, false);
    return made;
  }();
  return qor::objptr_t<qor::ITracer>(tracer.get());
}

// The sample is written and copied before timing, so only compression is timed.
void Compress(benchmark::State& state) {
  const qor::blob_t xml = Blob(eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0))));
  const qor::objptr_t<qor::ITracer> tracer = QuietTracer();
  for (auto _ : state) {
    const qor::blob_t compressed = CompressEacRulesWithCategories(tracer, xml);
    benchmark::DoNotOptimize(compressed.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// Baseline using ZSTD_compress at level 0, zstd's default, into a buffer of ZSTD_compressBound
// bytes.
void RawZstdCompress(benchmark::State& state) {
  const std::string xml = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    // Allocated in every iteration so that the baseline, like Compress, pays for its output
    // buffer.
    std::vector<char> compressed(ZSTD_compressBound(xml.size()));
    compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), xml.data(), xml.size(), 0));
    benchmark::DoNotOptimize(compressed.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void Decompress(benchmark::State& state) {
  const qor::objptr_t<qor::ITracer> tracer = QuietTracer();
  const qor::blob_t xml = Blob(eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0))));
  // Compressed once and untimed, so each iteration decompresses the same input.
  const qor::blob_t compressed = CompressEacRulesWithCategories(tracer, xml);
  for (auto _ : state) {
    const qor::blob_t back = DecompressEacRulesWithCategories(tracer, compressed);
    benchmark::DoNotOptimize(back.data());
  }
  // All four benchmarks count the uncompressed size, so compression and decompression rates
  // compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void RawZstdDecompress(benchmark::State& state) {
  const std::string xml = eac_bench::SampleDocument(static_cast<uint32_t>(state.range(0)));
  std::vector<char> compressed(ZSTD_compressBound(xml.size()));
  compressed.resize(ZSTD_compress(compressed.data(), compressed.size(), xml.data(), xml.size(), 0));
  for (auto _ : state) {
    // ZSTD_compress records the content size in the frame header, so this gives the exact output
    // size.
    std::vector<char> back(ZSTD_getFrameContentSize(compressed.data(), compressed.size()));
    back.resize(ZSTD_decompress(back.data(), back.size(), compressed.data(), compressed.size()));
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

}  // namespace

// Each benchmark runs at 10, 1,000 and 20,000 rules, reported in microseconds.
BENCHMARK(Compress)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawZstdCompress)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Decompress)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawZstdDecompress)->Arg(10)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
