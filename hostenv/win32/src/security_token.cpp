/*
 * Emulates thread impersonation tokens. Each thread can hold a Token in a ThreadEnd slot, whose
 * release_token callback frees the holder when the thread ends. ImpersonateLoggedOnUser and
 * impersonate_test_token fill the slot, RevertToSelf clears it, and OpenThreadToken opens a new
 * handle to the held token. Tokens carry only an identity number, which tests read back.
 */
#include <windows.h>

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "hostenv/win32_token_controls.h"
#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "internal/thread_end.h"
#include "kernel_object.h"

namespace hostenv::win32::detail {
namespace {

class Token final : public KernelObject {
 public:
  explicit Token(uint32_t identity) : identity(identity) {}
  const uint32_t identity;
};

// The token each thread impersonates, held for it until it reverts or ends; none while it
// runs as the process.
using HeldToken = std::shared_ptr<Token>;

// Deletes the holder passed to it, dropping that share of the token.
void release_token(void* held) { delete static_cast<HeldToken*>(held); }

ThreadEnd& impersonation() {
  static ThreadEnd held_tokens(release_token);
  return held_tokens;
}

std::shared_ptr<Token> impersonated() {
  const auto* held = static_cast<HeldToken*>(impersonation().value());
  return held != nullptr ? *held : nullptr;
}

// Throws std::bad_alloc when the thread cannot hold the token.
void impersonate(std::shared_ptr<Token> token) {
  // A thread that already impersonates swaps the token in place, with no allocation.
  if (auto* held = static_cast<HeldToken*>(impersonation().value())) {
    *held = std::move(token);
    return;
  }
  auto held = std::make_unique<HeldToken>(std::move(token));
  if (!impersonation().hold(held.get())) throw std::bad_alloc();
  // Released only after the slot has accepted it; if hold fails, the unique_ptr frees it.
  held.release();
}

void revert_to_self() noexcept {
  auto* held = static_cast<HeldToken*>(impersonation().value());
  if (held == nullptr) return;
  // The slot is cleared before the holder is deleted, so it never points at freed memory.
  impersonation().hold(nullptr);
  delete held;
}

std::atomic<bool> open_as_self_denied{false};

}  // namespace
}  // namespace hostenv::win32::detail

using hostenv::win32::detail::Token;

extern "C" {

// The desired access is ignored. Only the current-thread pseudo handle is accepted, and a thread
// running as the process gets ERROR_NO_TOKEN.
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
  const std::shared_ptr<Token> impersonated = hostenv::win32::detail::impersonated();
  if (impersonated == nullptr) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  // A test switch, set by deny_open_as_self.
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
  hostenv::win32::detail::revert_to_self();
  return TRUE;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  // The calling thread's pseudo handle names no token, but looking it up may need its record.
  return hostenv::win32::detail::answer_memory_failure<BOOL>(FALSE, [&] {
    std::shared_ptr<Token> object = hostenv::win32::detail::object_or_invalid_handle<Token>(token);
    if (object == nullptr) return FALSE;
    hostenv::win32::detail::impersonate(std::move(object));
    return TRUE;
  });
}

}  // extern "C"

namespace hostenv::win32 {

void impersonate_test_token(uint32_t identity) { detail::impersonate(std::make_shared<Token>(identity)); }

// Returns zero when the thread holds no token; token_identity likewise returns zero for a handle
// that names no Token.
uint32_t thread_token_identity() {
  const std::shared_ptr<Token> impersonated = detail::impersonated();
  return impersonated != nullptr ? impersonated->identity : 0;
}

uint32_t token_identity(HANDLE token) {
  std::shared_ptr<Token> object = detail::object_as<Token>(token);
  return object != nullptr ? object->identity : 0;
}

void deny_open_as_self(bool deny) { detail::open_as_self_denied.store(deny); }

}  // namespace hostenv::win32
