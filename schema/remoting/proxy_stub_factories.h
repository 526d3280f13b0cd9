#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "proxy_stub_registry.h"
#include "qor/class_factory.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/objptr.h"

namespace qor::remoting {

// What the factory objects share: the locator, allocator and tracer they were made with, a
// reference count, the module's live-object count, and memory from that allocator.
class FactoryObject {
 public:
  FactoryObject(const FactoryObject&) = delete;
  FactoryObject& operator=(const FactoryObject&) = delete;

 protected:
  FactoryObject(IServiceLocator* locator, objptr_t<IAllocator> allocator) noexcept;
  virtual ~FactoryObject();

  uint32_t AddRefObject() noexcept { return ++references_; }
  uint32_t ReleaseObject() noexcept;

  // A new T in memory of the locator's allocator, with one reference.
  template <typename T, typename... Args>
  static result_t Make(IServiceLocator* locator, T** out, Args&&... args) noexcept;

  // Runs `create` with the context of a local creation: the factory's services, the locator's
  // serializer, remoting service and metainfo provider, and for a proxy the channel and its
  // marshaller; 0x80000001 when one is missing. The services are held for the call only.
  template <typename Create>
  result_t CreateLocally(IObject* channel, Create&& create) const noexcept;

  IServiceLocator* locator() const noexcept { return locator_.get(); }

 private:
  objptr_t<IServiceLocator> locator_;
  objptr_t<IAllocator> allocator_;
  objptr_t<ITracer> tracer_;
  std::atomic<uint32_t> references_{1};
};

// The factory over a table of registry entries (the whole registry, or one entry of an
// interface's factory): creation by entry index with a tagged context, and local creation.
class InterfaceTableFactory final : public IProxyStubFactory,
                                    public IProxyStubFactoryList,
                                    public IProxyStubLocalFactory,
                                    public FactoryObject {
 public:
  static result_t Create(IServiceLocator* locator, std::span<const RegistryEntry> entries,
                         InterfaceTableFactory** out) noexcept;

  uint32_t QOR_CALL AddRef() override { return AddRefObject(); }
  uint32_t QOR_CALL Release() override { return ReleaseObject(); }
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  result_t QOR_CALL CreateProxy(uint32_t index, const tagged_creation_context_t* context, uint32_t handle_low,
                                uint32_t handle_high, void** out) override;
  result_t QOR_CALL CreateStub(uint32_t index, const tagged_creation_context_t* context, IObject* target,
                               void** out) override;
  result_t QOR_CALL GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) override;
  result_t QOR_CALL CreateProxy(uint32_t iid, IObject* channel, uint32_t handle_low, uint32_t handle_high,
                                void** out) override;
  result_t QOR_CALL CreateStub(uint32_t iid, IObject* target, void** out) override;

  InterfaceTableFactory(IServiceLocator* locator, objptr_t<IAllocator> allocator,
                        std::span<const RegistryEntry> entries) noexcept;

 private:
  std::span<const RegistryEntry> entries_;
};

// The factory of one interface: creation by its interface id.
class InterfaceProxyStubFactory final : public IProxyStubFactory,
                                        public IProxyStubFactoryList,
                                        public IProxyStubLocalFactory,
                                        public FactoryObject {
 public:
  static result_t Create(IServiceLocator* locator, const RegistryEntry* entry, InterfaceProxyStubFactory** out) noexcept;

  uint32_t QOR_CALL AddRef() override { return AddRefObject(); }
  uint32_t QOR_CALL Release() override { return ReleaseObject(); }
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  result_t QOR_CALL CreateProxy(uint32_t iid, const tagged_creation_context_t* context, uint32_t handle_low,
                                uint32_t handle_high, void** out) override;
  result_t QOR_CALL CreateStub(uint32_t iid, const tagged_creation_context_t* context, IObject* target,
                               void** out) override;
  result_t QOR_CALL GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) override;
  result_t QOR_CALL CreateProxy(uint32_t iid, IObject* channel, uint32_t handle_low, uint32_t handle_high,
                                void** out) override;
  result_t QOR_CALL CreateStub(uint32_t iid, IObject* target, void** out) override;

  InterfaceProxyStubFactory(IServiceLocator* locator, objptr_t<IAllocator> allocator,
                            const RegistryEntry* entry) noexcept;

 private:
  // The table factory of the one entry, to which the other operations go.
  result_t Table(InterfaceTableFactory** out) const noexcept;

  const RegistryEntry* entry_;
};

// What class 0x03D885AD makes: creation by interface id with a tagged context, the list of
// the registry's factories, and the look-up of one interface's factory.
class ProxyStubFactory final : public IProxyStubFactory,
                               public IProxyStubFactoryList,
                               public IProxyStubFactoryLookup,
                               public FactoryObject {
 public:
  static result_t Create(IServiceLocator* locator, ProxyStubFactory** out) noexcept;

  uint32_t QOR_CALL AddRef() override { return AddRefObject(); }
  uint32_t QOR_CALL Release() override { return ReleaseObject(); }
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  result_t QOR_CALL CreateProxy(uint32_t iid, const tagged_creation_context_t* context, uint32_t handle_low,
                                uint32_t handle_high, void** out) override;
  result_t QOR_CALL CreateStub(uint32_t iid, const tagged_creation_context_t* context, IObject* target,
                               void** out) override;
  result_t QOR_CALL GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) override;
  result_t QOR_CALL Reserved3() override { return results::not_supported; }
  result_t QOR_CALL Reserved4() override { return results::not_supported; }
  result_t QOR_CALL GetFactory(uint32_t iid, void** out) override;
  result_t QOR_CALL GetInterfaceIds(types::vector_t<uint32_t>* ids) override;

  ProxyStubFactory(IServiceLocator* locator, objptr_t<IAllocator> allocator) noexcept;
};

// The class factory of 0x03D885AD.
class ProxyStubClassFactory final : public ClassFactory<QueryMiss::write_null> {
 public:
  result_t QOR_CALL CreateInstance(IServiceLocator* locator, uint32_t iid, void** out) override;
};

}  // namespace qor::remoting
