#pragma once

// A host whose services the translation code needs over the whole schema: tracer, allocator,
// a metainfo provider of every descriptor of the catalogue, and the JSON document storage and
// structure serializer of the trace dumps. For tests that link setmorph_schema_catalogue.
#include <utility>

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/struct_serializer.h"
#include "qor/interfaces/tracer.h"
#include "qorhost/allocator.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/meta_info_provider.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"
#include "qorhost/struct_serializer.h"
#include "qorhost/tracer.h"
#include "schema/descriptor_tables.h"

struct CatalogueHost {
  CatalogueHost()
      : CatalogueHost(qorhost::Ref<qorhost::ServiceLocator>::make(), qorhost::Ref<qorhost::MetaInfoProvider>::make()) {}
  // Serves through a locator and a provider that the test already has.
  CatalogueHost(qorhost::Ref<qorhost::ServiceLocator> services, qorhost::Ref<qorhost::MetaInfoProvider> descriptors)
      : locator(std::move(services)), provider(std::move(descriptors)) {
    for (const qor::StructDescriptor* descriptor : schema::AllDescriptors()) provider->provide(descriptor);
    locator->provide(qor::ITracer::iid, tracer.get());
    locator->provide(qor::IAllocator::iid, allocator.get());
    locator->provide(qor::IMetaInfoProvider::iid, provider.get());
    locator->provide(qor::IDocumentStorage::iid, storage.get());
    locator->provide(qor::IStructSerializer::iid, serializer.get());
  }
  CatalogueHost(const CatalogueHost&) = delete;
  CatalogueHost& operator=(const CatalogueHost&) = delete;

  qor::IServiceLocator* services() const { return locator.get(); }

  qorhost::Ref<qorhost::ServiceLocator> locator;
  qorhost::Ref<qorhost::MetaInfoProvider> provider;
  qorhost::Ref<qorhost::RecordingTracer> tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::CountingAllocator> allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  qorhost::Ref<qorhost::JsonDocumentStorage> storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  qorhost::Ref<qorhost::StructSerializer> serializer = qorhost::Ref<qorhost::StructSerializer>::make(locator.get());
};
