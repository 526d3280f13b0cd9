// The product's stored settings as the converters read them: each profile of a policy kind
// holds component settings loaded by the older framework from their stored bytes, and the
// kind's converter reads them through the settings manager's dispatch. The input's first line
// names the kind by its settings id in hexadecimal; then, for each profile of the kind in
// order, a 32-bit little-endian byte count and that many stored bytes. A profile whose bytes
// are missing or do not load keeps new component settings of its class.
//
// Any stored settings either read, or the converter refuses them with an exception. What
// reads either is refused when written to a new product, or is then in the converter's own
// form, which written again reads back the same. Nothing is left allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "catalogue_host.h"
#include "policy_kinds.h"
#include "qor/exception/exception.h"
#include "tollenhost/root_object.h"

namespace {

using fuzz_policy::policy_type;
using fuzz_policy::Routes;

// The next stored blob of the input, moved past; empty when the input has none left.
std::string_view NextBlob(std::string_view& rest) {
  if (rest.size() < 4) {
    rest = {};
    return {};
  }
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<uint8_t>(rest[static_cast<size_t>(i)]);
  rest.remove_prefix(4);
  const std::string_view blob = rest.substr(0, count);
  rest.remove_prefix(blob.size());
  return blob;
}

void Load(tollenhost::RootObject& root, std::string_view blob, cTmProfileInfo& profile) {
  if (blob.empty()) return;
  cSerStruct* loaded = nullptr;
  tollen::Root* const framework = root.root();
  if (framework->primary->Deserialize(framework, &loaded, blob.data(), static_cast<uint32_t>(blob.size()), 0) < 0 ||
      loaded == nullptr)
    return;
  profile.m_settings.m_settingsObject.reset();
  profile.m_settings.m_settingsObject.m_ptr = loaded;
}

void ReadStored(tollenhost::RootObject& root, qor::IServiceLocator* locator, const fuzz_policy::Kind& kind,
                std::string_view stored) {
  ProfileStore product;
  fuzz_policy::FillStore(kind, product);
  for (const fuzz_policy::Profile& profile : kind.profiles) {
    if (profile.name == nullptr) break;
    Load(root, NextBlob(stored), product.profiles[profile.name]);
  }
  qor::any_struct_t read;
  try {
    read = Routes().getSettings(policy_type, kind.settingsId, locator, product);
  } catch (const std::exception&) {
    // The facade answers whatever a reading converter throws as a result code.
    return;
  }
  qor::any_struct_t written;
  if (fuzz_policy::ApplyToNewProduct(locator, kind, read, written))
    fuzz_policy::ExpectStableAfterWriting(locator, kind, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_policy::RunKindInput(data, size, 0x40000, ReadStored);
  return 0;
}
