// Framework containers against their standard counterparts, for the operations the settings
// structures use most. The framework side allocates from the process heap of the Win32
// stand-in (its live-block count and failure injection, small blocks of up to 512 bytes kept
// per thread for reuse as the real heap's front end keeps them, larger ones from malloc); the
// standard side from operator new (malloc, whose own per-thread cache keeps small blocks).
// Each pair does the same work on the same sizes with the same allocations, where the notes
// below do not say otherwise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace {

constexpr const char piece[] = "policy value ";
constexpr size_t piece_length = sizeof(piece) - 1;

// The framework vector's first growth makes room for 4 elements, std::vector's for 1; the
// standard side reserves 4 first, so that both then double through the same capacities and
// make the same number of allocations.
constexpr size_t framework_first_capacity = 4;

template <typename T>
void start_like_the_framework(std::vector<T>& v) {
  v.reserve(framework_first_capacity);
}

template <typename T>
void start_like_the_framework(qor::vector_t<T>&) {}

// Appending `pieces` pieces of 13 characters to an empty string: both start with 15 inline
// characters and double the capacity, so they allocate the same blocks.
template <typename String>
void StringAppend(benchmark::State& state) {
  const auto pieces = state.range(0);
  for (auto _ : state) {
    String s;
    for (int64_t i = 0; i < pieces; ++i) s.append(piece, piece_length);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pieces);
}

// Copying a string of `pieces` pieces: one exact block each (none for the inline 13
// characters of a single piece).
template <typename String>
void StringCopy(benchmark::State& state) {
  String source;
  for (int64_t i = 0; i < state.range(0); ++i) source.append(piece, piece_length);
  for (auto _ : state) {
    String copy(source);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

// Appending `count` 32-bit values one by one to an empty vector.
template <typename Vector>
void VectorPushBack(benchmark::State& state) {
  const auto count = state.range(0);
  for (auto _ : state) {
    Vector v;
    start_like_the_framework(v);
    for (int64_t i = 0; i < count; ++i) v.push_back(static_cast<uint32_t>(i));
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Copying a vector of `count` 32-bit values: one exact block each.
template <typename Vector>
void VectorCopy(benchmark::State& state) {
  Vector source;
  for (int64_t i = 0; i < state.range(0); ++i) source.push_back(static_cast<uint32_t>(i));
  for (auto _ : state) {
    Vector copy(source);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Appending copies of a 47-character string (a heap block each) to an empty vector of
// strings: element copies, and relocation of a non-trivial type by move on each growth.
template <typename Vector, typename String>
void StringVectorPushBack(benchmark::State& state) {
  const String text("an exclusion rule mask long enough for the heap");
  const auto count = state.range(0);
  for (auto _ : state) {
    Vector v;
    start_like_the_framework(v);
    for (int64_t i = 0; i < count; ++i) v.push_back(text);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(StringAppend<qor::string8_t>)->Name("string8_t/append")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(StringAppend<std::string>)->Name("std::string/append")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(StringCopy<qor::string8_t>)->Name("string8_t/copy")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(StringCopy<std::string>)->Name("std::string/copy")->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(VectorPushBack<qor::vector_t<uint32_t>>)->Name("vector_t/push_back")->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(VectorPushBack<std::vector<uint32_t>>)->Name("std::vector/push_back")->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(VectorCopy<qor::vector_t<uint32_t>>)->Name("vector_t/copy")->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(VectorCopy<std::vector<uint32_t>>)->Name("std::vector/copy")->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(StringVectorPushBack<qor::vector_t<qor::string8_t>, qor::string8_t>)
    ->Name("vector_t<string8_t>/push_back")->Arg(16)->Arg(1024);
BENCHMARK(StringVectorPushBack<std::vector<std::string>, std::string>)
    ->Name("std::vector<std::string>/push_back")->Arg(16)->Arg(1024);
// The two crossed pairs tell the container's share of a difference from the string's.
BENCHMARK(StringVectorPushBack<qor::vector_t<std::string>, std::string>)
    ->Name("vector_t<std::string>/push_back")->Arg(1024);
BENCHMARK(StringVectorPushBack<std::vector<qor::string8_t>, qor::string8_t>)
    ->Name("std::vector<string8_t>/push_back")->Arg(1024);

}  // namespace
