#pragma once

// Test controls of the stand-in's version information: the version resources of files and
// the version of the running system. The system's code never includes this header.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/types.h"

namespace hostenv::win32 {

struct FileVersionResource {
  // Without the fixed part, VerQueryValueW of "\" fails.
  bool has_fixed_info = true;
  std::array<uint16_t, 4> file_version{};
  std::array<uint16_t, 4> product_version{};
  // Language and code page of the string table, as eight hexadecimal digits.
  std::u16string string_table = u"040904B0";
  // Name and text of each string; without strings the resource has no StringFileInfo.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// Gives the file at this path (compared without regard to ASCII case) a version resource.
WINBASEAPI void set_file_version_resource(std::u16string_view path, const FileVersionResource& resource);
WINBASEAPI void remove_file_version_resource(std::u16string_view path);

struct OsVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  WORD service_pack_major = 0;
  WORD service_pack_minor = 0;
};

// The version VerifyVersionInfoW compares with; OsVersion{} restores the default.
WINBASEAPI void set_os_version(const OsVersion& version);

}  // namespace hostenv::win32
