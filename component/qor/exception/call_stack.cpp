/*
 * Captures an exception's return addresses, records the modules that hold them, and renders both
 * as text. capture_call_stack takes frames from the optional stack-capture entry point and passes
 * each non-null one to record_module. record_module skips addresses already covered, finds the
 * module's handle and file name, reads size and identity from the loaded image's headers, and
 * inserts the record so that stack.modules stays sorted by base. find_module relies on that order
 * for its binary search, and write_call_stack uses it to print each frame as an offset into its
 * module.
 */
#include "qor/exception/call_stack.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qor/system/optional_entry_points.h"
#include "qor/text/format.h"

namespace qor::detail {

namespace {

constexpr uint32_t first_name_buffer = 260;
constexpr uint32_t largest_name_buffer = 32768;

constexpr result_t invalid_signature = make_result(0x8000005A);
constexpr result_t invalid_size = make_result(0x8000005C);

uint16_t read16(const uint8_t* p) noexcept {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t read32(const uint8_t* p) noexcept {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The module's path, grown until it fits; false when it cannot be had.
bool module_file_name(HMODULE module, string8_t& path) {
  // The sizes tried are 260, 520, and so on up to 16640; doubling once more gives 33280, which is
  // past the limit, so the loop ends and the name counts as unavailable.
  for (uint32_t size = first_name_buffer; size <= largest_name_buffer; size *= 2) {
    path.resize(size);
    const DWORD length = GetModuleFileNameA(module, path.data(), size);
    if (length == 0) return false;
    // A length equal to the buffer size means the name was cut short, so only a shorter one is
    // accepted.
    if (length < size) {
      path.resize(length);
      return true;
    }
  }
  return false;
}

void record_module(exception_call_stack_t& stack, uint64_t address) {
  if (find_module(stack, address) != nullptr) return;
  HMODULE module = nullptr;
  // The unchanged-refcount flag hands back the handle without taking a reference, so nothing has
  // to be freed on the early returns below.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(address)), &module))
    return;
  string8_t path;
  if (!module_file_name(module, path)) return;
  // Points just past the last backslash; when there is none, the reverse search runs to the start
  // and the whole path becomes the file name.
  const char* const file = std::find(std::make_reverse_iterator(path.end()), std::make_reverse_iterator(path.begin()), '\\').base();
  exception_module_info_t info{string8_t(file, static_cast<size_t>(path.end() - file)), string8_t(),
                               reinterpret_cast<uintptr_t>(module), 0};
  // A module whose headers cannot be read is not recorded, and its frames later print as bare
  // addresses.
  if (failed(read_image_identity(module, info))) return;
  auto& modules = stack.modules;
  // Inserting after every base not above this one keeps modules sorted by base, which find_module
  // needs.
  const auto at = std::upper_bound(modules.begin(), modules.end(), info.base,
                                   [](uint64_t base, const exception_module_info_t& m) { return base < m.base; });
  modules.insert(at, std::move(info));
}

}  // namespace

void capture_call_stack(exception_call_stack_t& stack) {
  const auto capture = system::optional_entry_points().RtlCaptureStackBackTrace;
  if (capture == nullptr) return;
  PVOID frames[max_captured_frames];
  const WORD count = capture(skipped_frames, max_captured_frames, frames, nullptr);
  for (WORD i = 0; i < count; ++i) {
    if (frames[i] == nullptr) continue;
    const uint64_t address = reinterpret_cast<uintptr_t>(frames[i]);
    stack.frames.push_back(exception_frame_t{address});
    record_module(stack, address);
  }
}

result_t read_image_identity(const void* image, exception_module_info_t& module) {
  const auto* const bytes = static_cast<const uint8_t*>(image);
  // Checked first and on its own: an image without it may be too short for the rest.
  if (read16(bytes) != 0x5A4D) return invalid_signature;
  const uint8_t* const headers = bytes + read32(bytes + 0x3C);
  if (read32(headers) != 0x00004550) return invalid_signature;
  const uint8_t* const optional = headers + 4 + 20;
  if (read16(optional) != 0x10B) return invalid_signature;
  const uint32_t image_size = read32(optional + 56);
  const uint32_t directories = read32(optional + 92);
  // The id stays empty when the image has fewer than seven directory entries or the seventh
  // entry's size is 27 or less.
  char id[64] = "";
  if (directories >= 7) {
    const uint8_t* const debug_entry = optional + 96 + 6 * 8;
    if (read32(debug_entry + 4) > 27) {
      const uint8_t* const debug = bytes + read32(debug_entry);
      if (read32(debug + 16) < 24) return invalid_size;
      const uint8_t* const data = bytes + read32(debug + 20);
      if (std::memcmp(data, "RSDS", 4) != 0) return invalid_signature;
      const uint8_t* const tail = data + 12;
      std::snprintf(id, sizeof id, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X,%u", read32(data + 4),
                    read16(data + 8), read16(data + 10), tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6],
                    tail[7], read32(data + 20));
    }
  }
  // Both fields are written only after every check has passed, so a failure leaves the record as
  // it was.
  module.size = image_size;
  module.id = id;
  return results::ok;
}

const exception_module_info_t* find_module(const exception_call_stack_t& stack, uint64_t address) noexcept {
  const auto& modules = stack.modules;
  auto after = std::upper_bound(modules.begin(), modules.end(), address,
                                [](uint64_t a, const exception_module_info_t& m) { return a < m.base; });
  // upper_bound gives the first module based above the address, so the one before it is the only
  // candidate; for base 0x1000 and size 0x500, address 0x1400 (offset 0x400) matches and 0x1600
  // (offset 0x600) does not.
  if (after == modules.begin()) return nullptr;
  const exception_module_info_t& candidate = *(after - 1);
  return address - candidate.base < candidate.size ? &candidate : nullptr;
}

void write_call_stack(small_string_t& text, const exception_call_stack_t& stack) {
  text::format_spec_t index;
  index.width = 2;
  text::format_spec_t hex;
  hex.base = 16;
  int32_t i = 0;
  for (const exception_frame_t& frame : stack.frames) {
    text::format_to(text, index, i++);
    text.append("# ", 2);
    if (const exception_module_info_t* module = find_module(stack, frame.return_address)) {
      text.append(module->name.data(), module->name.size());
      text.push_back('!');
      text.append(module->id.data(), module->id.size());
      text.push_back('!');
      text::format_to(text, hex, frame.return_address - module->base);
    } else {
      text::format_to(text, hex, frame.return_address);
    }
    text.push_back('\n');
  }
}

}  // namespace qor::detail
