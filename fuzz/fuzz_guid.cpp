// Interface identifiers read from the product's INI file: any text either fails cleanly or
// parses into bytes whose text form parses back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qor/text/guid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::text::guid_bytes_t parsed{};
  const auto* text = reinterpret_cast<const char*>(data);
  if (qor::text::guid_from_text(text, static_cast<uint32_t>(size), parsed) != 0) return 0;

  const qor::string16_t written = qor::text::guid_to_text(parsed);
  std::string narrow;
  for (uint32_t i = 0; i < written.size(); ++i) narrow += static_cast<char>(written.data()[i]);
  qor::text::guid_bytes_t again{};
  if (qor::text::guid_from_text(narrow.data(), static_cast<uint32_t>(narrow.size()), again) != 0 || again != parsed)
    std::abort();
  return 0;
}
