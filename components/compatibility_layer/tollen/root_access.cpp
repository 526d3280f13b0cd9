/*
 * Wraps the root object returned by compatibility_layer::TollenRoot for memory blocks, structure
 * descriptors, structure creation, destruction and copying, and text-function lookup. Each call
 * returns not_initialized, or does nothing, when there is no root. Text functions are fetched once
 * per id and kept in an atomic cache for that id. FindSerializableDescriptor asks the root first
 * and then a meta-info provider found through the service locator.
 */
#include "components/compatibility_layer/tollen/root_access.h"

#include <atomic>

#include "qor/interfaces/meta_info.h"
#include "qor/objclient.h"

namespace tq {
namespace {

using tollen::Root;

// Threads that race to fill a cache store the same function.
template <uint32_t FunctionId>
std::atomic<void*> text_function_cache{nullptr};

// After the first successful fetch, the cached pointer is returned without consulting the root. A
// failed fetch is not cached, so the next call tries again. A success that yields no function is
// reported as not_found.
template <uint32_t FunctionId, typename Function>
qor::result_t GetTextFunction(Function* function) noexcept {
  // The acquire load pairs with the release store below.
  void* cached = text_function_cache<FunctionId>.load(std::memory_order_acquire);
  if (cached == nullptr) {
    Root* root = compatibility_layer::TollenRoot();
    if (root == nullptr) return qor::results::not_initialized;
    const qor::result_t fetched =
        root->primary->GetFunction(root, &cached, tollen::text_function_kind, FunctionId, 0);
    if (qor::failed(fetched)) return fetched;
    if (cached == nullptr) return qor::results::not_found;
    text_function_cache<FunctionId>.store(cached, std::memory_order_release);
  }
  *function = reinterpret_cast<Function>(cached);
  return qor::results::ok;
}

// Hands a block the root allocated to the caller. A success without a block gave no memory:
// the caller's block stays untouched, as after any failure.
qor::result_t Handed(qor::result_t answer, void* allocated, void** block) noexcept {
  if (qor::failed(answer)) return answer;
  if (allocated == nullptr) return qor::results::out_of_memory;
  *block = allocated;
  return answer;
}

}  // namespace

// `block` is written only when the root succeeds and actually returns memory.
qor::result_t AllocateMemory(void** block, uint32_t bytes) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) return qor::results::not_initialized;
  void* allocated = nullptr;
  const qor::result_t answer = root->system.table->Allocate(&root->system, &allocated, bytes);
  return Handed(answer, allocated, block);
}

// The result goes through the same rule as an allocation, so `block` stays as it was on any
// failure.
qor::result_t ReallocateMemory(void** block, void* old, uint32_t bytes) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) return qor::results::not_initialized;
  void* allocated = nullptr;
  const qor::result_t answer = root->system.table->Reallocate(&root->system, &allocated, old, bytes);
  return Handed(answer, allocated, block);
}

// A null block, or a missing root, does nothing.
void FreeMemory(void* block) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (block != nullptr && root != nullptr) root->system.table->Free(&root->system, block);
}

qor::result_t GetStructDescriptor(uint32_t serId, const qor::StructDescriptor** descriptor) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) return qor::results::not_initialized;
  return root->primary->GetDescriptor(root, descriptor, serId);
}

qor::result_t CreateStructure(uint32_t serId, cSerStruct** holder) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) return qor::results::not_initialized;
  return root->primary->CreateStructure(root, serId, holder);
}

void DestroyStructure(cSerStruct* structure) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (structure != nullptr && root != nullptr) root->primary->DestroyStructure(root, structure);
}

qor::result_t CopyStructure(cSerStruct** holder, const cSerStruct* source) noexcept {
  Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) return qor::results::not_initialized;
  return root->primary->CopyStructure(root, holder, source);
}

qor::result_t GetCompareFunction(tollen::text_functions::Compare* function) noexcept {
  return GetTextFunction<tollen::text_functions::compare_id>(function);
}

qor::result_t GetImportFunction(tollen::text_functions::Import* function) noexcept {
  return GetTextFunction<tollen::text_functions::import_id>(function);
}

qor::result_t GetExportFunction(tollen::text_functions::Export* function) noexcept {
  return GetTextFunction<tollen::text_functions::export_id>(function);
}

qor::result_t GetFindFunction(tollen::text_functions::Find* function) noexcept {
  return GetTextFunction<tollen::text_functions::find_id>(function);
}

}  // namespace tq

namespace tq_qor {

// Returns null when there is no root. Otherwise it returns the pointer property that the root
// holds for the service locator.
qor::IServiceLocator* GetServiceLocatorFromTollenRoot() noexcept {
  tollen::Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) return nullptr;
  return static_cast<qor::IServiceLocator*>(
      root->system.table->GetPointerProperty(&root->system, tollen::property_service_locator));
}

const qor::StructDescriptor* FindSerializableDescriptor(uint32_t serId) noexcept {
  const qor::StructDescriptor* descriptor = nullptr;
  // A success without a descriptor also falls through to the provider.
  if (qor::succeeded(tq::GetStructDescriptor(serId, &descriptor)) && descriptor != nullptr) return descriptor;
  qor::IServiceLocator* locator = GetServiceLocatorFromTollenRoot();
  if (locator == nullptr) return nullptr;
  qor::objptr_t<qor::IMetaInfoProvider> provider;
  if (qor::failed(qor::TryGetInterface(locator, provider)) || !provider) return nullptr;
  // Cleared so that a value left by the failed root lookup cannot be returned if the provider
  // succeeds without writing one.
  descriptor = nullptr;
  if (qor::failed(provider->FindDescriptor(serId, &descriptor))) return nullptr;
  return descriptor;
}

}  // namespace tq_qor
