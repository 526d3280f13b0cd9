/*
 * Builds the table of remotable interfaces and creates their proxies and stubs in memory taken
 * from the creation context's allocator. Each entry pairs two template functions, which construct
 * a proxy or a stub in place in memory the caller supplies, with the byte sizes to allocate and
 * the proxy interface's id. FindRegistryEntry finds an entry by id. CreateProxyThrough and
 * CreateStubThrough allocate that entry's size, call its creator, and give the memory back only
 * when the creator fails.
 */
#include "proxy_stub_registry.h"

#include <new>

#include "proxies_and_stubs.h"

namespace qor::remoting {

namespace {

// The proxy is constructed in place, not allocated; out receives it converted to
// Proxy::Interface*, an address that need not equal memory when the proxy has several bases.
template <typename Proxy>
result_t CreateProxy(void* memory, const ProxyStubCreationContext& context, const RemoteHandle* handle, void** out) {
  auto* const proxy = ::new (memory) Proxy(context, *handle);
  *out = static_cast<typename Proxy::Interface*>(proxy);
  return results::ok;
}

// As for proxies, out receives the IStub* view of the object, not the raw memory address.
template <typename Stub>
result_t CreateStub(void* memory, const ProxyStubCreationContext& context, IObject* target, void** out) {
  auto* const stub = ::new (memory) Stub(context, target);
  *out = static_cast<IStub*>(stub);
  return results::ok;
}

template <typename Proxy, typename Stub>
constexpr RegistryEntry Entry() {
  // The entry stores sizes in uint16_t fields, so a type larger than 65535 bytes fails to compile
  // here instead of being truncated.
  static_assert(sizeof(Proxy) <= UINT16_MAX && sizeof(Stub) <= UINT16_MAX);
  // The id comes from the proxy's Interface, so a lookup by id finds the proxy and stub pair
  // through the proxy side.
  return {CreateProxy<Proxy>, CreateStub<Stub>, sizeof(Proxy), sizeof(Stub), Proxy::Interface::iid};
}

// FindRegistryEntry returns the first match, so if an id were listed twice, the earlier entry
// would always win.
constexpr RegistryEntry registry[] = {
    Entry<CompatibleSettingsProxy, CompatibleSettingsStub>(),
    Entry<CompatibleSettingsEventsProxy, CompatibleSettingsEventsStub>(),
    Entry<SubscriptionProxy, SubscriptionStub>(),
    Entry<FacadeProxy, FacadeStub>(),
    Entry<EacRulesConverterProxy, EacRulesConverterStub>(),
    Entry<SettingsExporterProxy, SettingsExporterStub>(),
    Entry<SettingsImporterProxy, SettingsImporterStub>(),
};

}  // namespace

std::span<const RegistryEntry> Registry() noexcept { return registry; }

// Linear scan in span order; an empty span or an unknown id gives null.
const RegistryEntry* FindRegistryEntry(std::span<const RegistryEntry> entries, uint32_t iid) noexcept {
  for (const RegistryEntry& entry : entries)
    if (entry.iid == iid) return &entry;
  return nullptr;
}

result_t CreateProxyThrough(const RegistryEntry& entry, const ProxyStubCreationContext& context, RemoteHandle handle,
                            void** out) noexcept {
  // Every call of a proxy goes through its channel: one without would answer success now and
  // fail on its first call. The local path refuses it the same way.
  if (context.channel == nullptr) return results::invalid_argument;
  // A missing allocator gives the same result as a failed allocation.
  if (context.allocator == nullptr) return results::out_of_memory;
  void* const memory = context.allocator->Alloc(entry.proxy_size);
  if (memory == nullptr) return results::out_of_memory;
  // The handle was taken by value, so the creator reads this call's own copy through the pointer.
  const result_t made = entry.create_proxy(memory, context, &handle, out);
  // On success the memory stays allocated and is reached only through *out.
  if (failed(made)) context.allocator->Free(memory);
  return made;
}

result_t CreateStubThrough(const RegistryEntry& entry, const ProxyStubCreationContext& context, IObject* target,
                           void** out) noexcept {
  // Unlike the proxy path, no channel is required here; only the allocator is checked.
  if (context.allocator == nullptr) return results::out_of_memory;
  void* const memory = context.allocator->Alloc(entry.stub_size);
  if (memory == nullptr) return results::out_of_memory;
  const result_t made = entry.create_stub(memory, context, target, out);
  if (failed(made)) context.allocator->Free(memory);
  return made;
}

}  // namespace qor::remoting
