#pragma once

// The host services that remoting needs, over the schema catalogue: a counting allocator, a
// recording tracer, a metainfo provider of every schema descriptor, the remoting serializer
// and an object marshaller for one process.
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/interfaces/tracer.h"
#include "qorhost/allocator.h"
#include "qorhost/direct_object_marshaller.h"
#include "qorhost/meta_info_provider.h"
#include "qorhost/ref_counted.h"
#include "qorhost/remoting_serializer.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"
#include "schema/descriptor_tables.h"

namespace remoting_test {

struct Host {
  Host() {
    for (const qor::StructDescriptor* descriptor : schema::AllDescriptors()) provider->provide(descriptor);
    locator->provide(qor::IAllocator::iid, allocator.get());
    locator->provide(qor::ITracer::iid, tracer.get());
    locator->provide(qor::IMetaInfoProvider::iid, provider.get());
    locator->provide(qor::IRemotingSerializer::iid, static_cast<qor::IRemotingSerializer*>(serializer.get()));
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  qorhost::Ref<qorhost::ServiceLocator> locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  qorhost::Ref<qorhost::CountingAllocator> allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  qorhost::Ref<qorhost::RecordingTracer> tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::MetaInfoProvider> provider = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  qorhost::Ref<qorhost::RemotingSerializer> serializer =
      qorhost::Ref<qorhost::RemotingSerializer>::make(locator.get());
  qorhost::Ref<qorhost::DirectObjectMarshaller> marshaller = qorhost::Ref<qorhost::DirectObjectMarshaller>::make();
};

}  // namespace remoting_test
