#pragma once

// The stand-in's table of modules known by name. Each source file that provides a module
// (the system modules here, libraries mapped onto built files elsewhere) registers it; the
// Win32 module functions answer from this table.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hostenv::win32::detail {

struct named_module {
  // What GetModuleHandle answers; distinct for every registered module.
  HMODULE handle = nullptr;
  // Matched without regard to case; a name without extension gets ".dll" appended.
  std::string name;
  // What GetModuleFileName answers.
  std::string file_name;
  // The module's entry point of that name, or null.
  std::function<FARPROC(const char* name)> resolve;
};

// Replaces any module registered under the same name or handle.
void register_module(named_module module);
void unregister_module(HMODULE handle);

std::optional<named_module> find_module(std::string_view name);
std::optional<named_module> find_module(HMODULE handle);

// The name as the table compares it: lower case, ".dll" added when it has no extension.
std::string normalized_module_name(std::string_view name);

}  // namespace hostenv::win32::detail
