/*
 * Finds settings descriptors and builds default settings structures through the host locator.
 * CreateSettingsObject first calls FindSettingsDescriptor and then looks up the host allocator.
 * Every failure is thrown as a check exception naming this file.
 */
#include "qor/meta/settings_helper.h"

#include "qor/exception/exception.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/objclient.h"

namespace compatibility_layer {

namespace {
constexpr const char source_file[] = "settings_helper";
constexpr int32_t find_failed_line = 29;
constexpr int32_t no_descriptor_line = 36;
constexpr int32_t no_allocator_line = 38;
}  // namespace

const qor::StructDescriptor* FindSettingsDescriptor(qor::IServiceLocator* locator, uint32_t serId) {
  const qor::objptr_t<qor::IMetaInfoProvider> provider = qor::GetInterface<qor::IMetaInfoProvider>(locator);
  // GetInterface itself throws when the look-up fails. This line covers a look-up that succeeds
  // but hands out null.
  if (!provider) throw qor::CheckFailedException(source_file, find_failed_line);
  const qor::StructDescriptor* descriptor = nullptr;
  const qor::result_t answer = provider->FindDescriptor(serId, &descriptor);
  // There is no NullAsNotFound here, so a success without a descriptor returns null.
  // CreateSettingsObject checks for that and throws.
  if (qor::failed(answer)) throw qor::CheckResultFailedException(source_file, find_failed_line, answer);
  return descriptor;
}

qor::anydescrptr_holder_t CreateSettingsObject(qor::IServiceLocator* locator, uint32_t serId) {
  const qor::StructDescriptor* const descriptor = FindSettingsDescriptor(locator, serId);
  if (descriptor == nullptr) throw qor::CheckFailedException(source_file, no_descriptor_line);
  qor::objptr_t<qor::IAllocator> allocator;
  // NullAsNotFound makes a success that hands out no allocator count as a failure, so the holder
  // is never given a null allocator.
  const qor::result_t answer = qor::NullAsNotFound(qor::TryGetInterface(locator, allocator), allocator);
  if (qor::failed(answer)) throw qor::CheckResultFailedException(source_file, no_allocator_line, answer);
  return qor::anydescrptr_holder_t(descriptor, allocator.get());
}

}  // namespace compatibility_layer
