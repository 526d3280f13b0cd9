#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "internal/call_controls.h"
#include "internal/loaded_modules.h"
#include "internal/memory_failure.h"
#include "module_registry.h"

namespace {

using hostenv::win32::detail::answer_memory_failure;
using hostenv::win32::detail::find_module;

// A loaded image: its handle, which is its base address as on Windows, and the loader's
// record of it.
struct loaded_image {
  HMODULE base;
  const link_map* map;
};

// From the loader's own table of mapped images, which it keeps current as images come and
// go: no lock and no symbol search, so the frames of a call stack are answered cheaply on
// every throw.
std::optional<loaded_image> image_at(const void* address) {
  dl_find_object found{};
  if (address == nullptr || _dl_find_object(const_cast<void*>(address), &found) != 0) return std::nullopt;
  return loaded_image{found.dlfo_map_start, found.dlfo_link_map};
}

HMODULE image_containing(const void* address) {
  const auto image = image_at(address);
  return image ? image->base : nullptr;
}

// The program's image and file stay what they were at start: each is read once.
HMODULE program_image() {
  static const HMODULE image = image_containing(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
  return image;
}

const std::string& program_file_name() {
  static const std::string path = [] {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }();
  return path;
}

// The file of a registered module or of a loaded image; empty when the handle is neither.
std::string file_name_of(HMODULE module) {
  if (module == nullptr) module = program_image();
  if (auto named = find_module(module)) return named->file_name;
  const auto image = image_at(module);
  if (!image || image->base != module) return {};
  const char* const file = image->map->l_name;
  if (module == program_image() || file == nullptr || *file == 0) return program_file_name();
  return file;
}

HMODULE handle_by_name(const std::string& name) {
  if (auto named = find_module(name)) return named->handle;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// GetModuleFileNameA when memory does not run out.
DWORD module_file_name(HMODULE module, LPSTR buffer, DWORD size) {
  const std::string path = file_name_of(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Too small a buffer gets the name cut to fit with its terminator, and the full size back.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return DWORD(path.size());
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return program_image();
  return answer_memory_failure<HMODULE>(nullptr, [&] { return handle_by_name(name); });
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (name == nullptr) return program_image();
  return answer_memory_failure<HMODULE>(nullptr, [&] {
    // Module names are ASCII; anything else cannot match.
    std::string narrow;
    for (; *name != 0; ++name) narrow += *name < 0x80 ? char(*name) : '?';
    return handle_by_name(narrow);
  });
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
  if (module == nullptr || ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Images are never unloaded behind the caller here, so no reference is taken either way.
  const bool by_address = flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  *module = by_address ? image_containing(name) : GetModuleHandleA(name);
  // GetModuleHandleA has said why it found none: no such module, or no memory to look.
  if (*module == nullptr && by_address) SetLastError(ERROR_MOD_NOT_FOUND);
  return *module != nullptr ? TRUE : FALSE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  return answer_memory_failure<DWORD>(0, [&] { return module_file_name(module, buffer, size); });
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  if (const auto injected = hostenv::win32::detail::enter_call("GetProcAddress")) {
    SetLastError(*injected);
    return nullptr;
  }
  return answer_memory_failure<FARPROC>(nullptr, [&] {
    auto named = find_module(module);
    if (!named) return hostenv::win32::detail::loaded_module_export(module, name);
    // Values below 0x10000 are ordinals, which no module here exports.
    FARPROC entry = reinterpret_cast<uintptr_t>(name) > 0xFFFF && named->resolve ? named->resolve(name) : nullptr;
    if (entry == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return entry;
  });
}

}  // extern "C"
