/*
 * Indexes the catalogue's struct descriptors by serId once, at construction; find returns the
 * descriptor for a serId, or null when none is registered.
 */
#include "tollenhost/type_registry.h"

#include "components/compatibility_layer/tollen/catalogue.h"

namespace tollenhost {

TypeRegistry::TypeRegistry() {
  for (const qor::StructDescriptor* descriptor : tollen::CatalogueDescriptors())
    descriptors_.emplace(descriptor->serId, descriptor);
}

const qor::StructDescriptor* TypeRegistry::find(uint32_t serId) const noexcept {
  const auto found = descriptors_.find(serId);
  return found == descriptors_.end() ? nullptr : found->second;
}

}  // namespace tollenhost
