#pragma once

#include <cstdint>

#include "qor/exception/exception_data.h"
#include "qor/result.h"

namespace qor::detail {

// At most this many frames are kept, the innermost three skipped.
inline constexpr uint32_t max_captured_frames = 62;
inline constexpr uint32_t skipped_frames = 3;

// Captures the caller's return addresses (when the system offers stack capture) and records
// each module they lie in; addresses in modules whose record cannot be read stay without
// one.
void capture_call_stack(exception_call_stack_t& stack);

// The size and debug identity of a loaded image, read from its headers: 0x8000005A for
// headers that are not those of a 32-bit image or a debug record without its signature,
// 0x8000005C for debug data too short to hold one.
result_t read_image_identity(const void* image, exception_module_info_t& module);

// The module whose [base, base + size) holds the address, or null.
const exception_module_info_t* find_module(const exception_call_stack_t& stack, uint64_t address) noexcept;

// One line per frame: its index right-aligned to width 2, "# ", then the module's file name,
// "!", its id, "!" and the offset from its base, or the bare address without a module, in
// lower-case hexadecimal, then "\n".
void write_call_stack(small_string_t& text, const exception_call_stack_t& stack);

}  // namespace qor::detail
