// Finding a descriptor by serId in the main table, every row's serId in row order (repeats
// included), answered as the providers answer: a result and the descriptor stored on a hit.
// The provider through its interface in the loaded schema module (a virtual call into the
// module) is the one to hold against the baseline, a std::unordered_map over the same rows;
// the table's look-up called directly and the first-match scan of the rows show what the
// call and the generated look-up each cost. A miss shows an unknown id's cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "qor/interfaces/meta_info.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/service_locator.h"
#include "schema/descriptor_tables.h"

namespace {

constexpr qor::result_t not_found = qor::make_result(0x8000004C);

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

void BM_FindDescriptor_Provider(benchmark::State& state) {
  const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so");
  auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  locator->provide(qor::IAllocator::iid, allocator.get());
  qor::IObjectFactory* factory = nullptr;
  void* object = nullptr;
  if (module.get_object_factory(locator.get(), 0x69fdebc9, &factory) != 0 ||
      factory->CreateInstance(locator.get(), qor::IMetaInfoProvider::iid, &object) != 0) {
    state.SkipWithError("no main-table provider");
    return;
  }
  factory->Release();
  auto* const provider = static_cast<qor::IMetaInfoProvider*>(object);
  const auto ids = main_ids();
  size_t i = 0;
  const qor::StructDescriptor* descriptor = nullptr;
  for (auto _ : state) {
    const qor::result_t answer = provider->FindDescriptor(ids[i], &descriptor);
    benchmark::DoNotOptimize(answer);
    benchmark::DoNotOptimize(descriptor);
    if (++i == ids.size()) i = 0;
  }
  provider->Release();
}
BENCHMARK(BM_FindDescriptor_Provider);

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
  const qor::StructDescriptor* descriptor = nullptr;
  for (auto _ : state) {
    const auto found = map.find(ids[i]);
    qor::result_t answer = not_found;
    if (found != map.end()) {
      descriptor = found->second;
      answer = 0;
    }
    benchmark::DoNotOptimize(answer);
    benchmark::DoNotOptimize(descriptor);
    if (++i == ids.size()) i = 0;
  }
}
BENCHMARK(BM_FindDescriptor_UnorderedMap);

void BM_FindDescriptor_IndexMiss(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(schema::MainTable().Find(0xfc5597a2));
}
BENCHMARK(BM_FindDescriptor_IndexMiss);

}  // namespace
