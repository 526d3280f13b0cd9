#pragma once

#include "win32/types.h"

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// A zone's rules. StandardDate and DaylightDate with wYear 0 are recurring rules: month,
// weekday (wDayOfWeek) and occurrence (wDay, 1 to 4, 5 = the last) at a local time of day;
// a zone without daylight saving leaves both wMonth 0.
struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

struct DYNAMIC_TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
  WCHAR TimeZoneKeyName[128];
  BOOLEAN DynamicDaylightTimeDisabled;
};
using PDYNAMIC_TIME_ZONE_INFORMATION = DYNAMIC_TIME_ZONE_INFORMATION*;

extern "C" {
// The system clock, which a test may fix.
WINBASEAPI void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
// Years 1601 to 30827; invalid fields fail with ERROR_INVALID_PARAMETER.
WINBASEAPI BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
// File times from 0x8000000000000000 on fail with ERROR_INVALID_PARAMETER.
WINBASEAPI BOOL WINAPI FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
// Uses the bias in effect now, as Windows does, not the one at the given time.
WINBASEAPI BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
// The current zone with the rules of the current year; the answer tells whether daylight
// saving is in effect now.
WINBASEAPI DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);
// The rules of the current zone for one year. Only the current zone is known: a non-null
// dynamic zone fails with ERROR_INVALID_PARAMETER. Callers bind it at run time, as the
// system offers it only from Windows Vista SP1 on.
WINBASEAPI BOOL WINAPI GetTimeZoneInformationForYear(USHORT year, PDYNAMIC_TIME_ZONE_INFORMATION dynamic_zone,
                                                     LPTIME_ZONE_INFORMATION zone);
}
