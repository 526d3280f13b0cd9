#include "qorhost/meta_info_provider.h"

namespace qorhost {

qor::result_t MetaInfoProvider::FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) {
  std::lock_guard lock(mutex_);
  ++finds_;
  if (qor::failed(failure_)) return failure_;
  const auto found = descriptors_.find(serId);
  if (found == descriptors_.end()) return qor::results::not_found;
  *out = found->second;
  return qor::results::ok;
}

void MetaInfoProvider::provide(const qor::StructDescriptor* descriptor) {
  std::lock_guard lock(mutex_);
  descriptors_[descriptor->serId] = descriptor;
}

void MetaInfoProvider::fail(qor::result_t code) {
  std::lock_guard lock(mutex_);
  failure_ = code;
}

unsigned MetaInfoProvider::finds() const {
  std::lock_guard lock(mutex_);
  return finds_;
}

}  // namespace qorhost
