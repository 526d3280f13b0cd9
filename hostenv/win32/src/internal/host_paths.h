#pragma once

// Windows-shaped paths on the host's file system.
#include <cstdint>
#include <string>
#include <string_view>

namespace hostenv::win32::detail {

bool is_separator(char16_t unit);
// '\' becomes '/'; a last part ending in ".dll" (any case) names the same stem with ".so",
// which is how the built modules are named.
std::string to_host_path(std::u16string_view path);
// The last part of a path (after the last separator).
std::u16string_view file_part(std::u16string_view path);

std::u16string windows_folder();
std::u16string dll_directory();

// Copies text and terminator when they fit; answers the buffer-query count either way.
uint32_t answer_buffer_query(std::u16string_view text, uint32_t size, char16_t* buffer);

}  // namespace hostenv::win32::detail
