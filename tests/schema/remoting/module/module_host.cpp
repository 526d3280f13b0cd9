/*
 * Assembles a host for the proxy/stub module under test. It registers the allocator, tracer,
 * serializer and service with the locator, then creates each table-provider class and hands the
 * descriptors it can find to host_provider. Only after that does it register `provider` and create
 * the proxy/stub factory. Create resolves a class through the module's object factory using that
 * locator, so every service is registered before any object is made.
 */
#include "module_host.h"

#include <gtest/gtest.h>

namespace remoting_module_test {

ModuleHost::ModuleHost() {
  locator->provide(qor::IAllocator::iid, allocator.get());
  locator->provide(qor::ITracer::iid, tracer.get());
  locator->provide(qor::IRemotingSerializer::iid, static_cast<qor::IRemotingSerializer*>(serializer.get()));
  locator->provide(qor::IRemotingService::iid, service.get());
  for (const uint32_t clsid : table_providers) {
    // A missing table fails the expectation, but construction still goes on to the next table.
    auto* const table = static_cast<qor::IMetaInfoEnumerator*>(Create(clsid, qor::IMetaInfoEnumerator::iid));
    EXPECT_NE(table, nullptr);
    if (table == nullptr) continue;
    qor::types::vector_t<uint32_t> ids;
    EXPECT_EQ(table->EnumSerIds(&ids), 0);
    for (const uint32_t id : ids) {
      const qor::StructDescriptor* descriptor = nullptr;
      // An id whose descriptor cannot be found is skipped without any report.
      if (qor::succeeded(table->FindDescriptor(id, &descriptor))) host_provider->provide(descriptor);
    }
    table->Release();
  }
  locator->provide(qor::IMetaInfoProvider::iid, provider);
  factory = static_cast<qor::IProxyStubFactory*>(Create(proxy_stub_class, qor::IProxyStubFactory::iid));
  // `factory` stays null if creation failed, and the destructor allows for that.
  EXPECT_NE(factory, nullptr);
}

ModuleHost::~ModuleHost() {
  if (factory) factory->Release();
}

void* ModuleHost::Create(uint32_t clsid, uint32_t iid) {
  qor::IObjectFactory* class_factory = nullptr;
  // Returns null whether the class factory or the instance could not be made. The class factory is
  // released in either case once CreateInstance has run.
  if (qor::failed(module.get_object_factory(locator.get(), clsid, &class_factory))) return nullptr;
  void* object = nullptr;
  if (qor::failed(class_factory->CreateInstance(locator.get(), iid, &object))) object = nullptr;
  class_factory->Release();
  return object;
}

qor::ProxyStubCreationContext ModuleHost::Context(uint32_t flags) const {
  // The context has no channel and no marshaller; callers set those fields themselves, as
  // TappedProxy does.
  return {locator.get(), allocator.get(), tracer.get(), static_cast<qor::IRemotingSerializer*>(serializer.get()),
          service.get(), nullptr, nullptr, provider, flags};
}

const qor::StructDescriptor* ModuleHost::Descriptor(uint32_t serId) const {
  const qor::StructDescriptor* descriptor = nullptr;
  // Returns null when there is no provider or the id is unknown.
  if (provider == nullptr || qor::failed(provider->FindDescriptor(serId, &descriptor))) return nullptr;
  return descriptor;
}

}  // namespace remoting_module_test
