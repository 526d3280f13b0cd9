#pragma once

// The registry (advapi32): an in-memory store with the HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER roots, case-insensitive key and value names, thread-safe.
#include "win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined roots are 32-bit values sign-extended to a handle, as on 64-bit Windows; a
// root stored as a 32-bit word becomes a handle the same way.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define ERROR_BAD_PATHNAME 161u
#define ERROR_KEY_DELETED 1018u
#define ERROR_DATATYPE_MISMATCH 1629u

// What a change notification watches for.
#define REG_NOTIFY_CHANGE_NAME 0x00000001u
#define REG_NOTIFY_CHANGE_ATTRIBUTES 0x00000002u
#define REG_NOTIFY_CHANGE_LAST_SET 0x00000004u
#define REG_NOTIFY_CHANGE_SECURITY 0x00000008u
#define REG_NOTIFY_THREAD_AGNOSTIC 0x10000000u

extern "C" {
// There is a single registry view: KEY_WOW64_32KEY and KEY_WOW64_64KEY select nothing. A
// path with an empty name between separators (or a leading one) is ERROR_BAD_PATHNAME; one
// separator at its end is accepted.
WINBASEAPI LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Needs KEY_QUERY_VALUE on the key. A null or empty name reads the key's unnamed value.
WINBASEAPI LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                           LPBYTE data, LPDWORD dataBytes);
// Closing a key signals the notifications armed through it.
WINBASEAPI LSTATUS WINAPI RegCloseKey(HKEY key);
// A one-shot notification: the event is signalled once, by the first change the filter
// watches for in the key (or, with watchSubtree, anywhere below it), by the deletion of the
// key, or by the closing of this handle; the caller arms it again for the next change. Value
// sets and deletes count as REG_NOTIFY_CHANGE_LAST_SET, keys created or deleted as
// REG_NOTIFY_CHANGE_NAME; attributes and security never change here. Needs KEY_NOTIFY on the
// key (ERROR_ACCESS_DENIED); a deleted key answers ERROR_KEY_DELETED. Only asynchronous
// notification is supported: a synchronous request answers ERROR_NOT_SUPPORTED.
WINBASEAPI LSTATUS WINAPI RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event,
                                                  BOOL asynchronous);
}
