/*
 * Tests the host's module loader. Windows names ending in .dll load the .so built beside them,
 * exports are bound, and addresses are mapped to their module. Long file names are cut to fit the
 * buffer. Bare names are looked up in the DLL directory, never in the working directory, and
 * Kernel32 resolves to the host's own entry points. fail_calls injects errors into chosen calls.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_folder_controls.h"
#include "temp_folder.h"

namespace {

using namespace hostenv::win32;
using test_support::TempFolder;
using test_support::u16;

const std::filesystem::path sample_module = std::filesystem::path(SAMPLE_MODULE_DIR) / "sample_module.so";

template <typename Fn>
Fn proc(HMODULE module, const char* name) {
  // The address returned is converted through a plain function pointer type into Fn; a missing
  // export gives null.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::u16string file_name(HMODULE module) {
  std::u16string buffer(4096, u'\0');
  // The result is cut to the returned length, dropping the unused tail.
  buffer.resize(GetModuleFileNameW(module, buffer.data(), 4096));
  return buffer;
}

// The sample module's folder joined with its Windows name by a backslash, as Windows
// callers join them.
std::u16string windows_name() { return u16(sample_module.parent_path()) + u"\\sample_module.dll"; }

TEST(LoadedModules, LoadsADllNameAsTheBuiltModuleAndBindsItsExports) {
  const HMODULE module = LoadLibraryW(windows_name().c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(proc<int (*)()>(module, "sample_answer")(), 42);
  EXPECT_EQ(GetProcAddress(module, "missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(module, "malloc"), nullptr) << "a dependency's symbol is not the module's";
  EXPECT_EQ(file_name(module), u16(sample_module));

  // A bare name in any case, without extension, finds the loaded module and adds a load, so
  // FreeLibrary succeeds twice below.
  EXPECT_EQ(LoadLibraryW(u"SAMPLE_MODULE"), module) << "a bare name finds the loaded module";
  // A lookup by ordinal finds nothing.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(uintptr_t{1})), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(LoadedModules, FindsTheModuleThatHoldsAnAddress) {
  const HMODULE module = LoadLibraryW(windows_name().c_str());
  ASSERT_NE(module, nullptr);
  const auto answer = proc<void (*)()>(module, "sample_answer");
  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(answer), &found));
  EXPECT_EQ(found, module);

  const HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&file_name), &found));
  EXPECT_EQ(found, program);
  // The program's own name is the target of /proc/self/exe.
  EXPECT_EQ(file_name(nullptr), u16(std::filesystem::read_symlink("/proc/self/exe")));
  EXPECT_EQ(file_name(program), file_name(nullptr));

  int on_stack = 0;
  // A stack address lies in no module: the call fails and resets found to null.
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&on_stack), &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(LoadedModules, CutsAFileNameThatDoesNotFit) {
  const HMODULE module = LoadLibraryW(windows_name().c_str());
  ASSERT_NE(module, nullptr);
  const auto name = u16(sample_module);
  const auto size = static_cast<DWORD>(name.size());
  std::u16string buffer(size + 1, u'#');
  SetLastError(0);
  // With size units, the name is cut to size-1 units plus a null; the call returns size and sets
  // ERROR_INSUFFICIENT_BUFFER. One more unit fits the whole name.
  EXPECT_EQ(GetModuleFileNameW(module, buffer.data(), size), size);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer.c_str()), name.substr(0, size - 1));
  EXPECT_EQ(GetModuleFileNameW(module, buffer.data(), size + 1), size);
  EXPECT_EQ(std::u16string(buffer.c_str()), name);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(LoadedModules, ReportsModulesThatCannotBeLoaded) {
  TempFolder folder;
  folder.write("broken.so", "not a module");
  const auto broken = u16(folder.path()) + u"\\broken.dll";
  EXPECT_EQ(LoadLibraryW(broken.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  const auto missing = u16(folder.path()) + u"\\missing.dll";
  EXPECT_EQ(LoadLibraryW(missing.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // A pointer that is no module handle is reported as a missing module.
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&folder), "x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(LoadedModules, NeverLoadsBareNamesFromTheWorkingDirectory) {
  TempFolder working;
  std::filesystem::copy_file(sample_module, working / "cwd_module.so");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(working.path());
  // The copy sits in the working directory, but a bare name is not looked for there.
  EXPECT_EQ(LoadLibraryW(u"cwd_module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  std::filesystem::current_path(previous);

  set_dll_directory(u16(working.path()));
  const HMODULE module = LoadLibraryW(u"cwd_module.dll");
  EXPECT_NE(module, nullptr) << "the DLL directory is searched";
  EXPECT_TRUE(FreeLibrary(module));
  // Clears the DLL directory so that later tests do not search it.
  set_dll_directory(u"");
}

TEST(LoadedModules, ServesItsOwnEntryPointsAsKernel32) {
  const HMODULE kernel32 = GetModuleHandleW(u"Kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  using GetDllDirectory_fn = DWORD (*)(DWORD, LPWSTR);
  const auto get_dll_directory = proc<GetDllDirectory_fn>(kernel32, "GetDllDirectoryW");
  // GetProcAddress on Kernel32 yields the host's own GetDllDirectoryW.
  ASSERT_EQ(get_dll_directory, &GetDllDirectoryW);
  EXPECT_EQ(LoadLibraryW(u"KERNEL32"), kernel32);
  EXPECT_TRUE(FreeLibrary(kernel32));

  char16_t buffer[8] = u"#######";
  SetLastError(0);
  // With no directory set, the call writes an empty string, returns 0 and sets no error.
  EXPECT_EQ(get_dll_directory(8, buffer), 0u);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(GetLastError(), 0u);
  set_dll_directory(u"C:\\dlls");
  // "C:\dlls" is 7 units: a 7-unit buffer gets 8 back (room with the null), and an 8-unit buffer
  // gets the text and 7.
  EXPECT_EQ(get_dll_directory(7, buffer), 8u);
  EXPECT_EQ(get_dll_directory(8, buffer), 7u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\dlls");
  set_dll_directory(u"");
}

TEST(LoadedModules, FailsChosenCalls) {
  fail_calls("LoadLibraryW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(LoadLibraryW(windows_name().c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  reset_calls();
}

}  // namespace
