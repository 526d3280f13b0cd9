/*
 * Looks descriptors up by serId over the schema's tables and registers the host's services with
 * its locator.
 */
#include "test_host.h"

#include "schema/descriptor_tables.h"

namespace test_schema {

// The scan is linear, and the first descriptor with a matching serId wins.
const qor::StructDescriptor* FindDescriptor(uint32_t serId) {
  for (const qor::StructDescriptor* descriptor : schema::AllDescriptors())
    if (descriptor->serId == serId) return descriptor;
  return nullptr;
}

qor::result_t MetaInfoProvider::FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) {
  const qor::StructDescriptor* const found = test_schema::FindDescriptor(serId);
  // *out is left untouched here, so callers must check the result before reading it.
  if (found == nullptr) return qor::results::not_found;
  *out = found;
  return qor::results::ok;
}

Host::Host() {
  locator->provide(qor::ITracer::iid, tracer.get());
  locator->provide(qor::IAllocator::iid, allocator.get());
  locator->provide(qor::IMetaInfoProvider::iid, provider.get());
  locator->provide(qor::IDocumentStorage::iid, storage.get());
  locator->provide(qor::IStructSerializer::iid, serializer.get());
}

}  // namespace test_schema
