// A policy from the management server: JSON text read into the real schema's structure of
// one policy kind, then applied through the settings manager's dispatch to the converter,
// which writes the product profiles. The input's first line names the kind by its settings id
// in hexadecimal; the rest is the JSON text.
//
// Any text either fails to read, or the converter refuses it as a failed conversion, or it
// applies. What applied reads back from the profiles; written to a new product and read
// again, it gives the same settings. Nothing is left allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "catalogue_host.h"
#include "helpers/qor_struct_from_json.h"
#include "policy_kinds.h"
#include "qor/exception/exception.h"
#include "qor/meta/settings_helper.h"
#include "tollenhost/root_object.h"

namespace {

void ApplyAndReadBack(qor::IServiceLocator* locator, const fuzz_policy::Kind& kind, std::string_view text) {
  qor::any_struct_t policy = compatibility_layer::CreateSettingsObject(locator, kind.settingsId);
  try {
    meta::helpers::FromJson(locator, qor::string8_t(text.data(), text.size()), kind.settingsId, policy.object());
  } catch (const qor::exception&) {
    return;
  }
  qor::any_struct_t read;
  if (fuzz_policy::ApplyToNewProduct(locator, kind, policy, read))
    fuzz_policy::ExpectStableAfterWriting(locator, kind, read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_policy::RunKindInput(data, size, 0x10000,
                            [](tollenhost::RootObject&, qor::IServiceLocator* locator, const fuzz_policy::Kind& kind,
                               std::string_view text) { ApplyAndReadBack(locator, kind, text); });
  return 0;
}
