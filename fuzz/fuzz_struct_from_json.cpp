// JSON text from outside read back into structures through the host's document storage and
// structure serializer: any input either fills the target or fails with a framework
// exception, and leaks nothing.
#include <cstddef>
#include <cstdint>

#include "helpers/qor_struct_from_json.h"
#include "qor/exception/exception.h"
#include "schema/structures.h"
#include "test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_schema::Host host;
  const qor::string8_t text(reinterpret_cast<const char*>(data), size);
  dremo_settings_compatibility::orvo::DumpTest::EveryType every;
  dremo_settings_compatibility::Task::Settings envelope;
  try {
    meta::helpers::FromJson(host.services(), text, 0x7e570001, &every);
  } catch (const qor::exception&) {
  }
  try {
    meta::helpers::FromJson(host.services(), text, 0x4ab9be17, &envelope);
  } catch (const qor::exception&) {
  }
  return 0;
}
