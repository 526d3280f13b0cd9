#pragma once

// A Win32 function whose memory runs out fails with ERROR_NOT_ENOUGH_MEMORY; the stand-in's
// functions are built on the standard library, which says so by std::bad_alloc, and no
// exception may leave a function of the C interface.
#include <new>

#include "win32/error.h"

namespace hostenv::win32::detail {

// What `body` answers; `failed` with ERROR_NOT_ENOUGH_MEMORY when memory runs out in it.
template <class Answer, class Body>
Answer answer_memory_failure(Answer failed, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
}

}  // namespace hostenv::win32::detail
