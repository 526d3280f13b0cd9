#include "system_modules.h"

#include <cstring>
#include <iterator>

#include "module_registry.h"

namespace hostenv::win32::detail {

namespace {

struct export_entry {
  const char* name;
  FARPROC address;
};

template <typename Fn>
FARPROC entry(Fn* fn) {
  return reinterpret_cast<FARPROC>(fn);
}

// Of the optional entry points that callers bind by name, only those implemented here are
// exported; the others are absent, as on a system that lacks them.
const export_entry ntdll_exports[] = {
    {"RtlCaptureStackBackTrace", entry(&RtlCaptureStackBackTrace)},
};

const export_entry kernel32_exports[] = {
    {"GetLastError", entry(&GetLastError)},
    {"SetLastError", entry(&SetLastError)},
    {"GetProcessHeap", entry(&GetProcessHeap)},
    {"HeapAlloc", entry(&HeapAlloc)},
    {"HeapReAlloc", entry(&HeapReAlloc)},
    {"HeapFree", entry(&HeapFree)},
    {"GetModuleHandleW", entry(&GetModuleHandleW)},
    {"GetModuleHandleA", entry(&GetModuleHandleA)},
    {"GetModuleHandleExA", entry(&GetModuleHandleExA)},
    {"GetModuleFileNameA", entry(&GetModuleFileNameA)},
    {"GetProcAddress", entry(&GetProcAddress)},
};

template <size_t N>
named_module system_module(const char* name, const export_entry (&exports)[N]) {
  // The export table's address serves as the module's handle: unique and never unloaded.
  return named_module{const_cast<export_entry*>(exports), name, std::string("C:\\Windows\\System32\\") + name,
                      [&exports](const char* wanted) -> FARPROC {
                        for (const auto& e : exports)
                          if (std::strcmp(e.name, wanted) == 0) return e.address;
                        return nullptr;
                      }};
}

[[maybe_unused]] const bool registered = [] {
  register_module(system_module("ntdll.dll", ntdll_exports));
  register_module(system_module("kernel32.dll", kernel32_exports));
  return true;
}();

}  // namespace

}  // namespace hostenv::win32::detail
