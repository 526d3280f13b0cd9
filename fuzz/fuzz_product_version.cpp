// Version texts from outside: the product's environment value ProductVersion (and the
// hotfix letters beside it), a module's version resource, and numbers read from environment
// values. A parsed version formats to a text that parses to the same numbers, a resource's
// text comes back as it was or not at all, and a plain decimal reads as its value.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "hostenv/win32_registry_controls.h"
#include "hostenv/win32_version_controls.h"
#include "input_lines.h"
#include "platform/hallmark/hallmark.h"
#include "version_text.h"

namespace {

using fuzz_input::text_of;
using qor::string16_t;

constexpr char16_t module_file[] = u"C:\\Program Files\\Quendra\\fuzzed.dll";

void set_environment_value(const char16_t* name, const string16_t& value) {
  const hallmark::ProductInfo& product = hallmark::GetLocalProductInfo();
  hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, product.GetEnvironmentKeyPath(), name, value);
}

// The value of a text of decimal digits alone, saturated at 32 bits; false for other texts.
bool plain_decimal(const string16_t& text, uint32_t& value) {
  if (text.empty()) return false;
  uint64_t number = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return false;
    number = std::min<uint64_t>(number * 10 + (unit - u'0'), 0x100000000ull);
  }
  value = static_cast<uint32_t>(std::min<uint64_t>(number, 0xFFFFFFFFu));
  return true;
}

void check_parsed_version() {
  const hallmark::ProductVersion version = hallmark::ParseProductVersion();
  set_environment_value(u"ProductVersion", hallmark::FormatVersion(version));
  const hallmark::ProductVersion again = hallmark::ParseProductVersion();
  for (int i = 0; i < 4; ++i)
    if (again.numbers[i] != version.numbers[i]) std::abort();
  if (version.numbers[3] != 0xFFFFFFFF && again.hotfix != version.hotfix) std::abort();
}

void check_number(const string16_t& text) {
  uint32_t expected = 0;
  if (!plain_decimal(text, expected)) return;
  set_environment_value(u"Count", text);
  if (hallmark::GetLocalProductInfo().GetNumber("Count", 7) != expected) std::abort();
}

// The resource's ProductVersion text from the fourth line, its file version from the fifth.
void check_version_resource(const std::vector<std::string_view>& lines) {
  hostenv::win32::FileVersionResource resource;
  const string16_t product_version = lines.size() > 3 ? text_of(lines[3]) : string16_t();
  if (!product_version.empty())
    resource.strings.push_back({u"ProductVersion", std::u16string(std::u16string_view(product_version))});
  const std::string_view fixed = lines.size() > 4 ? lines[4] : std::string_view();
  resource.has_fixed_info = !fixed.empty();
  for (size_t i = 0; i < fixed.size() && i < 4; ++i) resource.file_version[i] = static_cast<uint8_t>(fixed[i]);
  hostenv::win32::set_file_version_resource(module_file, resource);

  qor::string8_t expected;
  bool narrow = true;
  if (!product_version.empty()) {
    for (const char16_t unit : product_version) {
      narrow = narrow && unit < 0x80;
      expected.push_back(static_cast<char>(unit));
    }
  } else if (resource.has_fixed_info) {
    for (size_t i = 0; i < 4; ++i) {
      if (i > 0) expected.push_back('.');
      const std::string digits = std::to_string(resource.file_version[i]);
      expected.append(digits.data(), static_cast<uint32_t>(digits.size()));
    }
  }
  try {
    if (hallmark::ReadVersionResource(module_file) != expected || !narrow) std::abort();
  } catch (const std::bad_cast&) {
    if (narrow) std::abort();
  }
  hostenv::win32::remove_file_version_resource(module_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x2000) return 0;
  // Lines: ProductVersion, ProductType, ProductHotfix, then the version resource's
  // ProductVersion text and the bytes of its file version.
  const std::vector<std::string_view> lines = fuzz_input::lines_of(data, size);
  const string16_t version_text = text_of(lines[0]);
  set_environment_value(u"ProductVersion", version_text);
  if (lines.size() > 1) set_environment_value(u"ProductType", text_of(lines[1]));
  if (lines.size() > 2) {
    set_environment_value(u"ProductHotfix", text_of(lines[2]));
    hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, hallmark::GetLocalProductInfo().GetDataKeyPath(),
                                        u"ProductHotfix", text_of(lines[2]));
  }
  check_parsed_version();
  check_number(version_text);
  check_version_resource(lines);
  hostenv::win32::registry_clear();
  return 0;
}
