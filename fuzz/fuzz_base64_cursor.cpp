// Base64 text from outside through the framework's decoding cursor, under each flag
// combination chosen by the first byte: it may only give bytes or throw its own failures,
// never read past the text, and what it gives encodes to a text that decodes back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "qor/exception/exception.h"
#include "qor/text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor::text;
  if (size == 0 || size > 0xFFFF) return 0;
  const auto flags = static_cast<uint8_t>(data[0] & 6);
  const auto* text = reinterpret_cast<const char*>(data + 1);
  try {
    const qor::blob_t bytes = Base64Decode(detail::base64_decode_cursor_t(text, text + size - 1, flags));
    const qor::string8_t encoded = Base64Encode(detail::base64_encode_cursor_t(bytes.data(), bytes.data() + bytes.size()));
    const qor::blob_t back =
        Base64Decode(detail::base64_decode_cursor_t(encoded.data(), encoded.data() + encoded.size(), 0));
    if (back != bytes) std::abort();
  } catch (const bad_base64_character_exception&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
