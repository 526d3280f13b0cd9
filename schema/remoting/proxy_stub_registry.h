#pragma once

#include <cstdint>
#include <span>

#include "qor/interfaces/proxy_stub_factory.h"
#include "wire_format.h"

namespace qor::remoting {

// One remotable interface: how its proxy and its stub are built in memory of the sizes
// given, which the factory allocates first.
struct RegistryEntry {
  result_t (*create_proxy)(void* memory, const ProxyStubCreationContext& context, const RemoteHandle* handle,
                           void** out);
  result_t (*create_stub)(void* memory, const ProxyStubCreationContext& context, IObject* target, void** out);
  uint16_t proxy_size;
  uint16_t stub_size;
  uint32_t iid;
};

// The seven remotable interfaces in their fixed order.
std::span<const RegistryEntry> Registry() noexcept;
// The first entry of the interface, or null.
const RegistryEntry* FindRegistryEntry(std::span<const RegistryEntry> entries, uint32_t iid) noexcept;

// A proxy or a stub in memory of the context's allocator, which takes the memory back when
// the creator fails; 0x80000041 without an allocator or memory.
result_t CreateProxyThrough(const RegistryEntry& entry, const ProxyStubCreationContext& context, RemoteHandle handle,
                            void** out) noexcept;
result_t CreateStubThrough(const RegistryEntry& entry, const ProxyStubCreationContext& context, IObject* target,
                           void** out) noexcept;

}  // namespace qor::remoting
