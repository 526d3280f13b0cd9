#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"

namespace qor {

// Hands a serializer the streams of one rope: an IIO (that also answers IByteRangeIO) over
// the request-data stream or over the secondary stream.
struct IStreamProvider : IObject {
  static constexpr uint32_t iid = 0x4578321Au;

  // Keys of GetStream.
  static constexpr uint32_t request_data = 0xB7AD6385u;
  static constexpr uint32_t secondary_data = 0x3BD781FCu;

  // The stream of `key` in `out` (not referenced: the stream lives as long as the provider's
  // caller keeps it); 0x80000042 for any other key.
  virtual result_t QOR_CALL GetStream(uint32_t key, void** out) = 0;
};

}  // namespace qor
