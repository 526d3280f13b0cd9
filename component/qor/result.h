#pragma once

#include <cstdint>

namespace qor {

// Bit 31 marks a failure, bits 16-30 the facility, bits 0-15 the code within it.
using result_t = int32_t;

constexpr result_t make_result(uint32_t value) { return static_cast<result_t>(value); }

constexpr bool succeeded(result_t r) { return r >= 0; }
constexpr bool failed(result_t r) { return r < 0; }
constexpr uint32_t result_facility(result_t r) { return (static_cast<uint32_t>(r) >> 16) & 0x7FFFu; }

// A result code passed by address to the exception constructors.
struct result_holder_t {
  result_t result;
};

// The answer of a host call that hands something out into `handedOut` (a pointer or an
// interface holder, read only once the call has answered): a success that hands out null is
// no success, and counts as "Not found" (0x8000004C), as when the host has nothing to give.
template <typename Pointer>
constexpr result_t NullAsNotFound(result_t answer, const Pointer& handedOut) {
  return answer >= 0 && !handedOut ? make_result(0x8000004C) : answer;
}

namespace facilities {
constexpr uint32_t framework = 0;
constexpr uint32_t platform = 1;
// Operating-system errors carried unchanged: the code is the Win32 error number.
constexpr uint32_t win32 = 7;
constexpr uint32_t compatibility = 0x207F;
constexpr uint32_t task_manager = 0x2641;
constexpr uint32_t task_scheduler = 0x2642;
constexpr uint32_t settings_manager = 0x2643;
constexpr uint32_t service_manager = 0x2644;
}  // namespace facilities

namespace results {
constexpr result_t ok = 0;
constexpr result_t false_ = 1;
constexpr result_t no_interface = make_result(0x80000001);
constexpr result_t unexpected = make_result(0x80000040);
constexpr result_t out_of_memory = make_result(0x80000041);
constexpr result_t not_supported = make_result(0x80000042);
constexpr result_t not_implemented = make_result(0x80000043);
constexpr result_t buffer_too_small = make_result(0x80000044);
constexpr result_t access_denied = make_result(0x80000045);
constexpr result_t invalid_argument = make_result(0x80000046);
constexpr result_t bad_cast = make_result(0x80000047);
constexpr result_t unspecified_error = make_result(0x8000004B);
constexpr result_t not_found = make_result(0x8000004C);
constexpr result_t cancelled = make_result(0x80000051);
constexpr result_t invalid_version = make_result(0x8000005B);
constexpr result_t invalid_size = make_result(0x8000005C);
constexpr result_t out_of_range = make_result(0x8000005E);
constexpr result_t invalid_state = make_result(0x8000006A);
constexpr result_t not_initialized = make_result(0x8000006B);
constexpr result_t unknown_exception = make_result(0x80000072);
constexpr result_t trace_level_ok = make_result(0x80000079);
constexpr result_t trace_level_prohibited = make_result(0x8000007A);
constexpr result_t exception_without_result = make_result(0x80000151);
constexpr result_t exception_with_success = make_result(0x80000152);
constexpr result_t non_hex_symbol = make_result(0x80000302);
constexpr result_t guid_syntax_error = make_result(0x80000311);

constexpr result_t platform_error = make_result(0x80010100);
constexpr result_t file_not_found = make_result(0x80010102);
constexpr result_t path_not_found = make_result(0x80010103);
constexpr result_t already_exists = make_result(0x80010105);
}  // namespace results

}  // namespace qor
