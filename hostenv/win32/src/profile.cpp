/*
 * Implements GetPrivateProfileStringW by reading the whole INI file on each call. resolve_ini_path
 * maps the name to a host path, placing relative names under the Windows folder. read_file loads
 * the bytes, decode turns them into UTF-16, and find_value scans line by line for the key within
 * the named section. Section and key names match without regard to case, and the first matching
 * key in any matching section wins. The value is copied into the caller's buffer, cut to fit with
 * ERROR_MORE_DATA when it is too long.
 */
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "internal/host_paths.h"
#include "internal/text16.h"

namespace {

using namespace hostenv::win32::detail;

// '\n' is not counted as blank because lines are already split on it; '\r' is, so CRLF lines trim
// cleanly.
bool is_blank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\v' || unit == u'\f'; }

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// As Windows does, a value enclosed in matching single or double quotes loses them.
std::u16string_view unquoted(std::u16string_view value) {
  // Example: 'a b' becomes a b, while "x' keeps both quotes because they differ.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::u16string decode(const std::string& bytes) {
  // A leading FF FE marks little-endian UTF-16 and is skipped; a trailing odd byte is dropped.
  // Anything else is read as UTF-8, with a leading byte-order mark removed first.
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
  }
  std::string_view utf8(bytes);
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return from_utf8(utf8);
}

std::optional<std::u16string> find_value(std::u16string_view text, std::u16string_view section,
                                         std::u16string_view key) {
  bool in_section = false;
  while (!text.empty()) {
    const auto end = text.find(u'\n');
    const auto line = trimmed(text.substr(0, end));
    // When no '\n' is left, the rest is the last line and the loop ends.
    text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);
    // Lines starting with ';' are comments.
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const auto close = line.find(u']');
      // A header with no ']' clears in_section, so its keys are ignored. Example: "[ Main ]"
      // matches section "main".
      in_section = close != std::u16string_view::npos && equal_no_case(trimmed(line.substr(1, close - 1)), section);
      continue;
    }
    const auto equals = line.find(u'=');
    // Lines without '=' are skipped.
    if (!in_section || equals == std::u16string_view::npos) continue;
    if (equal_no_case(trimmed(line.substr(0, equals)), key))
      return std::u16string(unquoted(trimmed(line.substr(equals + 1))));
  }
  return std::nullopt;
}

std::string resolve_ini_path(std::u16string_view name) {
  // A name that starts with a separator is taken as an absolute path.
  if (!name.empty() && is_separator(name.front())) return to_host_path(name);
  const auto folder = windows_folder();
  // With no Windows folder, the empty path is later treated as a missing file.
  if (folder.empty()) return {};
  return to_host_path(folder + u'/' + std::u16string(name));
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultText, LPWSTR returned,
                                      DWORD size, LPCWSTR fileName) {
  // The buffer is emptied before any error return, so every failure leaves an empty string.
  if (size > 0 && returned) returned[0] = u'\0';
  if (const auto injected = enter_call("GetPrivateProfileStringW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    if (appName == nullptr || keyName == nullptr || fileName == nullptr || returned == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::u16string value;
    const auto path = resolve_ini_path(fileName);
    const auto contents = path.empty() ? std::nullopt : read_file(path);
    const auto found = contents ? find_value(decode(*contents), appName, keyName) : std::nullopt;
    if (found) {
      value = *found;
      SetLastError(ERROR_SUCCESS);
    } else {
      // The default loses its trailing blanks; a missing file, section or key reads as
      // "file not found".
      if (defaultText) {
        value = defaultText;
        while (!value.empty() && is_blank(value.back())) value.pop_back();
      }
      SetLastError(ERROR_FILE_NOT_FOUND);
    }
    // With a zero size nothing is written, but the error code set above still tells the caller
    // whether the key was found.
    if (size == 0) return 0;
    if (value.size() >= size) {
      std::copy_n(value.begin(), size - 1, returned);
      returned[size - 1] = u'\0';
      SetLastError(ERROR_MORE_DATA);
      // Example: size 4 with value "abcdef" copies "abc", returns 3, and sets ERROR_MORE_DATA.
      return size - 1;
    }
    std::copy(value.begin(), value.end(), returned);
    returned[value.size()] = u'\0';
    return static_cast<DWORD>(value.size());
  });
}

}  // extern "C"
