/*
 * Converts between hexadecimal text and byte blobs, two digits per byte with the high nibble
 * first.
 */
#include "components/compatibility_layer/hex_text.h"

#include <stdexcept>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"

namespace tq_qor {

namespace {

// Accepts digits of either case; any other character throws runtime_error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error("non hex char");
}

}  // namespace

qor::blob_t HexTextToBlob(const cStringObj& text) {
  qor::string8_t narrow;
  ToQorString8(text, narrow);
  qor::blob_t bytes({}, narrow.size() / 2);
  // Pairs are read from the front: "0aFf" gives bytes 0A FF, and an odd length such as "abc"
  // throws after the first byte.
  for (size_t i = 0; i < narrow.size(); i += 2) {
    const int high = HexDigit(narrow[i]);
    if (i + 1 == narrow.size()) throw std::runtime_error("non paired hex char");
    bytes.push_back(static_cast<uint8_t>(high * 16 + HexDigit(narrow[i + 1])));
  }
  return bytes;
}

void BlobToHexText(const qor::blob_t& bytes, cStringObj& text) {
  constexpr char digits[] = "0123456789abcdef";
  qor::string8_t narrow;
  for (const uint8_t byte : bytes) {
    // Output digits are lowercase: byte 0xAB gives "ab".
    narrow.push_back(digits[byte >> 4]);
    narrow.push_back(digits[byte & 0xF]);
  }
  dremo_settings_compatibility::detail::StoreText(narrow, text);
}

}  // namespace tq_qor
