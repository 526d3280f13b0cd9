/*
 * Implements the Win32 library-loading calls on the dynamic loader, along with the export lookup
 * that GetProcAddress uses for modules that are not registered. A module handle is the object's
 * load base as dladdr reports it. module_at turns a handle back into a file, and reference takes a
 * fresh RTLD_NOLOAD loader reference to act on that file. LoadLibraryW resolves a bare name first
 * in the registry, then among loaded objects, then in the program's folder and the DLL directory,
 * and only then opens the file. Each exported function first asks enter_call for an injected
 * error, then runs its body under answer_memory_failure.
 */
#include <windows.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "internal/call_controls.h"
#include "internal/host_paths.h"
#include "internal/loaded_modules.h"
#include "internal/memory_failure.h"
#include "internal/text16.h"
#include "module_registry.h"

namespace {

using namespace hostenv::win32::detail;

// The module that contains the address: its load address and file.
struct LoadedModule {
  HMODULE base;
  std::string file;
};

std::optional<LoadedModule> module_at(const void* address) {
  Dl_info info{};
  // dladdr returns 0 when the address lies in no loaded object.
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return std::nullopt;
  return LoadedModule{info.dli_fbase, info.dli_fname ? info.dli_fname : ""};
}

HMODULE base_of(void* handle) {
  link_map* map = nullptr;
  // l_ld is the object's dynamic section, which lies inside the object, so module_at on it yields
  // the object's base.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  const auto module = module_at(map->l_ld);
  return module ? module->base : nullptr;
}

// A loaded module whose handle this is; the program itself does not count.
std::optional<LoadedModule> module_of(HMODULE module) {
  const auto found = module_at(module);
  // Only an exact base counts; an address inside a module, a module with no file, or the program's
  // own image is refused.
  if (!found || found->base != module || found->file.empty() || found->base == GetModuleHandleW(nullptr))
    return std::nullopt;
  return found;
}

// A new loader reference on a loaded module; the caller closes it.
void* reference(const LoadedModule& module) { return dlopen(module.file.c_str(), RTLD_LAZY | RTLD_NOLOAD); }

// The file of a loaded module whose file name (after the ".dll" rule) matches.
std::optional<std::string> loaded_file_named(std::u16string_view name) {
  struct Search {
    std::u16string wanted;
    std::optional<std::string> found;
  } search{from_utf8(to_host_path(name)), std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        // Entries with no name are skipped.
        if (info->dlpi_name == nullptr || *info->dlpi_name == '\0') return 0;
        if (!equal_no_case(file_part(from_utf8(info->dlpi_name)), s.wanted)) return 0;
        s.found = info->dlpi_name;
        // Returning 1 stops the walk, so the first loaded object that matches wins.
        return 1;
      },
      &search);
  return search.found;
}

// Where a bare name is looked for when no loaded module has it.
std::optional<std::string> search_file(std::u16string_view name) {
  std::error_code error;
  // On failure the path is empty, so its folder is empty and is skipped below.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  // The program's folder is searched first, then the DLL directory.
  for (const auto& folder : {from_utf8(program.parent_path().string()), dll_directory()}) {
    if (folder.empty()) continue;
    const auto candidate = to_host_path(folder + u'/' + std::u16string(name));
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::u16string with_default_extension(std::u16string_view name) {
  std::u16string full(name);
  // Example: "foo" becomes "foo.dll", while "foo.ocx" is left unchanged.
  if (file_part(name).find(u'.') == std::u16string_view::npos) full += u".dll";
  return full;
}

HMODULE fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HMODULE load(std::u16string_view name) {
  std::string file;
  // A name that includes a folder is used as a path, with no search and no default extension.
  if (file_part(name).size() != name.size()) {
    file = to_host_path(name);
  } else {
    const auto bare = with_default_extension(name);
    // A registered module answers with its own handle, and nothing is opened.
    if (const auto listed = find_module(to_utf8(bare))) return listed->handle;
    auto found = loaded_file_named(bare);
    if (!found) found = search_file(bare);
    if (!found) return fail(ERROR_MOD_NOT_FOUND);
    file = *found;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at first call; RTLD_LOCAL keeps the
  // module's symbols out of the global scope.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::error_code error;
    // A file that exists but will not load is reported as a bad format; otherwise the module is
    // not found.
    return fail(std::filesystem::is_regular_file(file, error) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  }
  // The caller receives the base, not the dlopen handle; the reference opened here stays open
  // until FreeLibrary drops it.
  return base_of(handle);
}

// Module names are ASCII; anything else cannot match.
std::string narrow_name(LPCWSTR name) {
  std::string narrow;
  // Example: a non-ASCII unit becomes '?', so that name matches no registered module.
  for (; *name != 0; ++name) narrow += *name < 0x80 ? char(*name) : '?';
  return narrow;
}

}  // namespace

FARPROC hostenv::win32::detail::loaded_module_export(HMODULE module, LPCSTR name) {
  // Values below 0x10000 are ordinals, which no module here exports.
  if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  const auto loaded = module_of(module);
  void* handle = loaded ? reference(*loaded) : nullptr;
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(handle, name);
  // Dropping the temporary reference right after the lookup still leaves the module loaded,
  // because module_of only accepts modules that were already loaded.
  dlclose(handle);
  // The loader also searches a module's dependencies; only the module's own symbols count.
  const auto owner = module_at(symbol);
  if (symbol == nullptr || !owner || owner->base != module) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
  if (const auto injected = enter_call("LoadLibraryW")) return fail(*injected);
  // A null or empty name is refused before any lookup is made.
  if (fileName == nullptr || *fileName == u'\0') return fail(ERROR_INVALID_PARAMETER);
  return answer_memory_failure<HMODULE>(nullptr, [&] { return load(fileName); });
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (const auto injected = enter_call("FreeLibrary")) {
    SetLastError(*injected);
    return FALSE;
  }
  return answer_memory_failure<BOOL>(FALSE, [&] {
    // Registered modules are never opened through dlopen, so freeing one succeeds and does
    // nothing.
    if (find_module(module)) return TRUE;
    const auto loaded = module_of(module);
    void* handle = loaded ? reference(*loaded) : nullptr;
    if (handle == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // Once for the reference just taken, once for the caller's.
    dlclose(handle);
    // The second close drops the reference that LoadLibraryW or GetModuleHandleExW left open.
    dlclose(handle);
    return TRUE;
  });
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (const auto injected = enter_call("GetModuleHandleExW")) {
    SetLastError(*injected);
    if (module) *module = nullptr;
    return FALSE;
  }
  return answer_memory_failure<BOOL>(FALSE, [&] {
    const bool by_address = flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    const std::string name = by_address || moduleName == nullptr ? std::string() : narrow_name(moduleName);
    // A lookup by address passes the pointer through unchanged; a null name stays null, so the A
    // form answers with the program.
    const LPCSTR argument = by_address ? reinterpret_cast<LPCSTR>(moduleName) : moduleName ? name.c_str() : nullptr;
    if (!GetModuleHandleExA(flags, argument, module)) return FALSE;
    // Unless UNCHANGED_REFCOUNT is set, a loader reference is taken and left open for the caller's
    // FreeLibrary.
    const auto loaded = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) ? std::nullopt : module_of(*module);
    if (loaded && reference(*loaded) == nullptr) {
      *module = nullptr;
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    return TRUE;
  });
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (const auto injected = enter_call("GetModuleFileNameW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    std::string narrow(256, '\0');
    DWORD length = 0;
    // A result equal to the buffer size means the name was cut, so the buffer doubles (256, 512,
    // ...) until the whole name fits.
    while ((length = GetModuleFileNameA(module, narrow.data(), static_cast<DWORD>(narrow.size()))) == narrow.size())
      narrow.resize(narrow.size() * 2);
    // GetModuleFileNameA has already set the error.
    if (length == 0) return 0;
    narrow.resize(length);
    const auto name = from_utf8(narrow);
    if (size == 0 || fileName == nullptr) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // As in the A form, a name cut to fit returns the full buffer size along with
    // ERROR_INSUFFICIENT_BUFFER.
    if (name.size() >= size) {
      std::copy_n(name.begin(), size - 1, fileName);
      fileName[size - 1] = u'\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return size;
    }
    std::copy(name.begin(), name.end(), fileName);
    fileName[name.size()] = u'\0';
    return static_cast<DWORD>(name.size());
  });
}

DWORD WINAPI GetDllDirectoryW(DWORD size, LPWSTR buffer) {
  if (const auto injected = enter_call("GetDllDirectoryW")) {
    SetLastError(*injected);
    return 0;
  }
  return answer_memory_failure<DWORD>(0, [&]() -> DWORD {
    const auto directory = dll_directory();
    // With no DLL directory set, the call returns 0 and leaves an empty string when a buffer is
    // given.
    if (directory.empty()) {
      if (buffer && size > 0) buffer[0] = u'\0';
      return 0;
    }
    return answer_buffer_query(directory, size, buffer);
  });
}

}  // extern "C"
