#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "hostenv/win32_token_controls.h"
#include "single_allocation_failure.h"

namespace {

// A thread of its own for each try: a thread that did not start through _beginthreadex gets
// its record from the Windows stand-in on first use, once.
using query_t = NTSTATUS(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, ULONG*);
using set_t = NTSTATUS(WINAPI*)(HANDLE, ULONG, PVOID, ULONG);
using convert_t = ULONG(WINAPI*)(NTSTATUS);

constexpr ULONG io_priority = 22;

template <typename Fn>
Fn ntdll(const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(u"ntdll.dll"), name));
}

template <typename Body>
void OnFreshThread(Body&& body) {
  std::thread thread(std::forward<Body>(body));
  thread.join();
}

// Windows' critical sections cannot fail to be made, entered or left: the stand-in's may not
// allocate at all, on a thread that has never called the stand-in before either.
TEST(CriticalSectionsWithOneFailedAllocation, AllocateNothing) {
  OnFreshThread([] {
    CRITICAL_SECTION section;
    test_support::FailAllocation(1);
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    const DWORD id = GetCurrentThreadId();
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    DeleteCriticalSection(&section);
    const bool allocated = test_support::AllocationFailed();
    test_support::FailAllocation(0);
    EXPECT_FALSE(allocated);
    EXPECT_NE(id, 0u);
  });
}

// The functions that take the calling thread's pseudo handle need its record: made on first
// use, it may find no memory, and the function then answers its failure with the code for
// that, as its Windows documentation allows, never with an exception to its C caller. With
// memory to spare each answers as it does on Windows.
TEST(ThreadHandleFunctionsWithOneFailedAllocation, AnswerNotEnoughMemory) {
  struct Case {
    const char* name;
    std::function<bool()> call;  // whether the call answered its failure
    DWORD error;                 // the failure it answers when memory does not run out
  };
  const auto query = ntdll<query_t>("NtQueryInformationThread");
  const auto set = ntdll<set_t>("NtSetInformationThread");
  const auto convert = ntdll<convert_t>("RtlNtStatusToDosError");
  ASSERT_NE(query, nullptr);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(convert, nullptr);
  // A status as the Win32 error it stands for.
  const auto ntstatus = [&](NTSTATUS status) {
    SetLastError(convert(status));
    return status != STATUS_SUCCESS;
  };
  const Case cases[] = {
      {"GetThreadPriority", [] { return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_ERROR_RETURN; },
       ERROR_SUCCESS},
      {"SetThreadPriority", [] { return !SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); },
       ERROR_SUCCESS},
      {"GetExitCodeThread",
       [] {
         DWORD code = 0;
         return !GetExitCodeThread(GetCurrentThread(), &code);
       },
       ERROR_SUCCESS},
      {"SetEvent", [] { return !SetEvent(GetCurrentThread()); }, ERROR_INVALID_HANDLE},
      {"ResetEvent", [] { return !ResetEvent(GetCurrentThread()); }, ERROR_INVALID_HANDLE},
      {"ReleaseSemaphore", [] { return !ReleaseSemaphore(GetCurrentThread(), 1, nullptr); }, ERROR_INVALID_HANDLE},
      {"ImpersonateLoggedOnUser", [] { return !ImpersonateLoggedOnUser(GetCurrentThread()); }, ERROR_INVALID_HANDLE},
      {"NtQueryInformationThread",
       [&] {
         ULONG priority = 0;
         return ntstatus(query(GetCurrentThread(), io_priority, &priority, sizeof priority, nullptr));
       },
       ERROR_SUCCESS},
      {"NtSetInformationThread",
       [&] {
         ULONG priority = 2;
         return ntstatus(set(GetCurrentThread(), io_priority, &priority, sizeof priority));
       },
       ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    bool completed = false;
    unsigned memoryFailures = 0;
    for (uint64_t point = 1; !completed && point < 100; ++point) {
      SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(point) + " failed");
      bool failed = false;
      bool threw = false;
      DWORD error = ERROR_SUCCESS;
      OnFreshThread([&] {
        SetLastError(ERROR_SUCCESS);
        test_support::FailAllocation(point);
        try {
          failed = c.call();
        } catch (...) {
          threw = true;
        }
        error = GetLastError();
        completed = !test_support::AllocationFailed();
        test_support::FailAllocation(0);
      });
      ASSERT_FALSE(threw);
      if (completed) {
        EXPECT_EQ(failed, c.error != ERROR_SUCCESS);
        if (failed) {
          EXPECT_EQ(error, c.error);
        }
      } else {
        EXPECT_TRUE(failed);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        ++memoryFailures;
      }
    }
    EXPECT_TRUE(completed) << c.name;
    EXPECT_GT(memoryFailures, 0u) << c.name;
  }
}

// A thread's first call of the heap registers its counts, and its first impersonation holds
// the token, each to go when the thread ends. With each allocation failing in turn from the
// first, the calls answer a failure of memory, or need none, and the process goes on: the
// C library would end it where it registers a thread_local object's destructor.
TEST(ThreadRecordsWithOneFailedAllocation, AnswerTheFailureAndGoWithTheThread) {
  for (const bool reverts : {true, false}) {
    bool completed = false;
    unsigned memoryFailures = 0;
    for (uint64_t point = 1; !completed && point < 100; ++point) {
      SCOPED_TRACE(std::string(reverts ? "reverting" : "ending while impersonating") + ", allocation " +
                   std::to_string(point) + " failed");
      bool impersonated = false;
      bool opened = false;
      DWORD error = ERROR_SUCCESS;
      OnFreshThread([&] {
        test_support::FailAllocation(point);
        void* const block = HeapAlloc(GetProcessHeap(), 0, 64);
        try {
          hostenv::win32::impersonate_test_token(7);
          impersonated = true;
        } catch (const std::bad_alloc&) {
        }
        HANDLE token = nullptr;
        opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) != FALSE;
        error = GetLastError();
        completed = !test_support::AllocationFailed();
        test_support::FailAllocation(0);
        if (opened) {
          EXPECT_EQ(hostenv::win32::token_identity(token), 7u);
        }
        if (token != nullptr) CloseHandle(token);
        if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
        if (reverts) RevertToSelf();
      });
      if (completed) {
        EXPECT_TRUE(impersonated);
        EXPECT_TRUE(opened);
      } else {
        EXPECT_TRUE(!impersonated || opened || error == ERROR_NOT_ENOUGH_MEMORY) << error;
        ++memoryFailures;
      }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(memoryFailures, 0u);
  }
}

}  // namespace
