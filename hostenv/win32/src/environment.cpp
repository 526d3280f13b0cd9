/*
 * Implements ExpandEnvironmentStringsW over the process environment. expand scans for %name% pairs
 * and replaces each with the value that variable finds by a case-insensitive lookup in environ,
 * leaving unknown or empty names as written. The exported function first honours an injected
 * failure. It then answers the length needed with the terminator, and writes the text only when
 * the buffer holds it all.
 */
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "internal/text16.h"

extern char** environ;

namespace {

using namespace hostenv::win32::detail;

std::optional<std::u16string> variable(std::u16string_view name) {
  // The first entry whose name matches wins; entries without '=' are skipped.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (equal_no_case(from_utf8(text.substr(0, equals)), name)) return from_utf8(text.substr(equals + 1));
  }
  return std::nullopt;
}

std::u16string expand(std::u16string_view source) {
  std::u16string out;
  while (!source.empty()) {
    const auto open = source.find(u'%');
    const auto close = open == std::u16string_view::npos ? open : source.find(u'%', open + 1);
    // A lone '%' with no partner ends the scan, and the rest of the text is copied unchanged.
    if (close == std::u16string_view::npos) break;
    out += source.substr(0, open);
    const auto name = source.substr(open + 1, close - open - 1);
    const auto value = name.empty() ? std::nullopt : variable(name);
    if (value) {
      out += *value;
      source.remove_prefix(close + 1);
    } else {
      // The closing sign may open the next reference.
      out += source.substr(open, close - open);
      source.remove_prefix(close);
    }
  }
  out += source;
  return out;
}

}  // namespace

extern "C" {

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (const auto injected = enter_call("ExpandEnvironmentStringsW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    if (source == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const auto expanded = expand(source);
    const auto needed = static_cast<DWORD>(expanded.size() + 1);
    if (destination && size >= needed) {
      std::copy(expanded.begin(), expanded.end(), destination);
      destination[expanded.size()] = u'\0';
    }
    return needed;
  });
}

}  // extern "C"
