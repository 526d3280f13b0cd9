#pragma once

// Test controls of thread tokens and impersonation. The system's code never includes this
// header.
#include <cstdint>

#include "win32/types.h"

namespace hostenv::win32 {

// Makes the calling thread impersonate a new token that carries `identity`.
WINBASEAPI void impersonate_test_token(uint32_t identity);
// The identity of the token the calling thread impersonates; 0 when it impersonates none.
WINBASEAPI uint32_t thread_token_identity();
// The identity of the token a handle names; 0 when it names no token.
WINBASEAPI uint32_t token_identity(HANDLE token);
// While set, OpenThreadToken with open_as_self fails with ERROR_ACCESS_DENIED on every
// thread; opening with the token's own identity still works.
WINBASEAPI void deny_open_as_self(bool deny);

}  // namespace hostenv::win32
