#pragma once

// The calls that the product structure classes make on the older framework's root.
#include <cstdint>

#include "qor/interfaces/service_locator.h"
#include "qor/result.h"
#include "qor/tollen/root.h"

namespace compatibility_layer {
// The older framework's root of the module that carries the product structure classes;
// null until the module has fetched it. Each module that links the classes defines it.
tollen::Root* TollenRoot();
}  // namespace compatibility_layer

namespace tq {

// Memory of product strings, vectors and structures, from the root's system interface.
// Without a root each answers 0x8000006B and frees nothing. A root that answers success
// without a block answers 0x80000041 here; `block` is set only on success.
qor::result_t AllocateMemory(void** block, uint32_t bytes) noexcept;
qor::result_t ReallocateMemory(void** block, void* old, uint32_t bytes) noexcept;
void FreeMemory(void* block) noexcept;

// The root's structure operations (primary table); 0x8000006B without a root.
qor::result_t GetStructDescriptor(uint32_t serId, const qor::StructDescriptor** descriptor) noexcept;
qor::result_t CreateStructure(uint32_t serId, cSerStruct** holder) noexcept;
void DestroyStructure(cSerStruct* structure) noexcept;
qor::result_t CopyStructure(cSerStruct** holder, const cSerStruct* source) noexcept;

// The framework's text functions, fetched once per module and kept; the answer is the
// root's failure (or 0x8000006B without a root) when a function cannot be had.
qor::result_t GetCompareFunction(tollen::text_functions::Compare* function) noexcept;
qor::result_t GetImportFunction(tollen::text_functions::Import* function) noexcept;
qor::result_t GetExportFunction(tollen::text_functions::Export* function) noexcept;
qor::result_t GetFindFunction(tollen::text_functions::Find* function) noexcept;

}  // namespace tq

namespace tq_qor {

// The host's service locator that the older framework's root keeps, without a reference of
// its own; null without a root or when the root keeps none.
qor::IServiceLocator* GetServiceLocatorFromTollenRoot() noexcept;

// The serializable descriptor of a product structure: the root's, else the host's metainfo
// provider's (asked through the root's locator and released again); null when neither knows
// the id.
const qor::StructDescriptor* FindSerializableDescriptor(uint32_t serId) noexcept;

}  // namespace tq_qor
