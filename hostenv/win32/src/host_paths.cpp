/*
 * Holds the configured Windows folder and DLL directory behind one mutex, and converts
 * Windows-style paths to host paths. Setters store a copy and getters return a copy, both under
 * the lock. answer_buffer_query follows the Win32 convention of reporting the needed size when the
 * text does not fit.
 */
#include "internal/host_paths.h"

#include <algorithm>
#include <mutex>

#include "hostenv/win32_folder_controls.h"
#include "internal/text16.h"

namespace hostenv::win32 {

namespace {

std::mutex folders_mutex;
std::u16string windows_folder_path;
std::u16string dll_directory_path;

constexpr std::u16string_view dll_suffix = u".dll";

}  // namespace

void set_windows_folder(std::u16string_view path) {
  std::lock_guard lock(folders_mutex);
  windows_folder_path = path;
}

void set_dll_directory(std::u16string_view path) {
  std::lock_guard lock(folders_mutex);
  dll_directory_path = path;
}

namespace detail {

bool is_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

std::u16string_view file_part(std::u16string_view path) {
  const auto last = std::find_if(path.rbegin(), path.rend(), is_separator);
  // rend() minus last counts the units up to and including the last separator, so "a\b.dll" gives
  // 7 - 5 = 2 and "b.dll"; with no separator the count is 0 and the whole path is returned.
  return path.substr(static_cast<size_t>(path.rend() - last));
}

std::string to_host_path(std::u16string_view path) {
  std::u16string host(path);
  std::replace(host.begin(), host.end(), u'\\', u'/');
  const auto name = file_part(host);
  // Requires a stem, so a bare ".dll" stays unchanged, while "C:\Win\USER32.DLL" becomes
  // "C:/Win/USER32.so".
  if (name.size() > dll_suffix.size() &&
      equal_no_case(name.substr(name.size() - dll_suffix.size()), dll_suffix)) {
    host.replace(host.size() - dll_suffix.size(), dll_suffix.size(), u".so");
  }
  return to_utf8(host);
}

std::u16string windows_folder() {
  std::lock_guard lock(folders_mutex);
  return windows_folder_path;
}

std::u16string dll_directory() {
  std::lock_guard lock(folders_mutex);
  return dll_directory_path;
}

uint32_t answer_buffer_query(std::u16string_view text, uint32_t size, char16_t* buffer) {
  const auto length = static_cast<uint32_t>(text.size());
  // For 5 units of text, a null buffer or a size of 5 or less answers 6, counting the terminator;
  // a size of 6 copies the text and answers 5.
  if (buffer == nullptr || size <= length) return length + 1;
  std::copy(text.begin(), text.end(), buffer);
  buffer[length] = u'\0';
  return length;
}

}  // namespace detail

}  // namespace hostenv::win32
