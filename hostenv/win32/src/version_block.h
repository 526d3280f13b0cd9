#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "hostenv/win32_version_controls.h"

// The binary layout of a version resource: nested nodes of {u16 length, u16 value length,
// u16 type (1 text, 0 binary), 0-terminated UTF-16 key, padding to 4 bytes, value, padding
// to 4 bytes, children}. A node's length covers its value and children, not the padding
// after it.
namespace hostenv::win32::detail {

std::vector<uint8_t> build_version_block(const FileVersionResource& resource);

struct VersionValue {
  const void* data;
  // UTF-16 units with the terminator for text, bytes for binary values.
  UINT length;
};

// The value at a path of keys separated by "\" ("\" alone names the root); false when the
// path names no node with a value or the block is malformed.
bool find_version_value(const void* block, std::u16string_view path, VersionValue& value);

}  // namespace hostenv::win32::detail
