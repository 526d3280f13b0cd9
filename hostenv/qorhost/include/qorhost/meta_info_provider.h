#pragma once

#include <map>
#include <mutex>

#include "qor/interfaces/meta_info.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// A metainfo provider over the descriptors it is given, standing in for the schema module's.
// Unknown ids answer 0x8000004C; the provider can be told to fail every look-up instead.
class MetaInfoProvider final : public RefCounted<MetaInfoProvider, qor::IMetaInfoProvider> {
 public:
  qor::result_t QOR_CALL FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) override;
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }

  // The descriptor is lent and must outlive the provider.
  void provide(const qor::StructDescriptor* descriptor);
  void fail(qor::result_t code);
  unsigned finds() const;

 private:
  ~MetaInfoProvider() override = default;
  friend class RefCounted<MetaInfoProvider, qor::IMetaInfoProvider>;

  mutable std::mutex mutex_;
  std::map<uint32_t, const qor::StructDescriptor*> descriptors_;
  qor::result_t failure_ = qor::results::ok;
  unsigned finds_ = 0;
};

}  // namespace qorhost
