#pragma once

// Test controls of the stand-in's clock and time zone. The system's code never includes
// this header.
#include <cstdint>

#include "win32/datetime.h"
#include "win32/types.h"

namespace hostenv::win32 {

// Stops the system clock at a file time (100-ns ticks since 1601-01-01 UTC); 0 lets it run
// again.
WINBASEAPI void set_system_time(uint64_t file_time);
// Lets the system clock follow the Linux clock again.
WINBASEAPI void use_real_system_clock();

// Makes a zone the current one, with the same rules in every year.
WINBASEAPI void set_time_zone(const TIME_ZONE_INFORMATION& zone);
// Gives the current zone other rules for one year, as the dynamic zones of Windows have;
// GetTimeZoneInformationForYear answers them, and so do the conversions for that year.
WINBASEAPI void set_time_zone_rules_for_year(uint16_t year, const TIME_ZONE_INFORMATION& zone);

enum class TimeQuery { zone_for_year, zone_information, local_file_time };
// Makes one kind of query fail with a Windows error; error 0 lets it work again.
WINBASEAPI void fail_time_query(TimeQuery query, DWORD error);

// The real clock, UTC without daylight saving, no failing queries.
WINBASEAPI void reset_time_controls();

}  // namespace hostenv::win32
