/*
 * Tests for the host's module table, which answers module handle, entry point, stack capture and
 * file name queries only through the Win32 calls shown. Handles are looked up by name or by an
 * address inside an image, and then passed to GetProcAddress and GetModuleFileNameA. Several tests
 * first set the thread's last error to a known value, so that each later check shows the call
 * itself stored the expected code. The file name tests compare against the 29 characters of the
 * ntdll path and check how that name is cut when a buffer is too small.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using CaptureFn = WORD(WINAPI*)(DWORD, DWORD, PVOID*, DWORD*);

TEST(ModuleTable, FindsTheSystemModulesByNameInAnyCase) {
  // The lookup ignores case, an omitted extension and a leading directory, so all three spellings
  // below must resolve to the same handle.
  const HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_EQ(GetModuleHandleA("NTDLL.DLL"), ntdll);
  EXPECT_EQ(GetModuleHandleA("ntdll"), ntdll);
  EXPECT_EQ(GetModuleHandleA("C:\\Windows\\System32\\ntdll.dll"), ntdll);
  const HMODULE kernel32 = GetModuleHandleW(u"Kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_NE(kernel32, ntdll);

  // The error is cleared first, so the check below shows that the failed lookup stored
  // ERROR_MOD_NOT_FOUND itself; user32.dll is expected to be absent from the table.
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"user32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ModuleTable, ServesImplementedEntryPointsAndLacksTheOthers) {
  const HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
  const HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
  EXPECT_NE(GetProcAddress(ntdll, "RtlCaptureStackBackTrace"), nullptr);
  // The kernel32 entry must be the very function this test links against, not a separate wrapper.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetLastError")), reinterpret_cast<void*>(&GetLastError));

  SetLastError(0);
  // An unimplemented name fails with ERROR_PROC_NOT_FOUND instead of returning some stub.
  EXPECT_EQ(GetProcAddress(ntdll, "NtSuspendProcess"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Entry points are kept per module: an ntdll function is not served through kernel32.
  EXPECT_EQ(GetProcAddress(kernel32, "RtlCaptureStackBackTrace"), nullptr);
  // A name pointer with the value 1 is an ordinal-style request, and it must be refused without
  // being read as a string.
  EXPECT_EQ(GetProcAddress(ntdll, reinterpret_cast<LPCSTR>(uintptr_t{1})), nullptr);

  SetLastError(0);
  int not_a_module = 0;
  // An address that is no image base is rejected as an unknown module, not read as one.
  EXPECT_EQ(GetProcAddress(&not_a_module, "GetLastError"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ModuleTable, CapturedFramesLieInTheCallersImage) {
  auto capture = reinterpret_cast<CaptureFn>(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "RtlCaptureStackBackTrace"));
  ASSERT_NE(capture, nullptr);
  PVOID frames[8] = {};
  DWORD hash = 0;
  // Skip count 0 and room for 8 frames; the call answers how many it filled and writes a nonzero
  // hash of them.
  const WORD n = capture(0, 8, frames, &hash);
  ASSERT_GT(n, 0);
  EXPECT_LE(n, 8);
  EXPECT_NE(hash, 0u);

  HMODULE image = nullptr;
  // Frame 0 must be the caller's own return address, so the image that contains it is the test
  // executable.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCSTR>(frames[0]), &image));
  EXPECT_EQ(image, GetModuleHandleW(nullptr));

  PVOID skipped[8] = {};
  // Skipping more frames than the stack holds yields zero, and a null hash pointer is accepted.
  EXPECT_EQ(capture(1000, 8, skipped, nullptr), 0);
}

TEST(ModuleTable, NamesTheFileOfAnImage) {
  char name[4096];
  const DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  ASSERT_GT(n, 0u);
  // The name must end with hostenv_tests: the position found must equal the length minus that
  // suffix's length.
  EXPECT_EQ(std::string(name).find("hostenv_tests"), std::string(name).size() - std::string("hostenv_tests").size());

  HMODULE hostwin32 = nullptr;
  // The image that holds GetLastError is the host library, which the test finds by address and not
  // by name.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&GetLastError), &hostwin32));
  ASSERT_GT(GetModuleFileNameA(hostwin32, name, sizeof name), 0u);
  EXPECT_NE(std::string(name).find("hostwin32"), std::string::npos);

  // The count excludes the terminator: the 29 characters of C:\Windows\System32\ntdll.dll.
  ASSERT_EQ(GetModuleFileNameA(GetModuleHandleW(u"ntdll.dll"), name, sizeof name), 29u);
  EXPECT_STREQ(name, "C:\\Windows\\System32\\ntdll.dll");
}

TEST(ModuleTable, CutsTheFileNameToTheBuffer) {
  char name[8];
  SetLastError(0);
  // With 8 bytes, 7 characters and a terminator fit, and the call answers the buffer size 8 with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleW(u"ntdll.dll"), name, sizeof name), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(name, "C:\\Wind");
}

// A buffer takes the name only with its terminator: one of the name's length gets it cut by a
// character, and nothing is written past the size given.
TEST(ModuleTable, WritesNoFurtherThanTheBufferAroundTheNamesLength) {
  // Rows for sizes 30, 29 and 1: only 30 holds all 29 characters and the zero, 29 keeps 28
  // characters, and 1 keeps only the terminator.
  const std::string path = "C:\\Windows\\System32\\ntdll.dll";
  const struct {
    DWORD size;
    DWORD answer;
    DWORD error;
    std::string written;
  } rows[] = {
      {DWORD(path.size()) + 1, DWORD(path.size()), ERROR_SUCCESS, path},
      {DWORD(path.size()), DWORD(path.size()), ERROR_INSUFFICIENT_BUFFER, path.substr(0, path.size() - 1)},
      {1, 1, ERROR_INSUFFICIENT_BUFFER, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("a buffer of " + std::to_string(row.size) + " bytes");
    // Marked bytes past the size given show a write beyond it.
    std::string buffer(row.size + 4, '#');
    // A stale error is planted so that the success row shows the call resetting it to
    // ERROR_SUCCESS.
    SetLastError(ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleW(u"ntdll.dll"), buffer.data(), row.size), row.answer);
    EXPECT_EQ(GetLastError(), row.error);
    // The expected string is row.size plus 4 long, so it also checks that the four marker bytes
    // are untouched.
    EXPECT_EQ(buffer, row.written + '\0' + "####");
  }
}

TEST(ModuleTable, RejectsBadHandleRequests) {
  HMODULE module = reinterpret_cast<HMODULE>(1);
  // Pinning while asking for an unchanged reference count is contradictory and is refused as an
  // invalid parameter.
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, "ntdll.dll", &module));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A null address finds no image and also clears the output handle, which was preset to 1 to show
  // the write.
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(GetModuleHandleExA(0, "kernel32.dll", &module));
  EXPECT_EQ(module, GetModuleHandleA("kernel32.dll"));

  char name[16];
  int not_a_module = 0;
  // A pointer that is no module yields a name of length 0.
  EXPECT_EQ(GetModuleFileNameA(&not_a_module, name, sizeof name), 0u);
}

}  // namespace
