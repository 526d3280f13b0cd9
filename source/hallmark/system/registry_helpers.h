#pragma once

// Registry helpers of hallmark: they answer Windows error codes or result codes and never
// throw.
#include <windows.h>

#include <cstdint>

#include "qor/result.h"
#include "qor/types/string.h"

namespace qor::system {

// Holds one open key, or none, for one scope; closes it at the end of that scope.
class RegistryKey {
 public:
  RegistryKey() noexcept = default;
  explicit RegistryKey(HKEY key) noexcept : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { Close(); }

  // 0 when no key is held; else RegCloseKey's error mapped to a result. The key is forgotten
  // either way, so a second close cannot close a handle the system has since reused.
  result_t Close() noexcept;

  HKEY get() const noexcept { return key_; }
  // Where RegOpenKeyExW stores a new key; the holder must hold none.
  HKEY* out() noexcept { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// RegOpenKeyExW(parent, path, 0, access, &key): the key is stored only on success. Answers
// the Windows error, also stored in `error`.
DWORD OpenRegistryKey(DWORD& error, HKEY& key, HKEY parent, const char16_t* path, REGSAM access) noexcept;

// Reads one value whose type must be `type` into `out`, which is emptied first and keeps its
// allocator. For REG_SZ and REG_EXPAND_SZ one terminator at the end is dropped (the text is
// not expanded). Answers the Windows error, also stored in `error`: 0; 1629
// (ERROR_DATATYPE_MISMATCH) for another type; 8 (ERROR_NOT_ENOUGH_MEMORY) when `out` cannot
// take the text; whatever else the registry answers (2 for a missing value). `out` is empty
// on every failure.
DWORD QueryRegistryString(DWORD& error, HKEY key, const char16_t* name, DWORD type, string16_t& out) noexcept;

}  // namespace qor::system
