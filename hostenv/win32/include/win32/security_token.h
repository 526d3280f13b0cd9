#pragma once

// Thread tokens and impersonation (advapi32). A token handle is closed with CloseHandle.
#include "win32/types.h"

#define ERROR_NO_TOKEN 1008u

#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u

extern "C" {
// A new handle on the token the thread impersonates. ERROR_NO_TOKEN when the thread runs
// with the process identity. With `open_as_self` the access is checked against the process
// identity, else against the token itself. Only the calling thread's pseudo handle is
// accepted as the thread (ERROR_INVALID_HANDLE otherwise).
WINBASEAPI BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD desired_access, BOOL open_as_self, HANDLE* token);
// The calling thread stops impersonating; succeeds also when it was not.
WINBASEAPI BOOL WINAPI RevertToSelf();
// The calling thread impersonates the token; ERROR_INVALID_HANDLE for a handle that names
// no token.
WINBASEAPI BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token);
}
