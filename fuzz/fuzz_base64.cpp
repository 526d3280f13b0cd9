// Base64 text from outside: decoding may not read past the text nor fail on any byte
// sequence, and whatever it gives encodes to a text that decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/compatibility_layer/crypto_provider_base64.h"
#include "components/compatibility_layer/tollen/root_access.h"

// No older framework here: failures are traced nowhere.
tollen::Root* compatibility_layer::TollenRoot() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumdal_common::crypto_provider;
  if (size > 0xFFFF) return 0;
  const qor::string8_t text(reinterpret_cast<const char*>(data), size);
  const qor::string8_t bytes = base64DecodeNoThrow(text);
  if (base64DecodeNoThrow(base64EncodeNoThrow(bytes)) != bytes) std::abort();
  return 0;
}
