/*
 * Converts between signed tick counts and the two 32-bit words of a FILETIME by reading the same
 * 64 bits either way.
 */
#pragma once

#include <windows.h>

#include <cstdint>

#include "qor/datetime_t.h"

namespace qor::datetime::detail {

inline FILETIME ToFileTime(datetime_t time) {
  // A negative tick count keeps its bits, giving a file time with the high bit set.
  const auto ticks = static_cast<uint64_t>(time.ticks);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline uint64_t ToUnsignedTicks(const FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline datetime_t ToDatetime(const FILETIME& time) { return static_cast<int64_t>(ToUnsignedTicks(time)); }

}  // namespace qor::datetime::detail
