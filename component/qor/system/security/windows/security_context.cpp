/*
 * Saves the calling thread's impersonation token and restores it later. The revert_to_self_t
 * constructor captures the token and reverts to the process identity; the destructor impersonates
 * the saved token again and closes it. CaptureForMessage captures without reverting.
 */
#include "qor/system/security/windows/security_context.h"

#include "qor/exception/exception.h"
#include "qor/win32_result.h"

namespace qor::security {
namespace {

constexpr const char source_file[] = "component/qor/include/component/qor/system/security/windows/security_context";
constexpr int32_t capture_failed_line = 348;

constexpr DWORD token_access = TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE;

}  // namespace

SecurityContext::SecurityContext(revert_to_self_t) noexcept {
  if (failed(CaptureThreadToken())) return;
  // On a failed revert the token is closed, so the destructor has nothing to re-impersonate.
  if (!RevertToSelf()) close();
}

SecurityContext::~SecurityContext() {
  if (token_ == nullptr) return;
  static_cast<void>(ImpersonateLoggedOnUser(token_));
  close();
}

result_t SecurityContext::CaptureThreadToken() noexcept {
  HANDLE token = nullptr;
  // Opens the token with the process's identity first and retries as the thread only on access
  // denied.
  BOOL opened = OpenThreadToken(GetCurrentThread(), token_access, TRUE, &token);
  if (!opened && GetLastError() == ERROR_ACCESS_DENIED)
    opened = OpenThreadToken(GetCurrentThread(), token_access, FALSE, &token);
  if (!opened) {
    const DWORD error = GetLastError();
    // ERROR_NO_TOKEN means the thread is not impersonating, so there is nothing to restore.
    return error == ERROR_NO_TOKEN ? results::not_found : Win32ErrorToResult(error);
  }
  close();
  token_ = token;
  return results::ok;
}

void SecurityContext::CaptureForMessage() {
  const result_t captured = CaptureThreadToken();
  if (failed(captured) && captured != results::not_found)
    throw CheckResultFailedException(source_file, capture_failed_line, captured);
}

void SecurityContext::close() noexcept {
  if (token_ != nullptr) CloseHandle(token_);
  token_ = nullptr;
}

}  // namespace qor::security
