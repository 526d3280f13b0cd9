/*
 * Tests the Win32 security-identifier calls as hostenv provides them. They convert between the
 * S-1-... text form and the binary form, copy the binary form, and refuse malformed text,
 * malformed binary, null arguments and failed allocations with the expected last-error codes. The
 * SecurityIdentifier fixture records the live heap block count when it is constructed and requires
 * the same count at TearDown. Every SID or string the calls allocate must therefore be released
 * with LocalFree before a test ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hostenv/win32_controls.h"

namespace {

using namespace hostenv::win32;

// Returns a marker string when conversion fails, so the comparison fails visibly. The buffer the
// call allocates is freed here, which keeps the fixture's heap count balanced.
std::u16string ToText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return u"<failed>";
  std::u16string copy(text);
  EXPECT_EQ(LocalFree(text), nullptr);
  return copy;
}

// GetLengthSid gives how many bytes to copy, so a test can compare the whole binary layout at
// once.
std::vector<BYTE> Bytes(PSID sid) {
  const auto* first = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(first, first + GetLengthSid(sid));
}

class SecurityIdentifier : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(heap_live_blocks(), heap_before_); }

  // Initialised when the fixture is constructed, before the test body allocates anything.
  int64_t heap_before_ = heap_live_blocks();
};

TEST_F(SecurityIdentifier, TextFormsRoundTripThroughTheBinaryForm) {
  struct Case {
    std::u16string text;
    std::u16string written;
  };
  // Each pair gives an input and the text written back. Authorities up to 4294967295 are written
  // in decimal; larger ones are written as 0x with twelve upper-case hex digits, so 4294967296
  // becomes 0x000100000000. Small hex authorities such as 0x15 come back as decimal 21. A
  // lower-case s is accepted, and fifteen sub-authorities is the longest case.
  const Case cases[] = {
      {u"S-1-5-18", u"S-1-5-18"},
      {u"S-1-5-21-1004336348-1177238915-682003330-512", u"S-1-5-21-1004336348-1177238915-682003330-512"},
      {u"s-1-1-0", u"S-1-1-0"},
      {u"S-1-5", u"S-1-5"},
      {u"S-1-4294967295-4294967295", u"S-1-4294967295-4294967295"},
      {u"S-1-4294967296-7", u"S-1-0x000100000000-7"},
      {u"S-1-0x123456789abc-1", u"S-1-0x123456789ABC-1"},
      {u"S-1-0x15-3", u"S-1-21-3"},
      {u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
  };
  for (const Case& c : cases) {
    // Narrows each char16_t to char, which is exact for these ASCII inputs.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(c.text.c_str(), &sid));
    EXPECT_TRUE(IsValidSid(sid));
    EXPECT_EQ(ToText(sid), c.written);
    EXPECT_EQ(LocalFree(sid), nullptr);
  }
}

TEST_F(SecurityIdentifier, BinaryFormHasTheAuthorityBigEndianAndTheSubAuthoritiesAsWords) {
  PSID sid = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-21-258", &sid));
  EXPECT_EQ(GetLengthSid(sid), 16u);
  // Revision 1 and sub-authority count 2 come first. Next is the authority 5 in six big-endian
  // bytes. Last come 21 and 258 (0x0102) as little-endian 32-bit words, for 8 + 2 * 4 = 16 bytes.
  const std::vector<BYTE> expected = {1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 2, 1, 0, 0};
  EXPECT_EQ(Bytes(sid), expected);

  std::vector<BYTE> copy(16);
  EXPECT_TRUE(CopySid(16, copy.data(), sid));
  EXPECT_EQ(copy, expected);
  SetLastError(0);
  // One byte short of the 16 needed must fail with ERROR_INSUFFICIENT_BUFFER.
  EXPECT_FALSE(CopySid(15, copy.data(), sid));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  LocalFree(sid);
}

TEST_F(SecurityIdentifier, InvalidTextsAreRefusedWithInvalidSid) {
  // All of these must fail: missing or empty parts, a revision other than 1, a sub-authority above
  // 32 bits, and an authority above 48 bits in hex or decimal. So must hex sub-authorities, wrong
  // prefixes, surrounding spaces and sixteen sub-authorities.
  const std::u16string texts[] = {
      u"",
      u"S",
      u"S-",
      u"S-1",
      u"S-1-",
      u"S-2-5-18",
      u"S-1-5-",
      u"S-1--5",
      u"S-1-5-18-",
      u"S-1-5-4294967296",
      u"S-1-0x1000000000000-1",
      u"S-1-281474976710656-1",
      u"S-1-5-abc",
      u"S-1-5-0x12",
      u"X-1-5-18",
      u" S-1-5-18",
      u"S-1-5-18 ",
      u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    // Seeded with a known non-null value so the test can tell whether a failed call wrote to the
    // output.
    PSID sid = reinterpret_cast<PSID>(this);
    SetLastError(0);
    EXPECT_FALSE(ConvertStringSidToSidW(text.c_str(), &sid));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    EXPECT_EQ(sid, reinterpret_cast<PSID>(this)) << "the output stays untouched";
  }
}

TEST_F(SecurityIdentifier, InvalidBinaryIdentifiersAndNullArgumentsAreRefused) {
  // The first array has revision 2; the second claims 16 sub-authorities, one more than the
  // fifteen accepted as text.
  BYTE wrong_revision[12] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  BYTE too_many[8] = {1, 16, 0, 0, 0, 0, 0, 5};
  LPWSTR text = nullptr;
  for (PSID sid : {static_cast<PSID>(wrong_revision), static_cast<PSID>(too_many)}) {
    EXPECT_FALSE(IsValidSid(sid));
    SetLastError(0);
    EXPECT_FALSE(ConvertSidToStringSidW(sid, &text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    BYTE target[80];
    SetLastError(0);
    EXPECT_FALSE(CopySid(sizeof target, target, sid));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
  }

  PSID sid = nullptr;
  SetLastError(0);
  EXPECT_FALSE(ConvertStringSidToSidW(nullptr, &sid));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_FALSE(ConvertSidToStringSidW(nullptr, &text));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SecurityIdentifier, ConversionsFailWithoutMemory) {
  PSID sid = nullptr;
  // Arms a heap failure so the conversion's allocation fails. The fixture's TearDown then also
  // requires that nothing was left allocated.
  heap_fail_nth_allocation(1);
  SetLastError(0);
  EXPECT_FALSE(ConvertStringSidToSidW(u"S-1-5-18", &sid));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  // Nothing is armed now, so the same conversion succeeds.
  ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-18", &sid));
  LPWSTR text = nullptr;
  heap_fail_nth_allocation(1);
  SetLastError(0);
  EXPECT_FALSE(ConvertSidToStringSidW(sid, &text));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  LocalFree(sid);
}

}  // namespace
