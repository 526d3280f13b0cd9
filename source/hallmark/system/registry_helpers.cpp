#include "system/registry_helpers.h"

#include <algorithm>

#include "qor/win32_result.h"

namespace qor::system {

namespace {

// Values up to this many units are read into a buffer on the stack and copied, so that the
// output grows at most to their exact length.
constexpr uint32_t stack_units = 64;
// From this retry on the needed size is doubled, which outgrows any value, also one of an
// odd byte size that the halving alone never covers.
constexpr uint32_t retries_before_doubling = 5;

bool is_text_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The units of a value read as text: one terminator at the end is not part of it.
uint32_t text_units(DWORD type, const char16_t* buffer, DWORD bytes) {
  uint32_t units = bytes / sizeof(char16_t);
  if (is_text_type(type) && units != 0 && buffer[units - 1] == u'\0') --units;
  return units;
}

bool try_reserve(string16_t& out, uint32_t units) noexcept {
  if (units > string16_t::max_size) return false;
  try {
    out.reserve(units);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

result_t RegistryKey::Close() noexcept {
  if (key_ == nullptr) return results::ok;
  const LSTATUS status = RegCloseKey(key_);
  key_ = nullptr;
  return Win32ErrorToResult(static_cast<uint32_t>(status));
}

DWORD OpenRegistryKey(DWORD& error, HKEY& key, HKEY parent, const char16_t* path, REGSAM access) noexcept {
  HKEY opened = nullptr;
  error = static_cast<DWORD>(RegOpenKeyExW(parent, path, 0, access, &opened));
  if (error == ERROR_SUCCESS) key = opened;
  return error;
}

DWORD QueryRegistryString(DWORD& error, HKEY key, const char16_t* name, DWORD type, string16_t& out) noexcept {
  out.clear();
  for (uint32_t retries = 0;; ++retries) {
    char16_t stack_buffer[stack_units];
    const bool on_stack = out.capacity() < stack_units;
    char16_t* const buffer = on_stack ? stack_buffer : out.data();
    const uint32_t units = on_stack ? stack_units : std::min<uint32_t>(out.capacity(), string16_t::max_size);
    DWORD bytes = units * sizeof(char16_t);
    DWORD value_type = REG_NONE;
    const auto status = static_cast<DWORD>(
        RegQueryValueExW(key, name, nullptr, &value_type, reinterpret_cast<BYTE*>(buffer), &bytes));

    if (status == ERROR_SUCCESS) {
      if (value_type != type) return error = ERROR_DATATYPE_MISMATCH;
      const uint32_t length = text_units(value_type, buffer, bytes);
      if (on_stack) {
        if (!out.try_assign(buffer, buffer + length)) return error = ERROR_NOT_ENOUGH_MEMORY;
      } else {
        // The text is already in place: assigning it to itself sets the length and writes the
        // terminator without moving or filling a unit, and cannot grow (length <= capacity).
        out.assign(out.data(), length);
      }
      return error = ERROR_SUCCESS;
    }
    if (status != ERROR_MORE_DATA) return error = status;

    uint32_t needed = bytes / sizeof(char16_t);
    if (retries >= retries_before_doubling) needed = needed >= 0x3FFFFFFF ? string16_t::max_size : needed * 2;
    out.clear();
    if (!try_reserve(out, needed)) return error = ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace qor::system
