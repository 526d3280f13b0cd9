// Finding a descriptor by serId in the main table: the schema's index, the first-match scan
// the providers are specified by, and a std::unordered_map over the same rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "schema/descriptor_tables.h"

namespace {

// Every serId of the main table in row order, so look-ups spread over the whole table.
std::vector<uint32_t> main_ids() {
  std::vector<uint32_t> ids;
  for (const auto& row : schema::MainTable().rows()) ids.push_back(row.serId);
  return ids;
}

const qor::StructDescriptor* scan(uint32_t serId) {
  for (const auto& row : schema::MainTable().rows()) {
    if (row.serId == serId) return row.descriptor;
  }
  return nullptr;
}

void BM_FindDescriptor_Index(benchmark::State& state) {
  const auto ids = main_ids();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(schema::MainTable().Find(ids[i]));
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_FindDescriptor_Index);

void BM_FindDescriptor_FirstMatchScan(benchmark::State& state) {
  const auto ids = main_ids();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan(ids[i]));
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_FindDescriptor_FirstMatchScan);

void BM_FindDescriptor_UnorderedMap(benchmark::State& state) {
  const auto ids = main_ids();
  std::unordered_map<uint32_t, const qor::StructDescriptor*> map;
  for (const auto& row : schema::MainTable().rows()) map.emplace(row.serId, row.descriptor);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(ids[i]));
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_FindDescriptor_UnorderedMap);

void BM_FindDescriptor_IndexMiss(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(schema::MainTable().Find(0xfc5597a2));
}
BENCHMARK(BM_FindDescriptor_IndexMiss);

}  // namespace
