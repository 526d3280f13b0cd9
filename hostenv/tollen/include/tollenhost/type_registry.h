#pragma once

#include <cstdint>
#include <unordered_map>

#include "qor/meta/struct_descriptor.h"

namespace tollenhost {

// The older framework's type registry: the serializable descriptor of every product
// structure class, by structure id.
class TypeRegistry {
 public:
  TypeRegistry();

  // Null for an id the registry does not know.
  const qor::StructDescriptor* find(uint32_t serId) const noexcept;

 private:
  std::unordered_map<uint32_t, const qor::StructDescriptor*> descriptors_;
};

}  // namespace tollenhost
