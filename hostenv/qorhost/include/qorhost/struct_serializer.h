#pragma once

#include <atomic>

#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/struct_serializer.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's structure serializer: walks any structure through its descriptor, writing it
// into a document writer or reading it from a parsed document of JsonDocumentStorage.
// Held structures are found by serId through the metainfo provider of `locator`, which
// owns this service and so outlives it; it is not referenced.
class StructSerializer final : public RefCounted<StructSerializer, qor::IStructSerializer> {
 public:
  explicit StructSerializer(qor::IServiceLocator* locator) : locator_(locator) {}

  qor::result_t QOR_CALL Write(const qor::struct_view_t* source, qor::IDocumentWriter* writer, uint32_t flags,
                               uint32_t reserved) override;
  qor::result_t QOR_CALL Read(qor::IDocument* document, const qor::struct_view_t* target, uint32_t flags,
                              qor::string8_t* error) override;

  // 0 restores normal service.
  void fail_writes(qor::result_t code) { write_failure_ = code; }

 private:
  ~StructSerializer() override = default;
  friend class RefCounted<StructSerializer, qor::IStructSerializer>;

  qor::IServiceLocator* locator_;
  std::atomic<qor::result_t> write_failure_{0};
};

}  // namespace qorhost
