// Task ids from the management side: the parser either fills every member or throws one of
// its failures, and the group-task name split likewise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "components/compatibility_layer/task_id_parser.h"
#include "qor/exception/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  const qor::string8_t text(reinterpret_cast<const char*>(data), size);
  try {
    const compatibility_layer::TaskIdParser parser(text);
    if (parser.profileName.empty()) std::abort();
  } catch (const qor::CheckFailedException&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  try {
    compatibility_layer::SplitTaskProfileName(text);
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
