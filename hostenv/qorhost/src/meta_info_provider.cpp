/*
 * Answers struct descriptors by serId, first from its own table and then from an optional fallback
 * provider. The table starts with the scheduler condition descriptors and the scan user data
 * descriptor. Tests can set a failure that every find answers, make a serId answer a null
 * descriptor, and read how many finds were made.
 */
#include "qorhost/meta_info_provider.h"

#include "qorhost/scan_user_data.h"
#include "qorhost/scheduler_conditions.h"

namespace qorhost {

MetaInfoProvider::MetaInfoProvider() {
  for (const qor::StructDescriptor* descriptor : SchedulerConditionDescriptors()) provide(descriptor);
  provide(ScanUserDataDescriptor());
}

qor::result_t MetaInfoProvider::FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) {
  Ref<qor::IMetaInfoProvider> fallback;
  {
    std::lock_guard lock(mutex_);
    // The count is taken before the failure check, so failed finds count too.
    ++finds_;
    if (qor::failed(failure_)) return failure_;
    const auto found = descriptors_.find(serId);
    if (found != descriptors_.end()) {
      *out = found->second;
      return qor::results::ok;
    }
    fallback = fallback_;
  }
  // Outside the lock: the fallback may be another of these providers.
  if (!fallback) return qor::results::not_found;
  return fallback->FindDescriptor(serId, out);
}

void MetaInfoProvider::set_fallback(qor::IMetaInfoProvider* fallback) {
  // The reference added here is the one that held carries into fallback_; passing null clears the
  // fallback.
  if (fallback != nullptr) fallback->AddRef();
  Ref<qor::IMetaInfoProvider> held(fallback);
  std::lock_guard lock(mutex_);
  fallback_ = std::move(held);
}

void MetaInfoProvider::provide(const qor::StructDescriptor* descriptor) {
  std::lock_guard lock(mutex_);
  // A later descriptor with the same serId replaces the earlier one.
  descriptors_[descriptor->serId] = descriptor;
}

void MetaInfoProvider::hand_out_null(uint32_t serId) {
  std::lock_guard lock(mutex_);
  // The entry is still found, so FindDescriptor answers ok with a null descriptor instead of
  // asking the fallback.
  descriptors_[serId] = nullptr;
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
