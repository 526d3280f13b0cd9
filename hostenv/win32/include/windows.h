#pragma once

// The Win32 surface the system calls, provided by the hostwin32 stand-in. Each group of
// functions lives in its own header under win32/.
#include "win32/types.h"
#include "win32/error.h"
#include "win32/heap.h"
#include "win32/module.h"
#include "win32/handle.h"
#include "win32/event.h"
#include "win32/semaphore.h"
#include "win32/wait.h"
#include "win32/critical_section.h"
#include "win32/thread.h"
#include "win32/process.h"
#include "win32/file_version.h"
#include "win32/os_version.h"
#include "win32/datetime.h"
#include "win32/ntstatus.h"
