#pragma once

#include <windows.h>

#include <cstdint>

#include "qor/result.h"
#include "qor/system/optional_entry_points.h"

// The priorities of the current thread that a remote call carries to the thread serving it:
// the scheduling priority, and the I/O and memory page priorities that ntdll's thread
// information holds.
namespace qor::system {

// ntdll's thread information classes of the two priorities, each a 32-bit value.
inline constexpr uint32_t thread_io_priority = 22;
inline constexpr uint32_t thread_page_priority = 24;

// Sets one 32-bit piece of a thread's information. Answers 0x80000042 for a class the system
// does not know and when the entry point is missing, else the Win32 mapping of the failure
// status, or 0x8000004B when the status cannot be converted.
result_t SetThreadInformation(int32_t value, HANDLE thread, uint32_t information_class,
                              const optional_entry_points_t& entry_points = optional_entry_points()) noexcept;

// Reads one 32-bit piece of a thread's information into `out`, which a failure leaves as it was.
// Answers as SetThreadInformation; 0x80000046 when `out` is null.
result_t QueryThreadInformation(HANDLE thread, uint32_t information_class, uint32_t* out,
                                const optional_entry_points_t& entry_points = optional_entry_points()) noexcept;

// The current thread's scheduling priority, narrowed to the seven values -15, -2, -1, 0, 1, 2
// and 15.
int32_t GetThreadPriorityClamped() noexcept;

// The current thread's I/O priority; 2 (normal) when it cannot be read.
uint32_t GetThreadIoPriority() noexcept;

// The current thread's memory page priority as 5 (normal, also when it cannot be read) or 2
// (anything lower).
uint32_t GetThreadPagePriority() noexcept;

}  // namespace qor::system
