#pragma once

#include "win32/types.h"

#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

using _beginthreadex_proc_type = unsigned(WINAPI*)(void* argument);

extern "C" {
// The C runtime's thread start routine. The handle it answers is a waitable thread handle,
// signalled when the routine has returned; 0 on failure, with errno and the last error set.
// Threads start running at once: the only supported init flag is 0. The stack size is a
// reservation hint and the platform's default reservation is used.
WINBASEAPI uintptr_t WINAPI _beginthreadex(void* security, unsigned stack_size, _beginthreadex_proc_type start_address,
                                           void* argument, unsigned init_flag, unsigned* thread_id);

// A pseudo handle that always names the calling thread; closing it does nothing.
WINBASEAPI HANDLE WINAPI GetCurrentThread();
WINBASEAPI DWORD WINAPI GetCurrentThreadId();
WINBASEAPI BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// Priorities are recorded per thread; they do not change the Linux scheduling.
WINBASEAPI int WINAPI GetThreadPriority(HANDLE thread);
WINBASEAPI BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);

WINBASEAPI void WINAPI Sleep(DWORD milliseconds);
}
