#pragma once

#include "qor/interfaces/io.h"
#include "qor/interfaces/stream_provider.h"

namespace qor::remoting {

// Hands a rope serializer the two streams of one call: writers when it serializes, readers
// when it deserializes. Lives on the caller's stack like the streams.
class StreamProvider final : public IStreamProvider {
 public:
  StreamProvider(IIO* request_data, IIO* secondary_data) noexcept
      : request_data_(request_data), secondary_data_(secondary_data) {}

  uint32_t QOR_CALL AddRef() override { return 0; }
  uint32_t QOR_CALL Release() override { return 0; }
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;
  result_t QOR_CALL GetStream(uint32_t key, void** out) override;

 private:
  IIO* request_data_;
  IIO* secondary_data_;
};

}  // namespace qor::remoting
