#pragma once

#include <cstdint>
#include <type_traits>

// A time stamp: signed 100-nanosecond ticks since 1601-01-01 00:00 UTC, the Windows file-time
// epoch. A type of its own so that records and schemas tell it from a plain 64-bit integer;
// it converts to and from int64_t for arithmetic.
struct datetime_t {
  int64_t ticks = 0;

  constexpr datetime_t() = default;
  constexpr datetime_t(int64_t value) : ticks(value) {}
  constexpr operator int64_t() const { return ticks; }

  // Seconds since 1970-01-01 00:00 UTC; throws qor::datetime::TimeSystemError outside the
  // accepted range (qor::datetime::FromUnixTime).
  static datetime_t from_unix_time(int64_t seconds);
};

static_assert(sizeof(datetime_t) == 8 && std::is_trivially_copyable_v<datetime_t> &&
              std::is_standard_layout_v<datetime_t>);
