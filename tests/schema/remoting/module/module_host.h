#pragma once

// A host of the loaded schema module for the remoting tests: its allocator, tracer, remoting
// serializer, remoting service and the module's own metainfo provider, and the module's
// proxy/stub factory.
#include <filesystem>

#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_factory.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/direct_object_marshaller.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/meta_info_provider.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qorhost/remoting_serializer.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace remoting_module_test {

inline constexpr uint32_t proxy_stub_class = 0x03d885ad;
// The module's three metainfo providers, whose descriptors the host's provider serves.
inline constexpr uint32_t table_providers[] = {0x69fdebc9, 0xe3b6a52e, 0x7bcd1f8d};

// A stub's call context over a marshaller of one process, with no call scope.
class MarshallerCallContext final : public qorhost::RefCounted<MarshallerCallContext, qor::IStubCallContext> {
 public:
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (iid == qor::IObjectMarshaller::iid) return marshaller->QueryInterface(iid, out);
    return RefCounted::QueryInterface(iid, out);
  }
  qorhost::Ref<qorhost::DirectObjectMarshaller> marshaller = qorhost::Ref<qorhost::DirectObjectMarshaller>::make();

 private:
  ~MarshallerCallContext() override = default;
  friend class qorhost::RefCounted<MarshallerCallContext, qor::IStubCallContext>;
};

struct ModuleHost {
  ModuleHost();
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  // A new object of the module's class `clsid` asked for `iid`; null on failure.
  void* Create(uint32_t clsid, uint32_t iid);
  const qor::StructDescriptor* Descriptor(uint32_t serId) const;
  // The services of this host as a creation context with `flags`, without channel and
  // marshaller.
  qor::ProxyStubCreationContext Context(uint32_t flags) const;

  qorhost::Module module{std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so"};
  qorhost::Ref<qorhost::ServiceLocator> locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  qorhost::Ref<qorhost::CountingAllocator> allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  qorhost::Ref<qorhost::RecordingTracer> tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::RemotingSerializer> serializer =
      qorhost::Ref<qorhost::RemotingSerializer>::make(locator.get());
  qorhost::Ref<qorhost::RemotingService> service = qorhost::Ref<qorhost::RemotingService>::make();
  qorhost::Ref<qorhost::MetaInfoProvider> host_provider = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  qor::IMetaInfoProvider* provider = host_provider.get();
  qor::IProxyStubFactory* factory = nullptr;
};

}  // namespace remoting_module_test
