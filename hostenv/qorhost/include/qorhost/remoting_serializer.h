#pragma once

#include <atomic>
#include <cstdint>

#include "qor/interfaces/remoting_serializer.h"
#include "qor/interfaces/service_locator.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's remoting serializer: encodes the values of an argument block, or of any
// structure, by walking its descriptor, little-endian, and reads back exactly what it wrote.
// Held structures are found by serId through the metainfo provider of `locator`, which owns
// this service and so outlives it. Input comes from a peer: every length, count and serId is
// checked against the bytes left and the ids the provider knows, held structures nest at
// most `max_holder_depth` deep, and a read that fails changes nothing and keeps nothing: the
// whole input is checked before any value is set.
class RemotingSerializer final : public RefCounted<RemotingSerializer, qor::IRemotingSerializer, qor::IRopeSerializer> {
 public:
  static constexpr uint32_t max_holder_depth = 16;

  explicit RemotingSerializer(qor::IServiceLocator* locator) : locator_(locator) {}

  // The rope form is offered unless withheld.
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Serialize(const void* block, const qor::StructDescriptor* descriptor, qor::IAllocator* allocator,
                                   uint8_t** buffer, uint32_t* size) override;
  qor::result_t QOR_CALL Deserialize(const qor::remoting_data_t* data, const qor::remoting_args_t* args,
                                     uint32_t* consumed, uint32_t flags) override;

  qor::result_t QOR_CALL Serialize(const qor::remoting_args_t* args, qor::IObject** scratch,
                                   qor::IStreamProvider* streams, uint32_t reserved) override;
  qor::result_t QOR_CALL Deserialize(const qor::remoting_args_in_t* args, qor::IObject** scratch,
                                     qor::IStreamProvider* streams, uint32_t reserved) override;

  // Makes QueryInterface refuse the rope form, as a host without it does.
  void withhold_rope_form(bool on) { rope_withheld_ = on; }
  // In the rope form, the bytes of blobs longer than `bytes` go to the secondary stream;
  // UINT32_MAX (the default) keeps every blob in the request-data stream.
  void secondary_stream_above(uint32_t bytes) { secondary_above_ = bytes; }

 private:
  ~RemotingSerializer() override = default;
  friend class RefCounted<RemotingSerializer, qor::IRemotingSerializer, qor::IRopeSerializer>;

  qor::IServiceLocator* locator_;
  std::atomic<bool> rope_withheld_{false};
  std::atomic<uint32_t> secondary_above_{UINT32_MAX};
};

}  // namespace qorhost
