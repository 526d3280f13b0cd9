#include <windows.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "internal/call_controls.h"
#include "internal/host_paths.h"
#include "internal/text16.h"

namespace {

using namespace hostenv::win32::detail;

struct LoadedModule {
  HMODULE base;
  std::string file;  // empty for the program
};

std::string program_file() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::optional<LoadedModule> module_at(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return std::nullopt;
  return LoadedModule{static_cast<HMODULE>(info.dli_fbase), info.dli_fname ? info.dli_fname : ""};
}

HMODULE base_of(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  const auto module = module_at(map->l_ld);
  return module ? module->base : nullptr;
}

HMODULE program_base() {
  static const HMODULE base = base_of(dlopen(nullptr, RTLD_LAZY));
  return base;
}

HMODULE stand_in_base() { return module_at(reinterpret_cast<const void*>(&GetModuleHandleW))->base; }

// The loaded module a handle names, when it names one.
std::optional<LoadedModule> module_of(HMODULE module) {
  const auto found = module_at(module);
  if (!found || found->base != module) return std::nullopt;
  if (module == program_base()) return LoadedModule{module, {}};
  return found;
}

// A new loader reference on a loaded module; the caller closes it.
void* open_loaded(const LoadedModule& module) {
  return module.file.empty() ? dlopen(nullptr, RTLD_LAZY) : dlopen(module.file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

bool is_stand_in_name(std::u16string_view name) {
  for (const std::u16string_view system : {u"kernel32.dll", u"kernel32", u"ntdll.dll", u"ntdll"})
    if (equal_no_case(name, system)) return true;
  return false;
}

bool has_folder(std::u16string_view name) { return file_part(name).size() != name.size(); }

// The file of the first loaded module that matches.
template <typename Match>
std::optional<std::string> find_loaded_file(const Match& match) {
  struct Search {
    const Match* match;
    std::optional<std::string> found;
  } search{&match, std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        if (info->dlpi_name == nullptr || *info->dlpi_name == '\0' || !(*s.match)(std::string(info->dlpi_name)))
          return 0;
        s.found = info->dlpi_name;
        return 1;
      },
      &search);
  return search.found;
}

// A loaded module whose file name (after the ".dll" rule) matches.
std::optional<std::string> loaded_file_named(std::u16string_view name) {
  const auto wanted = from_utf8(to_host_path(name));
  return find_loaded_file([&](const std::string& file) { return equal_no_case(file_part(from_utf8(file)), wanted); });
}

std::optional<LoadedModule> loaded_module_named(std::u16string_view name) {
  if (is_stand_in_name(name)) return module_of(stand_in_base());
  std::optional<std::string> file;
  if (has_folder(name)) {
    const auto host = to_host_path(name);
    file = find_loaded_file([&](const std::string& loaded) {
      std::error_code error;
      return std::filesystem::equivalent(loaded, host, error);
    });
  } else {
    file = loaded_file_named(name);
  }
  void* handle = file ? dlopen(file->c_str(), RTLD_LAZY | RTLD_NOLOAD) : nullptr;
  if (handle == nullptr) return std::nullopt;
  const auto base = base_of(handle);
  dlclose(handle);
  return module_of(base);
}

// Where a bare name is looked for when no loaded module has it.
std::optional<std::string> search_file(std::u16string_view name) {
  const auto program_folder = from_utf8(std::filesystem::path(program_file()).parent_path().string());
  for (const auto& folder : {program_folder, dll_directory()}) {
    if (folder.empty()) continue;
    const auto candidate = to_host_path(folder + u'/' + std::u16string(name));
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::u16string with_default_extension(std::u16string_view name) {
  std::u16string full(name);
  if (file_part(name).find(u'.') == std::u16string_view::npos) full += u".dll";
  return full;
}

HMODULE fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HMODULE load(std::u16string_view name) {
  std::string file;
  if (has_folder(name)) {
    file = to_host_path(name);
  } else {
    const auto bare = with_default_extension(name);
    if (is_stand_in_name(bare)) {
      const auto self = module_of(stand_in_base());
      if (!open_loaded(*self)) return fail(ERROR_MOD_NOT_FOUND);
      return self->base;
    }
    auto found = loaded_file_named(bare);
    if (!found) found = search_file(bare);
    if (!found) return fail(ERROR_MOD_NOT_FOUND);
    file = *found;
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::error_code error;
    return fail(std::filesystem::is_regular_file(file, error) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  }
  return base_of(handle);
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
  if (const auto injected = enter_call("LoadLibraryW")) return fail(*injected);
  if (fileName == nullptr || *fileName == u'\0') return fail(ERROR_INVALID_PARAMETER);
  return load(fileName);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (const auto injected = enter_call("FreeLibrary")) {
    SetLastError(*injected);
    return FALSE;
  }
  const auto loaded = module_of(module);
  void* handle = loaded ? open_loaded(*loaded) : nullptr;
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // Once for the reference just taken, once for the caller's.
  dlclose(handle);
  dlclose(handle);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (const auto injected = enter_call("GetProcAddress")) {
    SetLastError(*injected);
    return nullptr;
  }
  // Names below 0x10000 are ordinals, which the stand-in's modules do not have.
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  const auto loaded = module_of(module);
  void* handle = loaded ? open_loaded(*loaded) : nullptr;
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(handle, procName);
  dlclose(handle);
  // The loader also searches a module's dependencies; only the module's own symbols count.
  const auto owner = module_at(symbol);
  if (symbol == nullptr || !owner || owner->base != module) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  if (const auto injected = enter_call("GetModuleHandleW")) return fail(*injected);
  if (moduleName == nullptr) return program_base();
  const auto found = loaded_module_named(with_default_extension(moduleName));
  return found ? found->base : fail(ERROR_MOD_NOT_FOUND);
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (const auto injected = enter_call("GetModuleHandleExW")) {
    SetLastError(*injected);
    if (module) *module = nullptr;
    return FALSE;
  }
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  std::optional<LoadedModule> found;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    const auto containing = module_at(moduleName);
    if (containing) found = module_of(containing->base);
  } else if (moduleName == nullptr) {
    found = module_of(program_base());
  } else {
    found = loaded_module_named(with_default_extension(moduleName));
  }
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  // Without UNCHANGED_REFCOUNT the caller owns a reference, freed with FreeLibrary.
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0 && open_loaded(*found) == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = found->base;
  return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (const auto injected = enter_call("GetModuleFileNameW")) {
    SetLastError(*injected);
    return 0;
  }
  const auto loaded = module_of(module ? module : program_base());
  if (!loaded) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::error_code error;
  const auto file = loaded->file.empty() ? program_file() : std::filesystem::absolute(loaded->file, error).string();
  const auto name = from_utf8(file);
  if (size == 0 || fileName == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() >= size) {
    std::copy_n(name.begin(), size - 1, fileName);
    fileName[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(name.begin(), name.end(), fileName);
  fileName[name.size()] = u'\0';
  return static_cast<DWORD>(name.size());
}

DWORD WINAPI GetDllDirectoryW(DWORD size, LPWSTR buffer) {
  if (const auto injected = enter_call("GetDllDirectoryW")) {
    SetLastError(*injected);
    return 0;
  }
  const auto directory = dll_directory();
  if (directory.empty()) {
    if (buffer && size > 0) buffer[0] = u'\0';
    return 0;
  }
  return answer_buffer_query(directory, size, buffer);
}

}  // extern "C"
