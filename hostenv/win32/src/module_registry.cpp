/*
 * Keeps one process-wide list of named modules behind a mutex. Entries are stored under their
 * normalized name, and lookups by name normalize their argument the same way, so "C:\\x\\KERNEL32"
 * matches "kernel32.dll". Registering first removes any entry with the same name or handle, which
 * keeps both unique. Lookups return copies, so callers can use them after the lock is released.
 */
#include "module_registry.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace hostenv::win32::detail {

namespace {

struct registry {
  std::mutex mutex;
  std::vector<named_module> modules;
};

registry& modules() {
  static registry instance;
  return instance;
}

}  // namespace

std::string normalized_module_name(std::string_view name) {
  const auto separator = name.find_last_of("\\/");
  // Everything up to and including the last '\\' or '/' is dropped.
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  std::string out(name);
  // The cast to unsigned char keeps bytes above 0x7F valid arguments to tolower.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (out.find('.') == std::string::npos) out += ".dll";
  return out;
}

void register_module(named_module module) {
  module.name = normalized_module_name(module.name);
  auto& r = modules();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.modules, [&](const named_module& m) { return m.name == module.name || m.handle == module.handle; });
  r.modules.push_back(std::move(module));
}

void unregister_module(HMODULE handle) {
  auto& r = modules();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.modules, [&](const named_module& m) { return m.handle == handle; });
}

std::optional<named_module> find_module(std::string_view name) {
  const std::string wanted = normalized_module_name(name);
  auto& r = modules();
  std::lock_guard lock(r.mutex);
  for (const auto& m : r.modules)
    if (m.name == wanted) return m;
  return std::nullopt;
}

std::optional<named_module> find_module(HMODULE handle) {
  auto& r = modules();
  std::lock_guard lock(r.mutex);
  for (const auto& m : r.modules)
    if (m.handle == handle) return m;
  return std::nullopt;
}

}  // namespace hostenv::win32::detail
