// JSON text from outside read back into structures through the host's document storage and
// structure serializer: any input either fills the target or fails with a framework
// exception, and leaks nothing. What it fills writes as JSON that reads back into a structure
// that writes the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/exception/exception.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

template <typename Structure>
void read_and_write_back(test_schema::Host& host, const qor::string8_t& text, uint32_t serId) {
  Structure read;
  try {
    meta::helpers::FromJson(host.services(), text, serId, &read);
  } catch (const qor::exception&) {
    return;
  }
  const qor::string8_t written = meta::helpers::ToJson(host.services(), test_schema::ViewOf(read));
  Structure again;
  try {
    meta::helpers::FromJson(host.services(), written, serId, &again);
  } catch (const qor::exception&) {
    std::abort();
  }
  if (meta::helpers::ToJson(host.services(), test_schema::ViewOf(again)) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_schema::Host host;
  const qor::string8_t text(reinterpret_cast<const char*>(data), size);
  read_and_write_back<dremo_settings_compatibility::orvo::DumpTest::EveryType>(host, text, 0x7e570001);
  read_and_write_back<dremo_settings_compatibility::Task::Settings>(host, text, 0x4ab9be17);
  return 0;
}
