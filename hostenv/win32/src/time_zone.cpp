/*
 * Answers the Windows time zone queries from rules that controls set: one base zone, optional
 * per-year overrides and per-query forced failures, all held by one lock-guarded TimeZone
 * singleton. offset_at decides from a year's transition rules whether daylight or standard time
 * applies at a UTC moment. GetTimeZoneInformation and FileTimeToLocalFileTime apply it to the
 * current system clock, so a clock fixed through set_system_time fixes their results too.
 * reset_time_controls clears the zone, overrides and failures and returns to the real clock.
 */
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "calendar.h"
#include "hostenv/win32_time_controls.h"

namespace {

using namespace hostenv::win32::detail;
using hostenv::win32::TimeQuery;

class TimeZone {
 public:
  static TimeZone& instance() {
    // Never deleted, so the zone stays usable while static objects are destroyed.
    static auto* zone = new TimeZone;
    return *zone;
  }

  void set(const TIME_ZONE_INFORMATION& zone) {
    std::lock_guard guard(lock_);
    zone_ = zone;
    // A new base zone drops every per-year override, so overrides must be set after it.
    year_rules_.clear();
  }

  void set_rules_for_year(uint16_t year, const TIME_ZONE_INFORMATION& zone) {
    std::lock_guard guard(lock_);
    year_rules_[year] = zone;
  }

  void fail(TimeQuery query, DWORD error) {
    std::lock_guard guard(lock_);
    failures_[query] = error;
  }

  void reset() {
    std::lock_guard guard(lock_);
    zone_ = TIME_ZONE_INFORMATION{};
    year_rules_.clear();
    failures_.clear();
  }

  // The Windows error a query must fail with, 0 when it may run.
  DWORD failure(TimeQuery query) {
    std::lock_guard guard(lock_);
    auto found = failures_.find(query);
    return found == failures_.end() ? ERROR_SUCCESS : found->second;
  }

  TIME_ZONE_INFORMATION rules_for_year(int year) {
    std::lock_guard guard(lock_);
    auto found = year_rules_.find(year);
    // Years without an override fall back to the base zone.
    return found == year_rules_.end() ? zone_ : found->second;
  }

  struct Offset {
    LONG bias;
    DWORD zone_id;
  };

  // The bias in effect at a UTC moment. A rule's time of day is local: the daylight start is
  // given in standard time, the standard start in daylight time.
  Offset offset_at(int64_t utc) {
    const TIME_ZONE_INFORMATION utc_year_zone = rules_for_year(year_of(utc));
    // The local year can differ from the UTC year near New Year, so the UTC year's standard offset
    // estimates local time to pick it. With Bias -60, 23:30 UTC on 31 December gives 00:30 of the
    // next local year.
    const int year = year_of(utc - (utc_year_zone.Bias + utc_year_zone.StandardBias) * ticks_per_minute);
    const TIME_ZONE_INFORMATION zone = rules_for_year(year);
    // A month of 0 in either rule means no daylight saving: the plain Bias with no StandardBias,
    // and TIME_ZONE_ID_UNKNOWN.
    if (zone.StandardDate.wMonth == 0 || zone.DaylightDate.wMonth == 0) return {zone.Bias, TIME_ZONE_ID_UNKNOWN};
    // Adding a bias turns a local transition into UTC; the daylight start is read in standard
    // time, hence StandardBias here and DaylightBias for the standard start.
    const int64_t daylight_start =
        transition_ticks(year, zone.DaylightDate) + (zone.Bias + zone.StandardBias) * ticks_per_minute;
    const int64_t standard_start =
        transition_ticks(year, zone.StandardDate) + (zone.Bias + zone.DaylightBias) * ticks_per_minute;
    // When daylight starts first in the year, daylight lies between the two starts; otherwise its
    // span wraps around the year's end.
    const bool daylight = daylight_start <= standard_start ? daylight_start <= utc && utc < standard_start
                                                           : utc >= daylight_start || utc < standard_start;
    if (daylight) return {zone.Bias + zone.DaylightBias, TIME_ZONE_ID_DAYLIGHT};
    return {zone.Bias + zone.StandardBias, TIME_ZONE_ID_STANDARD};
  }

  // Negative ticks are clamped to 0, the first tick of 1601.
  static int year_of(int64_t ticks) { return system_time_of(ticks < 0 ? 0 : ticks).wYear; }

 private:
  std::mutex lock_;
  TIME_ZONE_INFORMATION zone_{};
  std::map<int, TIME_ZONE_INFORMATION> year_rules_;
  std::map<TimeQuery, DWORD> failures_;
};

int64_t now_ticks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>(to_ticks(now));
}

// Sets the forced error as the last error, so the caller only returns its failure value.
bool fails(TimeQuery query) {
  if (const DWORD error = TimeZone::instance().failure(query); error != ERROR_SUCCESS) {
    SetLastError(error);
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone) {
  if (zone == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  if (fails(TimeQuery::zone_information)) return TIME_ZONE_ID_INVALID;
  auto& time_zone = TimeZone::instance();
  const int64_t now = now_ticks();
  const auto offset = time_zone.offset_at(now);
  *zone = time_zone.rules_for_year(TimeZone::year_of(now - offset.bias * ticks_per_minute));
  return offset.zone_id;
}

BOOL WINAPI GetTimeZoneInformationForYear(USHORT year, PDYNAMIC_TIME_ZONE_INFORMATION dynamic_zone,
                                          LPTIME_ZONE_INFORMATION zone) {
  // A dynamic zone argument is refused.
  if (dynamic_zone != nullptr || zone == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fails(TimeQuery::zone_for_year)) return FALSE;
  *zone = TimeZone::instance().rules_for_year(year);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time) {
  if (file_time == nullptr || local_file_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fails(TimeQuery::local_file_time)) return FALSE;
  // The bias in effect now, not at file_time, shifts every converted time.
  const int64_t bias_ticks = TimeZone::instance().offset_at(now_ticks()).bias * ticks_per_minute;
  const uint64_t ticks = to_ticks(*file_time);
  int64_t local = 0;
  // Local equals UTC minus bias; Bias -60 adds an hour. This fails on ticks beyond int64_t, on
  // overflow of the subtraction, and on a local time before 1601.
  if (ticks > 0x7FFFFFFFFFFFFFFF || __builtin_sub_overflow(static_cast<int64_t>(ticks), bias_ticks, &local) ||
      local < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local_file_time = to_file_time(static_cast<uint64_t>(local));
  return TRUE;
}

}  // extern "C"

namespace hostenv::win32 {

void set_time_zone(const TIME_ZONE_INFORMATION& zone) { TimeZone::instance().set(zone); }

void set_time_zone_rules_for_year(uint16_t year, const TIME_ZONE_INFORMATION& zone) {
  TimeZone::instance().set_rules_for_year(year, zone);
}

void fail_time_query(TimeQuery query, DWORD error) { TimeZone::instance().fail(query, error); }

void reset_time_controls() {
  TimeZone::instance().reset();
  use_real_system_clock();
}

}  // namespace hostenv::win32
