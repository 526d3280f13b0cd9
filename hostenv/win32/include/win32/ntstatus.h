#pragma once

#include "win32/types.h"

// Status codes of the native API, as ntdll's entry points answer them.
using NTSTATUS = LONG;

#define STATUS_SUCCESS (static_cast<NTSTATUS>(0x00000000))
#define STATUS_INVALID_INFO_CLASS (static_cast<NTSTATUS>(0xC0000003))
#define STATUS_INFO_LENGTH_MISMATCH (static_cast<NTSTATUS>(0xC0000004))
#define STATUS_INVALID_HANDLE (static_cast<NTSTATUS>(0xC0000008))
#define STATUS_INVALID_PARAMETER (static_cast<NTSTATUS>(0xC000000D))
#define STATUS_NO_MEMORY (static_cast<NTSTATUS>(0xC0000017))
#define STATUS_ACCESS_DENIED (static_cast<NTSTATUS>(0xC0000022))
#define STATUS_PRIVILEGE_NOT_HELD (static_cast<NTSTATUS>(0xC0000061))
