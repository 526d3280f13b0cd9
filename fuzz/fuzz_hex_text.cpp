// Hashes kept as hexadecimal text in product strings: any text either fails with one of the
// two texts' exceptions or gives bytes that write back as the lower-case form of the text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "components/compatibility_layer/hex_text.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "tollenhost/root_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;
  cStringObj product;
  if (tq_qor::AssignTollenString(qor::string8_t(text.c_str()), product) != 0) return 0;
  qor::blob_t bytes;
  try {
    bytes = tq_qor::HexTextToBlob(product);
  } catch (const std::runtime_error&) {
    return 0;
  }
  cStringObj written;
  tq_qor::BlobToHexText(bytes, written);
  qor::string8_t back;
  tq_qor::ToQorString8(written, back);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::string(back.data(), back.size()) != text) std::abort();
  return 0;
}
