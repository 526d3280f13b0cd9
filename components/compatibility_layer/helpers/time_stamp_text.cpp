/*
 * Formats a FILETIME as "day.month.year hour:minute:second" text in UTF-16, and gives "Unknown"
 * for the value whose two halves are all ones.
 */
#include "components/compatibility_layer/time_stamp_text.h"

#include <cstdio>

#include "qor/datetime.h"

namespace compatibility_layer {

qor::string16_t FormatTimeStamp(const FILETIME& time) {
  if (time.dwLowDateTime == 0xFFFFFFFFu && time.dwHighDateTime == 0xFFFFFFFFu) return qor::string16_t(u"Unknown");
  SYSTEMTIME parts{};
  qor::datetime::FileTimeToSystemTime(time, parts);
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", unsigned{parts.wDay},
                                   unsigned{parts.wMonth}, unsigned{parts.wYear}, unsigned{parts.wHour},
                                   unsigned{parts.wMinute}, unsigned{parts.wSecond});
  // snprintf writes ASCII only, so each char becomes one UTF-16 unit; `length` is the count
  // written, for example 19 with a four-digit year.
  return qor::string16_t(text, text + length);
}

}  // namespace compatibility_layer
