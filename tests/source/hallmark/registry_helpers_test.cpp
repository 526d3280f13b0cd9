/*
 * Tests OpenRegistryKey, the RegistryKey owner and QueryRegistryString against the hostenv
 * registry, where each test starts with only keys A and B under HKEY_LOCAL_MACHINE.
 * RegistryStrings opens A once in SetUp, and every read goes through read(), which also checks
 * that the returned code equals the code written to the error out-parameter.
 */
#include "system/registry_helpers.h"

#include <gtest/gtest.h>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_registry_controls.h"
#include "hostenv/win32_controls.h"
#include "qor/win32_result.h"

namespace {

using namespace qor::system;
using namespace hostenv::win32;
using qor::string16_t;

class RegistryHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_clear();
    reset_calls();
    registry_create_key(HKEY_LOCAL_MACHINE, u"A");
    registry_create_key(HKEY_LOCAL_MACHINE, u"B");
  }
  void TearDown() override {
    registry_clear();
    reset_calls();
  }
};

TEST_F(RegistryHelpers, OpensWithTheCallersAccessAndStoresTheKeyOnlyOnSuccess) {
  // Sentinel values show whether the helper writes each out-parameter. On failure both the return
  // and error carry ERROR_FILE_NOT_FOUND and key keeps 0x99.
  DWORD error = 1;
  HKEY key = reinterpret_cast<HKEY>(uintptr_t{0x99});
  EXPECT_EQ(OpenRegistryKey(error, key, HKEY_LOCAL_MACHINE, u"Missing", KEY_READ), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, reinterpret_cast<HKEY>(uintptr_t{0x99}));

  RegistryKey holder;
  EXPECT_EQ(OpenRegistryKey(error, *holder.out(), HKEY_LOCAL_MACHINE, u"A", KEY_NOTIFY | KEY_WOW64_32KEY), 0u);
  EXPECT_NE(holder.get(), nullptr);
  // The recorded access equals the KEY_NOTIFY | KEY_WOW64_32KEY that the caller passed, unchanged.
  EXPECT_EQ(registry_opens().back().access, 0x210u);
}

TEST_F(RegistryHelpers, ClosingForgetsTheKeySoASecondCloseCannotHitAReusedHandle) {
  RegistryKey empty;
  // Closing a holder that never got a key succeeds without any RegCloseKey call.
  EXPECT_EQ(empty.Close(), qor::results::ok);
  EXPECT_EQ(call_count("RegCloseKey"), 0u);

  DWORD error = 0;
  RegistryKey first;
  OpenRegistryKey(error, *first.out(), HKEY_LOCAL_MACHINE, u"A", KEY_READ);
  const HKEY stale = first.get();
  EXPECT_EQ(first.Close(), qor::results::ok);
  EXPECT_EQ(first.get(), nullptr);

  RegistryKey second;
  OpenRegistryKey(error, *second.out(), HKEY_LOCAL_MACHINE, u"B", KEY_READ);
  ASSERT_EQ(second.get(), stale) << "the stand-in reuses handles as Windows does";
  // After the first Close nulls the handle, closing again does nothing. The reused handle now held
  // by second therefore stays open.
  EXPECT_EQ(first.Close(), qor::results::ok);
  EXPECT_EQ(registry_open_handles(), 1u) << "the second key is still open";
}

TEST_F(RegistryHelpers, ReportsAFailedCloseAsAResult) {
  DWORD error = 0;
  RegistryKey key;
  OpenRegistryKey(error, *key.out(), HKEY_LOCAL_MACHINE, u"A", KEY_READ);
  fail_calls("RegCloseKey", ERROR_INVALID_HANDLE);
  // A failing RegCloseKey comes back as its Win32 code mapped through Win32ErrorToResult.
  EXPECT_EQ(key.Close(), qor::Win32ErrorToResult(ERROR_INVALID_HANDLE));
}

class RegistryStrings : public RegistryHelpers {
 protected:
  void SetUp() override {
    RegistryHelpers::SetUp();
    DWORD error = 0;
    OpenRegistryKey(error, *key_.out(), HKEY_LOCAL_MACHINE, u"A", KEY_READ);
  }
  DWORD read(const char16_t* name, string16_t& out, DWORD type = REG_SZ) {
    // Preset to a value the helper never returns, so the equality check proves the helper wrote
    // error.
    DWORD error = 12345;
    const DWORD answer = QueryRegistryString(error, key_.get(), name, type, out);
    EXPECT_EQ(answer, error);
    return answer;
  }

  RegistryKey key_;
};

// The value fits the first query's buffer. One call replaces "prev", and capacity is the exact 12
// characters with no extra room.
TEST_F(RegistryStrings, ReadsAShortValueInOneCallAndGrowsTheOutputToItsExactLength) {
  registry_set_string(HKEY_LOCAL_MACHINE, u"A", u"v", u"twelve chars");
  string16_t out(u"prev");
  reset_calls();
  EXPECT_EQ(read(u"v", out), 0u);
  EXPECT_EQ(out, u"twelve chars");
  EXPECT_EQ(out.capacity(), 12u);
  EXPECT_EQ(call_count("RegQueryValueExW"), 1u);
}

TEST_F(RegistryStrings, ReadsALongValueIntoTheOutputsOwnBuffer) {
  const std::u16string long_text(300, u'L');
  registry_set_string(HKEY_LOCAL_MACHINE, u"A", u"v", long_text);
  string16_t out;
  reset_calls();
  EXPECT_EQ(read(u"v", out), 0u);
  EXPECT_EQ(std::u16string(out.c_str(), out.size()), long_text);
  // The first call reports the size, a second call reads into the reserved buffer, and the
  // terminator takes the 301st slot.
  EXPECT_EQ(out.capacity(), 301u) << "reserved for the 602 bytes the first call asked for";
  EXPECT_EQ(call_count("RegQueryValueExW"), 2u);

  // A second read of the same value goes straight into that buffer.
  reset_calls();
  EXPECT_EQ(read(u"v", out), 0u);
  EXPECT_EQ(out.size(), 300u);
  EXPECT_EQ(call_count("RegQueryValueExW"), 1u);
}

// Failing the first allocation gives ERROR_NOT_ENOUGH_MEMORY for both the short and the long
// value. Out is left empty, not holding "prev" or partial text.
TEST_F(RegistryStrings, ReportsNoMemoryWithAnEmptyOutput) {
  registry_set_string(HKEY_LOCAL_MACHINE, u"A", u"short", u"twelve chars");
  registry_set_string(HKEY_LOCAL_MACHINE, u"A", u"long", std::u16string(100, u'L'));
  string16_t out(u"prev");
  heap_fail_nth_allocation(1);
  EXPECT_EQ(read(u"short", out), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(out.empty());
  heap_fail_nth_allocation(1);
  EXPECT_EQ(read(u"long", out), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(out.empty());
  heap_fail_nth_allocation(0);
}

}  // namespace
