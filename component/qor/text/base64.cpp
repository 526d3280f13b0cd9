/*
 * Turns cursor output into text and bytes; each loop runs until the cursor answers a count of 0.
 */
#include "qor/text/base64.h"

namespace qor::text {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

string8_t Base64Encode(detail::base64_encode_cursor_t cursor) {
  string8_t text;
  // Reserves 4 characters per 3 bytes, rounded up, so 5 bytes reserve 8. A count below 4 pads the
  // group: 1 byte gives two characters and "==".
  text.reserve((cursor.remaining() + 2) / 3 * 4);
  uint8_t sextets[4];
  for (uint32_t count = cursor.encode_group(sextets); count != 0; count = cursor.encode_group(sextets)) {
    for (uint32_t i = 0; i < 4; ++i) text.push_back(i < count ? alphabet[sextets[i]] : '=');
  }
  return text;
}

blob_t Base64Decode(detail::base64_decode_cursor_t cursor) {
  blob_t bytes;
  bytes.reserve((cursor.remaining() + 3) / 4 * 3);
  uint8_t quantum[3];
  for (uint32_t count = cursor.decode_quantum(quantum); count != 0; count = cursor.decode_quantum(quantum))
    bytes.append(quantum, quantum + count);
  return bytes;
}

}  // namespace qor::text
