/*
 * Builds the factory objects that create proxies and stubs from registry entries. ProxyStubFactory
 * works over the whole registry by interface id, lists its factories, and hands out an
 * InterfaceProxyStubFactory for one entry. That per-interface factory passes listing and local
 * creation to a temporary one-entry InterfaceTableFactory. Tagged creation uses the caller's
 * context after checking its tag. Local creation builds a context in CreateLocally from the
 * locator's serializer, remoting service and metainfo provider. Every factory lives in the locator
 * allocator's memory, starts with one reference and frees itself on its last Release.
 * ProxyStubClassFactory makes the top factory and returns the requested interface of it.
 */
#include "proxy_stub_factories.h"

#include <new>
#include <utility>

#include "qor/exception/handle_exception.h"
#include "qor/module_objects.h"

namespace qor::remoting {

namespace {

bool ValidTag(const tagged_creation_context_t* context) noexcept {
  // A missing wrapper, a missing inner context and a wrong tag are not told apart; callers report
  // each of them as invalid_version.
  return context != nullptr && context->context != nullptr && context->tag == tagged_creation_context_t::valid_tag;
}

template <typename I>
objptr_t<I> LocatorService(IServiceLocator* locator) noexcept {
  objptr_t<I> service;
  // A null locator and a failed lookup both give an empty pointer. reset drops anything the failed
  // call may have written.
  if (locator == nullptr || failed(locator->GetInterface(I::iid, 0, service.put_void()))) service.reset();
  return service;
}

// Answers `self` as the interface asked for, referenced.
template <typename I, typename Self>
result_t Answer(Self* self, void** out) noexcept {
  *out = static_cast<I*>(self);
  // The added reference belongs to the caller, who must Release it.
  self->AddRef();
  return results::ok;
}

result_t Miss(void** out) noexcept {
  *out = nullptr;
  // out is nulled so that a miss leaves nothing for the caller to release.
  return results::no_interface;
}

// The interfaces of the table factory and of an interface's factory.
template <typename Self>
result_t QueryFactory(Self* self, uint32_t iid, void** out) noexcept {
  if (out == nullptr) return results::invalid_argument;
  // IObject is answered with the IProxyStubFactory base, so both ids yield the same pointer.
  switch (iid) {
    case IObject::iid:
    case IProxyStubFactory::iid:
      return Answer<IProxyStubFactory>(self, out);
    case IProxyStubFactoryList::iid:
      return Answer<IProxyStubFactoryList>(self, out);
    case IProxyStubLocalFactory::iid:
      return Answer<IProxyStubLocalFactory>(self, out);
    default:
      return Miss(out);
  }
}

}  // namespace

FactoryObject::FactoryObject(IServiceLocator* locator, objptr_t<IAllocator> allocator) noexcept
    : locator_(locator), allocator_(std::move(allocator)), tracer_(LocatorService<ITracer>(locator)) {
  module_object_count_increment();
}

FactoryObject::~FactoryObject() { module_object_count_decrement(); }

uint32_t FactoryObject::ReleaseObject() noexcept {
  const uint32_t left = --references_;
  if (left != 0) return left;
  // The allocator is copied first because the destructor releases allocator_, and Free is called
  // after it.
  const objptr_t<IAllocator> allocator = allocator_;
  // FactoryObject is the last base of each factory class, so this is not the start of the block;
  // dynamic_cast<void*> gives the complete object's address.
  void* const memory = dynamic_cast<void*>(this);
  this->~FactoryObject();
  allocator->Free(memory);
  return 0;
}

template <typename T, typename... Args>
result_t FactoryObject::Make(IServiceLocator* locator, T** out, Args&&... args) noexcept {
  *out = nullptr;
  // The allocator comes from the locator; with none, creation fails with no_interface and out
  // stays null.
  objptr_t<IAllocator> allocator = LocatorService<IAllocator>(locator);
  if (!allocator) return results::no_interface;
  void* const memory = allocator->Alloc(sizeof(T));
  if (memory == nullptr) return results::out_of_memory;
  *out = ::new (memory) T(locator, std::move(allocator), std::forward<Args>(args)...);
  return results::ok;
}

template <typename Create>
result_t FactoryObject::CreateLocally(IObject* channel, Create&& create) const noexcept {
  // The three services are looked up again on each creation and released when this call returns.
  const auto serializer = LocatorService<IRemotingSerializer>(locator_.get());
  const auto service = LocatorService<IRemotingService>(locator_.get());
  const auto provider = LocatorService<IMetaInfoProvider>(locator_.get());
  if (!serializer || !service || !provider) return results::no_interface;
  objptr_t<IObjectMarshaller> marshaller;
  // A proxy needs the channel to offer a marshaller. A stub passes a null channel and gets no
  // marshaller.
  if (channel != nullptr && (failed(channel->QueryInterface(IObjectMarshaller::iid, marshaller.put_void())) || !marshaller))
    return results::no_interface;
  // The context holds raw pointers, which stay valid only while the locals above and the factory's
  // members hold them, that is, during create.
  const ProxyStubCreationContext context{locator_.get(), allocator_.get(), tracer_.get(), serializer.get(),
                                         service.get(),  channel,          marshaller.get(), provider.get(), 0};
  return create(context);
}

// The table factory.

InterfaceTableFactory::InterfaceTableFactory(IServiceLocator* locator, objptr_t<IAllocator> allocator,
                                             std::span<const RegistryEntry> entries) noexcept
    : FactoryObject(locator, std::move(allocator)), entries_(entries) {}

result_t InterfaceTableFactory::Create(IServiceLocator* locator, std::span<const RegistryEntry> entries,
                                       InterfaceTableFactory** out) noexcept {
  return Make(locator, out, entries);
}

result_t InterfaceTableFactory::QueryInterface(uint32_t iid, void** out) { return QueryFactory(this, iid, out); }

result_t InterfaceTableFactory::CreateProxy(uint32_t index, const tagged_creation_context_t* context,
                                            uint32_t handle_low, uint32_t handle_high, void** out) {
  // The index is checked before the context, so a bad index reports not_found even when the
  // context is invalid.
  if (index >= entries_.size()) return results::not_found;
  if (!ValidTag(context)) return results::invalid_version;
  if (out == nullptr) return results::invalid_argument;
  return CreateProxyThrough(entries_[index], *context->context, MakeHandle(handle_low, handle_high), out);
}

result_t InterfaceTableFactory::CreateStub(uint32_t index, const tagged_creation_context_t* context, IObject* target,
                                           void** out) {
  if (index >= entries_.size()) return results::not_found;
  if (!ValidTag(context)) return results::invalid_version;
  if (out == nullptr || target == nullptr) return results::invalid_argument;
  return CreateStubThrough(entries_[index], *context->context, target, out);
}

result_t InterfaceTableFactory::GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) {
  if (records == nullptr) return results::invalid_argument;
  try {
    // resize may throw; TraceCurrentException turns the exception into the result and nothing is
    // listed.
    records->resize(static_cast<uint32_t>(entries_.size()));
  } catch (...) {
    return TraceCurrentException(nullptr, nullptr);
  }
  for (uint32_t i = 0; i < entries_.size(); ++i)
    (*records)[i] = {objptr_t<IProxyStubFactory>(static_cast<IProxyStubFactory*>(this)), i, entries_[i].iid};
  return results::ok;
}

result_t InterfaceTableFactory::CreateProxy(uint32_t iid, IObject* channel, uint32_t handle_low, uint32_t handle_high,
                                            void** out) {
  // Local proxy creation needs the channel, because the marshaller is queried from it.
  if (out == nullptr || channel == nullptr) return results::invalid_argument;
  const RegistryEntry* const entry = FindRegistryEntry(entries_, iid);
  if (entry == nullptr) return results::not_found;
  return CreateLocally(channel, [&](const ProxyStubCreationContext& context) {
    return CreateProxyThrough(*entry, context, MakeHandle(handle_low, handle_high), out);
  });
}

result_t InterfaceTableFactory::CreateStub(uint32_t iid, IObject* target, void** out) {
  if (out == nullptr || target == nullptr) return results::invalid_argument;
  const RegistryEntry* const entry = FindRegistryEntry(entries_, iid);
  if (entry == nullptr) return results::not_found;
  // A stub is created with a null channel, so its context carries no marshaller.
  return CreateLocally(nullptr, [&](const ProxyStubCreationContext& context) {
    return CreateStubThrough(*entry, context, target, out);
  });
}

// The factory of one interface.

InterfaceProxyStubFactory::InterfaceProxyStubFactory(IServiceLocator* locator, objptr_t<IAllocator> allocator,
                                                     const RegistryEntry* entry) noexcept
    : FactoryObject(locator, std::move(allocator)), entry_(entry) {}

result_t InterfaceProxyStubFactory::Create(IServiceLocator* locator, const RegistryEntry* entry,
                                           InterfaceProxyStubFactory** out) noexcept {
  return Make(locator, out, entry);
}

result_t InterfaceProxyStubFactory::QueryInterface(uint32_t iid, void** out) { return QueryFactory(this, iid, out); }

result_t InterfaceProxyStubFactory::Table(InterfaceTableFactory** out) const noexcept {
  // With a null entry, every operation of this factory reports not_supported.
  if (entry_ == nullptr) return results::not_supported;
  // The one-element span points at the same registry entry rather than holding a copy of it.
  return InterfaceTableFactory::Create(locator(), {entry_, 1}, out);
}

result_t InterfaceProxyStubFactory::CreateProxy(uint32_t iid, const tagged_creation_context_t* context,
                                                uint32_t handle_low, uint32_t handle_high, void** out) {
  if (entry_ == nullptr) return results::not_supported;
  // Here the interface id is checked before out and the context, which sets the order in which
  // errors are reported.
  if (iid != entry_->iid) return results::no_interface;
  if (out == nullptr) return results::invalid_argument;
  if (!ValidTag(context)) return results::invalid_version;
  return CreateProxyThrough(*entry_, *context->context, MakeHandle(handle_low, handle_high), out);
}

result_t InterfaceProxyStubFactory::CreateStub(uint32_t iid, const tagged_creation_context_t* context,
                                               IObject* target, void** out) {
  if (entry_ == nullptr) return results::not_supported;
  if (iid != entry_->iid) return results::no_interface;
  if (out == nullptr || target == nullptr) return results::invalid_argument;
  if (!ValidTag(context)) return results::invalid_version;
  return CreateStubThrough(*entry_, *context->context, target, out);
}

result_t InterfaceProxyStubFactory::GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) {
  InterfaceTableFactory* table = nullptr;
  // The temporary table lists the one entry at index 0. The reference from its creation is dropped
  // once listing ends.
  if (const result_t made = Table(&table); failed(made)) return made;
  const result_t listed = table->GetFactories(records);
  table->Release();
  return listed;
}

result_t InterfaceProxyStubFactory::CreateProxy(uint32_t iid, IObject* channel, uint32_t handle_low,
                                                uint32_t handle_high, void** out) {
  if (entry_ == nullptr) return results::not_supported;
  if (out == nullptr || channel == nullptr) return results::invalid_argument;
  if (iid != entry_->iid) return results::no_interface;
  InterfaceTableFactory* table = nullptr;
  if (const result_t made = Table(&table); failed(made)) return made;
  // The table looks the entry up again by id and creates the proxy through CreateLocally.
  const result_t created = table->CreateProxy(iid, channel, handle_low, handle_high, out);
  table->Release();
  return created;
}

result_t InterfaceProxyStubFactory::CreateStub(uint32_t iid, IObject* target, void** out) {
  if (entry_ == nullptr) return results::not_supported;
  if (out == nullptr || target == nullptr) return results::invalid_argument;
  if (iid != entry_->iid) return results::no_interface;
  InterfaceTableFactory* table = nullptr;
  if (const result_t made = Table(&table); failed(made)) return made;
  const result_t created = table->CreateStub(iid, target, out);
  table->Release();
  return created;
}

// The factory of class 0x03D885AD.

ProxyStubFactory::ProxyStubFactory(IServiceLocator* locator, objptr_t<IAllocator> allocator) noexcept
    : FactoryObject(locator, std::move(allocator)) {}

result_t ProxyStubFactory::Create(IServiceLocator* locator, ProxyStubFactory** out) noexcept {
  return Make(locator, out);
}

// Unlike the table factories, this one answers the lookup interface under two ids and does not
// answer the local-factory interface.
result_t ProxyStubFactory::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return results::invalid_argument;
  switch (iid) {
    case IObject::iid:
    case IProxyStubFactory::iid:
      return Answer<IProxyStubFactory>(this, out);
    case IProxyStubFactoryList::iid:
      return Answer<IProxyStubFactoryList>(this, out);
    case IProxyStubFactoryLookup::iid:
    case IProxyStubFactoryLookup::other_iid:
      return Answer<IProxyStubFactoryLookup>(this, out);
    default:
      return Miss(out);
  }
}

result_t ProxyStubFactory::CreateProxy(uint32_t iid, const tagged_creation_context_t* context, uint32_t handle_low,
                                       uint32_t handle_high, void** out) {
  // The tag is checked before the registry lookup, so an unknown id with a bad context reports
  // invalid_version.
  if (!ValidTag(context)) return results::invalid_version;
  const RegistryEntry* const entry = FindRegistryEntry(Registry(), iid);
  if (entry == nullptr) return results::not_found;
  if (out == nullptr) return results::invalid_argument;
  return CreateProxyThrough(*entry, *context->context, MakeHandle(handle_low, handle_high), out);
}

result_t ProxyStubFactory::CreateStub(uint32_t iid, const tagged_creation_context_t* context, IObject* target,
                                      void** out) {
  if (!ValidTag(context)) return results::invalid_version;
  const RegistryEntry* const entry = FindRegistryEntry(Registry(), iid);
  if (entry == nullptr) return results::not_found;
  if (out == nullptr || target == nullptr) return results::invalid_argument;
  return CreateStubThrough(*entry, *context->context, target, out);
}

result_t ProxyStubFactory::GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) {
  InterfaceTableFactory* table = nullptr;
  // The table spans the whole registry, so each record's index equals the entry's registry
  // position.
  if (const result_t made = InterfaceTableFactory::Create(locator(), Registry(), &table); failed(made)) return made;
  const result_t listed = table->GetFactories(records);
  table->Release();
  return listed;
}

result_t ProxyStubFactory::GetFactory(uint32_t iid, void** out) {
  if (out == nullptr) return results::invalid_argument;
  *out = nullptr;
  const RegistryEntry* const entry = FindRegistryEntry(Registry(), iid);
  if (entry == nullptr) return results::not_found;
  InterfaceProxyStubFactory* factory = nullptr;
  // The new factory's single reference passes to the caller through out.
  if (const result_t made = InterfaceProxyStubFactory::Create(locator(), entry, &factory); failed(made)) return made;
  *out = static_cast<IProxyStubLocalFactory*>(factory);
  return results::ok;
}

result_t ProxyStubFactory::GetInterfaceIds(types::vector_t<uint32_t>* ids) {
  if (ids == nullptr) return results::invalid_argument;
  try {
    // resize may throw; the exception becomes the result and ids is not filled.
    ids->resize(static_cast<uint32_t>(Registry().size()));
  } catch (...) {
    return TraceCurrentException(nullptr, nullptr);
  }
  // The ids come in registry order, the same order GetFactories uses for its indices.
  for (uint32_t i = 0; i < Registry().size(); ++i) (*ids)[i] = Registry()[i].iid;
  return results::ok;
}

result_t ProxyStubClassFactory::CreateInstance(IServiceLocator* locator, uint32_t iid, void** out) {
  if (out == nullptr) return results::invalid_argument;
  *out = nullptr;
  ProxyStubFactory* factory = nullptr;
  if (const result_t made = ProxyStubFactory::Create(locator, &factory); failed(made)) return made;
  // The query adds the caller's reference. Releasing the creation reference then frees the factory
  // only when the query failed.
  const result_t answer = factory->QueryInterface(iid, out);
  factory->Release();
  return answer;
}

}  // namespace qor::remoting
