/*
 * Drives SecurityContext against the hostenv Win32 simulation, which impersonates test tokens,
 * counts calls, injects errors and tracks open handles. A guard made with revert_to_self opens the
 * thread's token if there is one, reverts the thread, and impersonates that token again when it
 * ends, also when the scope throws. CaptureThreadToken reports failures as results, while
 * CaptureForMessage throws for any failure except a missing token. TearDown resets the simulation
 * after each test and checks that no handle leaked.
 */
#include "qor/system/security/windows/security_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_sync_controls.h"
#include "hostenv/win32_token_controls.h"
#include "qor/exception/exception.h"
#include "qor/win32_result.h"

namespace {

using qor::security::SecurityContext;

class SecurityContextTest : public testing::Test {
 protected:
  // Reverting first means the next test starts without impersonation. The handle check runs last,
  // after the switches and call counts are reset.
  void TearDown() override {
    RevertToSelf();
    hostenv::win32::deny_open_as_self(false);
    hostenv::win32::reset_calls();
    EXPECT_EQ(hostenv::win32::open_handle_count(), handles_before_);
  }

  // Set when the fixture is built, before the test body opens any handle.
  size_t handles_before_ = hostenv::win32::open_handle_count();
};

// A thread with no token makes a single OpenThreadToken call and leaves nothing to restore.
TEST_F(SecurityContextTest, GuardLeavesAThreadThatIsNotImpersonatingAlone) {
  {
    SecurityContext guard(qor::security::revert_to_self);
    EXPECT_FALSE(guard.has_token());
    EXPECT_EQ(hostenv::win32::thread_token_identity(), 0u);
  }
  EXPECT_EQ(hostenv::win32::thread_token_identity(), 0u);
  EXPECT_EQ(hostenv::win32::call_count("OpenThreadToken"), 1u);
}

TEST_F(SecurityContextTest, GuardRunsItsScopeRevertedAndImpersonatesAgainOnEveryWayOut) {
  hostenv::win32::impersonate_test_token(41);
  {
    SecurityContext guard(qor::security::revert_to_self);
    EXPECT_TRUE(guard.has_token());
    EXPECT_EQ(hostenv::win32::thread_token_identity(), 0u);
  }
  EXPECT_EQ(hostenv::win32::thread_token_identity(), 41u);

  // Leaving the scope by an exception must still restore token 41.
  EXPECT_THROW(
      {
        SecurityContext guard(qor::security::revert_to_self);
        EXPECT_EQ(hostenv::win32::thread_token_identity(), 0u);
        throw std::runtime_error("scope failed");
      },
      std::runtime_error);
  EXPECT_EQ(hostenv::win32::thread_token_identity(), 41u);
}

// When opening as self is denied, the guard tries a second time with the thread's identity, so
// OpenThreadToken is called twice and the token is still taken.
TEST_F(SecurityContextTest, TokenDeniedAsSelfIsOpenedWithTheThreadsIdentity) {
  hostenv::win32::impersonate_test_token(42);
  hostenv::win32::deny_open_as_self(true);
  {
    SecurityContext guard(qor::security::revert_to_self);
    EXPECT_TRUE(guard.has_token());
    EXPECT_EQ(hostenv::win32::thread_token_identity(), 0u);
  }
  EXPECT_EQ(hostenv::win32::thread_token_identity(), 42u);
  EXPECT_EQ(hostenv::win32::call_count("OpenThreadToken"), 2u);
}

// A default context on a thread without a token answers not_found. An injected Win32 error is
// mapped through Win32ErrorToResult and leaves no token.
TEST_F(SecurityContextTest, CaptureAnswersNotFoundWithoutTokenAndTheWin32ResultOtherwise) {
  SecurityContext context;
  EXPECT_EQ(context.CaptureThreadToken(), qor::results::not_found);
  hostenv::win32::fail_calls("OpenThreadToken", ERROR_INVALID_HANDLE);
  EXPECT_EQ(context.CaptureThreadToken(), qor::Win32ErrorToResult(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(context.has_token());
}

TEST_F(SecurityContextTest, CaptureForMessageThrowsForAnyFailureButNoToken) {
  {
    SecurityContext context;
    EXPECT_NO_THROW(context.CaptureForMessage());
    EXPECT_FALSE(context.has_token());
  }
  // Every error other than a missing token must throw CheckResultFailedException carrying the
  // mapped result and the file and line of the check that failed.
  for (DWORD error : {ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY}) {
    hostenv::win32::impersonate_test_token(43);
    hostenv::win32::fail_calls("OpenThreadToken", error, 2);
    SecurityContext context;
    try {
      context.CaptureForMessage();
      ADD_FAILURE() << "no exception for error " << error;
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_EQ(e.line(), 348);
      EXPECT_STREQ(e.file(), "component/qor/include/component/qor/system/security/windows/security_context");
      EXPECT_EQ(e.result(), qor::Win32ErrorToResult(error));
    }
    // Clears the injected error before the next iteration impersonates again.
    hostenv::win32::reset_calls();
  }
  // With no error injected, the capture succeeds and keeps the token.
  hostenv::win32::impersonate_test_token(44);
  SecurityContext context;
  context.CaptureForMessage();
  EXPECT_TRUE(context.has_token());
  // The message path reverts by itself and restores through the context's end.
  RevertToSelf();
}

}  // namespace
