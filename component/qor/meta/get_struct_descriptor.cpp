/*
 * Fetches a descriptor from a provider the caller supplies. When there is none, it throws
 * SerializableObjectError carrying the serId, the provider's result and this file's location.
 */
#include "qor/meta/get_struct_descriptor.h"

#include "qor/exception/serializable_object_error.h"

namespace app_core::helpers {

namespace {
constexpr const char source_file[] = "get_struct_descriptor";
constexpr int32_t not_found_line = 40;
}  // namespace

const qor::StructDescriptor* GetStructDescriptor(qor::IMetaInfoProvider* provider, uint32_t serId) {
  const qor::StructDescriptor* descriptor = nullptr;
  // The provider must be non-null. NullAsNotFound turns a success without a descriptor into a
  // failure, so a descriptor that is returned is never null.
  const qor::result_t answer = qor::NullAsNotFound(provider->FindDescriptor(serId, &descriptor), descriptor);
  if (qor::failed(answer)) {
    throw SerializableObjectError(serId) << qor::result_holder_t{answer}
                                         << qor::source_location_t{source_file, not_found_line};
  }
  return descriptor;
}

}  // namespace app_core::helpers
