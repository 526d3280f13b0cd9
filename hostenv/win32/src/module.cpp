#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

#include "module_registry.h"

namespace {

using hostenv::win32::detail::find_module;

// A loaded image's handle is its base address, as on Windows.
HMODULE image_containing(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

HMODULE program_image() { return image_containing(reinterpret_cast<const void*>(getauxval(AT_PHDR))); }

std::string program_file_name() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The file of a registered module or of a loaded image; empty when the handle is neither.
std::string file_name_of(HMODULE module) {
  if (module == nullptr) module = program_image();
  if (auto named = find_module(module)) return named->file_name;
  Dl_info info{};
  if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fbase != module) return {};
  if (module == program_image() || info.dli_fname == nullptr || *info.dli_fname == 0) return program_file_name();
  return info.dli_fname;
}

HMODULE handle_by_name(const std::string& name) {
  if (auto named = find_module(name)) return named->handle;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return program_image();
  return handle_by_name(name);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (name == nullptr) return program_image();
  // Module names are ASCII; anything else cannot match.
  std::string narrow;
  for (; *name != 0; ++name) narrow += *name < 0x80 ? char(*name) : '?';
  return handle_by_name(narrow);
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
  if (module == nullptr || ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Images are never unloaded behind the caller here, so no reference is taken either way.
  *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? image_containing(name) : GetModuleHandleA(name);
  if (*module == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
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

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  auto named = find_module(module);
  if (!named) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Values below 0x10000 are ordinals, which no module here exports.
  FARPROC entry = reinterpret_cast<uintptr_t>(name) > 0xFFFF && named->resolve ? named->resolve(name) : nullptr;
  if (entry == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return entry;
}

}  // extern "C"
