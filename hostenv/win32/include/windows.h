#pragma once

// The Win32 surface the system calls, provided by the hostwin32 stand-in. Each group of
// functions lives in its own header under win32/.
#include "win32/types.h"
#include "win32/error.h"
#include "win32/heap.h"
#include "win32/module.h"
