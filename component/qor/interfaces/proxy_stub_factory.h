#pragma once

// The proxy/stub factory of a module with remotable interfaces, and what the host hands it
// to make a proxy or a stub for a connection.
#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object.h"
#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/remoting_connection.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/vector.h"

namespace qor {

// The services of one connection, for the proxies and stubs made for it.
struct ProxyStubCreationContext {
  // Connection flags.
  static constexpr uint32_t null_flags = 1;
  static constexpr uint32_t rethrow_exceptions = 2;

  IServiceLocator* locator;
  IAllocator* allocator;
  ITracer* tracer;
  IRemotingSerializer* serializer;
  IRemotingService* service;
  IObject* channel;
  IObjectMarshaller* marshaller;
  IMetaInfoProvider* provider;
  uint32_t flags;
};

// The context as the host passes it: the tag proves what the pointer points at.
struct tagged_creation_context_t {
  static constexpr uint32_t valid_tag = 0x719C7543u;

  ProxyStubCreationContext* context;
  uint32_t tag;
};

// Creation with a tagged context. The proxy/stub factory takes an interface id; a factory
// over a table of interfaces takes the index of the table's entry.
struct IProxyStubFactory : IObject {
  static constexpr uint32_t iid = 0x0CB0DB9Cu;

  virtual result_t QOR_CALL CreateProxy(uint32_t id, const tagged_creation_context_t* context, uint32_t handle_low,
                                        uint32_t handle_high, void** out) = 0;
  virtual result_t QOR_CALL CreateStub(uint32_t id, const tagged_creation_context_t* context, IObject* target,
                                       void** out) = 0;
};

// One remotable interface of a factory: the factory (held), the index its by-index creation
// takes, the interface id.
struct proxy_stub_factory_record_t {
  objptr_t<IProxyStubFactory> factory;
  uint32_t index = 0;
  uint32_t iid = 0;
};

struct IProxyStubFactoryList : IObject {
  static constexpr uint32_t iid = 0x1058C6CDu;

  virtual result_t QOR_CALL GetFactories(types::vector_t<proxy_stub_factory_record_t>* records) = 0;
};

// Creation that builds the context itself from the factory's locator.
struct IProxyStubLocalFactory : IObject {
  static constexpr uint32_t iid = 0x9C6D308Au;

  virtual result_t QOR_CALL CreateProxy(uint32_t iid, IObject* channel, uint32_t handle_low, uint32_t handle_high,
                                        void** out) = 0;
  virtual result_t QOR_CALL CreateStub(uint32_t iid, IObject* target, void** out) = 0;
};

struct IProxyStubFactoryLookup : IObject {
  static constexpr uint32_t iid = 0x75D05098u;
  // Answered by the same interface.
  static constexpr uint32_t other_iid = 0xA96F285Bu;

  // Not supported (0x80000042).
  virtual result_t QOR_CALL Reserved3() = 0;
  virtual result_t QOR_CALL Reserved4() = 0;
  // The local factory of one interface.
  virtual result_t QOR_CALL GetFactory(uint32_t iid, void** out) = 0;
  virtual result_t QOR_CALL GetInterfaceIds(types::vector_t<uint32_t>* ids) = 0;
};

}  // namespace qor
