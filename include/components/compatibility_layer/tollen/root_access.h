#pragma once

// The calls that the product structure classes make on the older framework's root.
#include <cstdint>

#include "qor/result.h"
#include "qor/tollen/root.h"

namespace compatibility_layer {
// The older framework's root of the module that carries the product structure classes;
// null until the module has fetched it. Each module that links the classes defines it.
tollen::Root* TollenRoot();
}  // namespace compatibility_layer

namespace tq {

// Memory of product strings, vectors and structures, from the root's system interface.
// Without a root each answers 0x8000006B and frees nothing.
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
