#include <windows.h>

#include <atomic>
#include <memory>

#include "hostenv/win32_token_controls.h"
#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "kernel_object.h"

namespace hostenv::win32::detail {
namespace {

class Token final : public KernelObject {
 public:
  explicit Token(uint32_t identity) : identity(identity) {}
  const uint32_t identity;
};

// The token each thread impersonates; empty while it runs as the process.
thread_local std::shared_ptr<Token> impersonated;
std::atomic<bool> open_as_self_denied{false};

}  // namespace
}  // namespace hostenv::win32::detail

using hostenv::win32::detail::Token;
using hostenv::win32::detail::impersonated;

extern "C" {

BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD, BOOL open_as_self, HANDLE* token) {
  if (const auto failure = hostenv::win32::detail::enter_call("OpenThreadToken")) {
    SetLastError(*failure);
    return FALSE;
  }
  if (token == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (thread != GetCurrentThread()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (impersonated == nullptr) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  if (open_as_self && hostenv::win32::detail::open_as_self_denied.load()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  HANDLE opened = hostenv::win32::detail::open_handle(impersonated);
  if (opened == nullptr) return FALSE;
  *token = opened;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  impersonated.reset();
  return TRUE;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  // The calling thread's pseudo handle names no token, but looking it up may need its record.
  return hostenv::win32::detail::answer_memory_failure<BOOL>(FALSE, [&] {
    std::shared_ptr<Token> object = hostenv::win32::detail::object_or_invalid_handle<Token>(token);
    if (object == nullptr) return FALSE;
    impersonated = std::move(object);
    return TRUE;
  });
}

}  // extern "C"

namespace hostenv::win32 {

void impersonate_test_token(uint32_t identity) { impersonated = std::make_shared<Token>(identity); }

uint32_t thread_token_identity() { return impersonated != nullptr ? impersonated->identity : 0; }

uint32_t token_identity(HANDLE token) {
  std::shared_ptr<Token> object = detail::object_as<Token>(token);
  return object != nullptr ? object->identity : 0;
}

void deny_open_as_self(bool deny) { detail::open_as_self_denied.store(deny); }

}  // namespace hostenv::win32
