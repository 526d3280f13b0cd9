// ntdll's thread information as the stand-in serves it by name: per-thread I/O and page
// priorities, and the conversion of its statuses.
#include <gtest/gtest.h>
#include <windows.h>

#include "hostenv/win32_ntdll_controls.h"

namespace {

using query_t = NTSTATUS(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, ULONG*);
using set_t = NTSTATUS(WINAPI*)(HANDLE, ULONG, PVOID, ULONG);
using convert_t = ULONG(WINAPI*)(NTSTATUS);

// Information class numbers for the query and set calls. A thread is expected to start at 2 for
// the first and 5 for the second.
constexpr ULONG io_priority = 22;
constexpr ULONG page_priority = 24;

// Looks up an ntdll.dll export by name and casts it to the given type; GetProcAddress gives null
// for a name it cannot find.
template <typename Fn>
Fn ntdll(const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), name));
}

class ThreadInformation : public ::testing::Test {
 protected:
  // Clears any injected failure and puts the current thread's page priority back to 5, because
  // tests change it on the thread that also runs later tests.
  void TearDown() override {
    hostenv::win32::fail_thread_information(STATUS_SUCCESS);
    ULONG normal = 5;
    set(GetCurrentThread(), page_priority, &normal, sizeof normal);
  }

  // Resolved by name each time a fixture is built.
  query_t query = ntdll<query_t>("NtQueryInformationThread");
  set_t set = ntdll<set_t>("NtSetInformationThread");
  convert_t convert = ntdll<convert_t>("RtlNtStatusToDosError");
};

// Reads one four-byte class value. The seed differs from every expected value, so a result the
// call did not write is noticed, and the returned length must be exactly four.
ULONG read(query_t query, HANDLE thread, ULONG information_class) {
  ULONG value = 0xFFFF;
  ULONG returned = 0;
  EXPECT_EQ(query(thread, information_class, &value, sizeof value, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, sizeof value);
  return value;
}

// Runs on a new thread and stores that thread's own page priority in out; the thread resolves the
// function itself.
unsigned WINAPI report_page_priority(void* out) {
  auto query = ntdll<query_t>("NtQueryInformationThread");
  *static_cast<ULONG*>(out) = read(query, GetCurrentThread(), page_priority);
  return 0;
}

TEST_F(ThreadInformation, KeepsPrioritiesPerThread) {
  ASSERT_NE(query, nullptr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(read(query, GetCurrentThread(), io_priority), 2u);
  EXPECT_EQ(read(query, GetCurrentThread(), page_priority), 5u);
  ULONG low = 1;
  ASSERT_EQ(set(GetCurrentThread(), page_priority, &low, sizeof low), STATUS_SUCCESS);
  EXPECT_EQ(read(query, GetCurrentThread(), page_priority), 1u);

  ULONG seen = 0;
  // The current thread now has page priority 1, yet the new thread must still report the default
  // 5.
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, report_page_priority, &seen, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(seen, 5u) << "another thread keeps its own";
}

TEST_F(ThreadInformation, RefusesWhatItCannotServe) {
  ULONG value = 0;
  ULONG big = 8;
  // Class 0 is unsupported, a length of 8 does not match the four-byte value, and a null handle is
  // rejected. A page priority of 8 is refused by set. Once a failure status is injected, even a
  // valid query returns that status.
  EXPECT_EQ(query(GetCurrentThread(), 0, &value, sizeof value, nullptr), STATUS_INVALID_INFO_CLASS);
  EXPECT_EQ(query(GetCurrentThread(), io_priority, &value, 8, nullptr), STATUS_INFO_LENGTH_MISMATCH);
  EXPECT_EQ(query(nullptr, io_priority, &value, sizeof value, nullptr), STATUS_INVALID_HANDLE);
  EXPECT_EQ(set(GetCurrentThread(), page_priority, &big, sizeof big), STATUS_INVALID_PARAMETER);
  hostenv::win32::fail_thread_information(STATUS_ACCESS_DENIED);
  EXPECT_EQ(query(GetCurrentThread(), io_priority, &value, sizeof value, nullptr), STATUS_ACCESS_DENIED);
}

TEST_F(ThreadInformation, ConvertsStatusesToWin32Errors) {
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(convert(STATUS_SUCCESS), ERROR_SUCCESS);
  EXPECT_EQ(convert(STATUS_INVALID_INFO_CLASS), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(convert(STATUS_INVALID_HANDLE), ERROR_INVALID_HANDLE);
  EXPECT_EQ(convert(STATUS_ACCESS_DENIED), ERROR_ACCESS_DENIED);
  EXPECT_EQ(convert(STATUS_PRIVILEGE_NOT_HELD), 1314u);
  EXPECT_EQ(convert(static_cast<NTSTATUS>(0xC0000999)), 317u);
}

}  // namespace
