// IP address values read by the older framework's serialization: any text either fails with
// the parse result or gives a value whose written text reads back as the same value, and any
// blob either fails cleanly or gives a value whose written blob is the bytes it consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/compatibility_layer/tollen/ip_value_handlers.h"
#include "components/compatibility_layer/tollen/vector.h"
#include "tollenhost/root_object.h"

namespace {

constexpr int32_t not_an_address = static_cast<int32_t>(0x8000004Bu);

template <typename Value>
void check_blob(const tollen::ValueHandlerTable& handlers, const uint8_t* data, size_t size) {
  tollen::BinaryReader reader{data, static_cast<uint32_t>(size), 0};
  Value value{};
  if (handlers.ReadBinary(&reader, &value) != 0) return;
  if (reader.position > size) std::abort();
  cVector<uint8_t> blob;
  if (handlers.WriteBinary(&value, &blob) != 0) std::abort();
  if (blob.count() != reader.position || std::memcmp(blob.begin(), data, reader.position) != 0) std::abort();
}

void check_text(const std::string& text) {
  tq::IpValue value{};
  const int32_t result = tq::ParseIpValueText(text.c_str(), value);
  if (result == not_an_address) return;
  if (result != 0) std::abort();
  char written[64];
  tq::FormatIpValueText(value, written, sizeof written);
  tq::IpValue again{};
  if (tq::ParseIpValueText(written, again) != 0 || std::memcmp(&again, &value, sizeof value) != 0) std::abort();

  uint32_t v4 = 0;
  tq::ParseIpV4ValueText(text.c_str(), v4);
  tq::IpV6Value v6{};
  tq::ParseIpV6ValueText(text.c_str(), v6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  check_blob<tq::IpValue>(tq::ip_value_handlers, data, size);
  check_blob<uint32_t>(tq::ipv4_value_handlers, data, size);
  check_blob<tq::IpV6Value>(tq::ipv6_value_handlers, data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') == std::string::npos) check_text(text);
  return 0;
}
