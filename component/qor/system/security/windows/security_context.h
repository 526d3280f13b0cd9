#pragma once

// The calling thread's impersonation token, owned: closed when the context ends. A context
// made with `revert_to_self` drops the thread's impersonation for its scope and takes it up
// again when it ends, on every way out.
#include <windows.h>

#include "qor/result.h"

namespace qor::security {

struct revert_to_self_t {
  explicit revert_to_self_t() = default;
};
inline constexpr revert_to_self_t revert_to_self{};

class SecurityContext {
 public:
  // Holds nothing.
  SecurityContext() noexcept = default;
  // The revert guard: captures the thread's token and reverts the thread to the process
  // identity. When either step fails the context holds nothing and the thread is left as
  // it was. Never throws.
  explicit SecurityContext(revert_to_self_t) noexcept;
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;
  // With a token held: the thread impersonates it again (a failure is ignored) and the
  // handle is closed.
  ~SecurityContext();

  // Opens the calling thread's token for query, impersonation and duplication: as self
  // first, then, when that is denied, with the thread's own identity. 0x8000004C when the
  // thread impersonates no one; any other failure as the Win32 result. On success the
  // token replaces the one held before.
  result_t CaptureThreadToken() noexcept;
  // Captures for a message handler: "no token" leaves the context empty, any other failure
  // throws qor::CheckResultFailedException.
  void CaptureForMessage();

  bool has_token() const noexcept { return token_ != nullptr; }

 private:
  void close() noexcept;

  HANDLE token_ = nullptr;
};

}  // namespace qor::security
