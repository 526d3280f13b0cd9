#pragma once

#include <utility>

#include "qor/any_struct.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/struct_serializer.h"
#include "qorhost/allocator.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"
#include "qorhost/struct_serializer.h"
#include "qorhost/tracer.h"
#include "schema/struct_traits.h"

namespace test_schema {

// The test schema's descriptor of a serId; null when it has none.
const qor::StructDescriptor* FindDescriptor(uint32_t serId);

template <typename T>
const qor::StructDescriptor* DescriptorOf() {
  return FindDescriptor(schema::ser_id_v<T>);
}

// A holder of `value`, created through the descriptor of T with `allocator`.
template <typename T>
qor::any_struct_t Hold(qor::IAllocator* allocator, T value = T()) {
  qor::any_struct_t holder(DescriptorOf<T>(), allocator);
  *static_cast<T*>(holder.object()) = std::move(value);
  return holder;
}

// A view for the host's services, which only read the structure when they write it out.
template <typename T>
qor::struct_view_t ViewOf(const T& object, qor::IAllocator* allocator = nullptr) {
  return {const_cast<T*>(&object), DescriptorOf<T>(), allocator};
}

// The schema module's metainfo provider over the test schema: every descriptor it holds,
// whether a table lists it or not.
class MetaInfoProvider final : public qorhost::RefCounted<MetaInfoProvider, qor::IMetaInfoProvider> {
 public:
  qor::result_t QOR_CALL FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) override;
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }

 private:
  ~MetaInfoProvider() override = default;
  friend class qorhost::RefCounted<MetaInfoProvider, qor::IMetaInfoProvider>;
};

// A JSON document storage that answers success and hands out nothing.
class EmptyHandedStorage final : public qorhost::RefCounted<EmptyHandedStorage, qor::IDocumentStorage> {
 public:
  qor::result_t QOR_CALL CreateJsonWriter(qor::IIO*, const qor::json_writer_options_t*,
                                          qor::IDocumentWriter** out) override {
    *out = nullptr;
    return qor::results::ok;
  }
  qor::result_t QOR_CALL ParseJson(qor::IIO*, uint32_t, qor::IDocument** out, qor::string8_t*) override {
    *out = nullptr;
    return qor::results::ok;
  }
};

// A host as the dumps need it: tracer, allocator, metainfo provider, JSON document storage
// and structure serializer, all present.
struct Host {
  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  qor::IServiceLocator* services() const { return locator.get(); }

  qorhost::Ref<qorhost::ServiceLocator> locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  qorhost::Ref<qorhost::RecordingTracer> tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::CountingAllocator> allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  qorhost::Ref<MetaInfoProvider> provider = qorhost::Ref<MetaInfoProvider>::make();
  qorhost::Ref<qorhost::JsonDocumentStorage> storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  qorhost::Ref<qorhost::StructSerializer> serializer = qorhost::Ref<qorhost::StructSerializer>::make(locator.get());
};

}  // namespace test_schema
