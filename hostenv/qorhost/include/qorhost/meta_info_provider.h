#pragma once

#include <map>
#include <mutex>

#include "qor/interfaces/meta_info.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's metainfo provider: the framework scheduler's condition structures, the user
// data of on-demand scans, the descriptors it is given, then a fallback provider (the schema
// module's) for the ids it lacks. Unknown ids answer 0x8000004C; the provider can be told
// to fail every look-up instead, or to answer success without a descriptor for an id.
class MetaInfoProvider final : public RefCounted<MetaInfoProvider, qor::IMetaInfoProvider> {
 public:
  MetaInfoProvider();

  qor::result_t QOR_CALL FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) override;
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }

  // The descriptor is lent and must outlive the provider.
  void provide(const qor::StructDescriptor* descriptor);
  // Asked for the ids this provider lacks; holds a reference. Null asks nobody.
  void set_fallback(qor::IMetaInfoProvider* fallback);
  // Answers success for the id but hands out no descriptor.
  void hand_out_null(uint32_t serId);
  void fail(qor::result_t code);
  unsigned finds() const;

 private:
  ~MetaInfoProvider() override = default;
  friend class RefCounted<MetaInfoProvider, qor::IMetaInfoProvider>;

  mutable std::mutex mutex_;
  std::map<uint32_t, const qor::StructDescriptor*> descriptors_;
  Ref<qor::IMetaInfoProvider> fallback_;
  qor::result_t failure_ = qor::results::ok;
  unsigned finds_ = 0;
};

}  // namespace qorhost
