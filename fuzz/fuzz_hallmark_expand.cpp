// "%NAME%" references in texts from outside, expanded by the product's environment values
// in the registry (which refer to each other) and by process variables: expansion ends, a
// text without a pair stays as it is, and the expanded text grows by at most one value for
// each of the references that are followed.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hostenv/win32_registry_controls.h"
#include "input_lines.h"
#include "platform/hallmark/hallmark.h"

extern char** environ;

namespace {

using fuzz_input::text_of;
using qor::string16_t;

// Every reference but the last that the expansion may follow.
constexpr uint32_t followed_references = 14;

bool has_pair(const string16_t& text) {
  const std::u16string_view view(text);
  const size_t first = view.find(u'%');
  return first != std::u16string_view::npos && view.find(u'%', first + 1) != std::u16string_view::npos;
}

// The longest value of a process variable, in bytes, which is at least its length in units.
size_t longest_variable() {
  size_t longest = 0;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos) longest = std::max(longest, text.size() - equals - 1);
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x2000) return 0;
  const hallmark::ProductInfo& product = hallmark::GetLocalProductInfo();
  const string16_t environment_key = product.GetEnvironmentKeyPath();

  // The first line is the text; "NAME=VALUE" lines are environment values, and those that
  // start with "$" process variables whose names start with "FUZZ".
  const std::vector<std::string_view> lines = fuzz_input::lines_of(data, size);
  const string16_t text = text_of(lines[0]);
  std::vector<std::string> variables;
  size_t longest_value = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view name;
    std::string_view value;
    if (!fuzz_input::split_pair(lines[i], name, value)) continue;
    const string16_t value_text = text_of(value);
    longest_value = std::max<size_t>(longest_value, value_text.size());
    if (!name.empty() && name[0] == '$') {
      variables.push_back("FUZZ" + std::string(name.substr(1)));
      setenv(variables.back().c_str(), std::string(value).c_str(), 1);
    } else {
      hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, environment_key, text_of(name), value_text);
    }
  }

  longest_value = std::max(longest_value, longest_variable());
  string16_t expanded;
  const bool referred = product.ExpandReferences(text, expanded);
  if (referred != has_pair(text)) std::abort();
  if (!referred && expanded != text) std::abort();
  if (expanded.size() > text.size() + followed_references * longest_value) std::abort();
  if (referred && product.GetValue(text) != expanded) std::abort();

  string16_t process_expanded(u"kept");
  const qor::result_t result = hallmark::ExpandProcessEnvironment(text, process_expanded);
  if (result != qor::results::ok && result != qor::results::false_) std::abort();
  // A "%" without a partner is reported as a reference that stayed.
  if (!has_pair(text)) {
    const bool lone_sign = std::u16string_view(text).find(u'%') != std::u16string_view::npos;
    if (result != (lone_sign ? qor::results::false_ : qor::results::ok) || process_expanded != text) std::abort();
  }

  for (const std::string& name : variables) unsetenv(name.c_str());
  hostenv::win32::registry_clear();
  return 0;
}
