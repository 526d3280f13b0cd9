#pragma once

#include <windows.h>

#include "qor/types/string.h"

namespace compatibility_layer {

// "dd.mm.yyyy hh:mm:ss" of the time as it is (no time-zone conversion); "Unknown" for a
// time whose both halves are all ones.
qor::string16_t FormatTimeStamp(const FILETIME& time);

}  // namespace compatibility_layer
