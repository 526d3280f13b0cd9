/*
 * Covers cStringObj, the product's UTF-16 string: range assignment and erasure with the whole_text
 * count, growth and its size limits, narrow text import and export, moves, secure clearing, and
 * the tq_qor conversions to and from framework strings. Failing allocations must leave the old
 * text in place, and buffers that held a narrow export are checked for leftovers of a secret when
 * they are freed. The last test shows how the string behaves without the TollenTest fixture.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/string_obj.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "tollen_fixture.h"
#include "tollenhost/heap_controls.h"

namespace {

// The count meaning everything from the position to the end of the text.
constexpr uint32_t whole = cStringObj::whole_text;

using StringObj = TollenTest;

TEST_F(StringObj, AssignsARangeOrRefusesOneOutsideTheSource) {
  const cStringObj source(u"abcd");
  struct Case {
    uint32_t position;
    uint32_t count;
    qor::result_t result;
    std::u16string text;
  };
  // A position equal to the length is allowed and gives an empty text. Any range past the end,
  // including one whose end wraps past 32 bits, leaves the target's text as it was.
  const Case cases[] = {
      {0, whole, 0, u"abcd"},
      {1, 2, 0, u"bc"},
      {4, whole, 0, u""},
      {4, 0, 0, u""},
      {3, 5, tq::results::out_of_string_range, u"keep"},
      {5, whole, tq::results::out_of_string_range, u"keep"},
      // position + count would wrap around at 32 bits
      {2, 0xFFFFFFFF, tq::results::out_of_string_range, u"keep"},
      {0xFFFFFFF0, 0x20, tq::results::out_of_string_range, u"keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << ", " << c.count);
    cStringObj target(u"keep");
    EXPECT_EQ(target.assign(source, c.position, c.count), c.result);
    EXPECT_EQ(Text(target), c.text);
    // Every outcome keeps the terminator right after the last character.
    EXPECT_EQ(target.c_str()[target.length()], u'\0');
  }
}

TEST_F(StringObj, CheckRangeResolvesTheWholeTextCount) {
  const cStringObj s(u"abcd");
  uint32_t position = 1;
  uint32_t count = whole;
  EXPECT_TRUE(cStringObj::CheckRange(s, position, count));
  // whole_text is replaced by the count left after the position: 4 - 1 = 3.
  EXPECT_EQ(count, 3u);
}

TEST_F(StringObj, GrowsByHalfAgainOnceItHasACapacity) {
  cStringObj s;
  ASSERT_EQ(s.reserve(12), 0);
  // The first reservation is exact.
  EXPECT_EQ(s.capacity(), 12u);

  cStringObj t;
  ASSERT_EQ(t.reserve(10), 0);
  ASSERT_EQ(t.reserve(10), 0);
  EXPECT_EQ(t.capacity(), 10u);
  ASSERT_EQ(t.reserve(12), 0);
  // A request within capacity changes nothing; a larger one grows to half again the request: 12 +
  // 6 = 18.
  EXPECT_EQ(t.capacity(), 18u);
}

TEST_F(StringObj, RefusesOversizedRequests) {
  cStringObj s;
  // Refused outright, before any buffer exists.
  EXPECT_EQ(s.reserve(0x7FFFFFFF), qor::results::invalid_argument);
  ASSERT_EQ(s.reserve(2), 0);
  // 0x55555556 grows by half to 0x80000001 characters
  EXPECT_EQ(s.reserve(0x55555556), qor::results::invalid_argument);
  // The refusal leaves the existing buffer untouched.
  EXPECT_EQ(s.capacity(), 2u);
}

TEST_F(StringObj, KeepsItsTextWhenTheBufferCannotGrow) {
  cStringObj s(u"abc");
  const cStringObj longer(u"a longer text");
  hostenv::win32::heap_fail_nth_allocation(1);
  // The allocation for the longer text fails, and the old text stays.
  EXPECT_EQ(s.assign(longer), qor::results::out_of_memory);
  EXPECT_EQ(Text(s), u"abc");
}

TEST_F(StringObj, AssignsASubstringOfItself) {
  cStringObj s(u"abcdef");
  // Source and target share one buffer; the result is the middle three characters.
  ASSERT_EQ(s.assign(s, 2, 3), 0);
  EXPECT_EQ(Text(s), u"cde");
}

TEST_F(StringObj, ErasesRanges) {
  struct Case {
    uint32_t position;
    uint32_t count;
    qor::result_t result;
    std::u16string text;
  };
  // Erasing from the end position removes nothing. A range of 2 + 3 runs past the length of 4, so
  // it is refused and the text stays.
  const Case cases[] = {
      {0, whole, 0, u""},
      {1, 2, 0, u"ad"},
      {3, whole, 0, u"abc"},
      {4, whole, 0, u"abcd"},
      {2, 3, tq::results::out_of_string_range, u"abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << ", " << c.count);
    cStringObj s(u"abcd");
    EXPECT_EQ(s.erase(c.position, c.count), c.result);
    EXPECT_EQ(Text(s), c.text);
  }
  cStringObj never_held_text;
  // The default arguments erase everything, and this succeeds even on a string that never had a
  // buffer.
  EXPECT_EQ(never_held_text.erase(), 0);
}

TEST_F(StringObj, ImportsAndComparesNarrowText) {
  cStringObj s("Grüße");
  EXPECT_EQ(Text(s), u"Grüße");
  // Comparison with narrow text is case-sensitive.
  EXPECT_TRUE(s == "Grüße");
  EXPECT_FALSE(s == "grüße");
  // A null narrow text empties the string.
  EXPECT_EQ(s.assign(nullptr, tollen::code_pages::narrow_text), 0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.assign("\xC3", tollen::code_pages::narrow_text), qor::results::invalid_argument);
}

TEST_F(StringObj, MoveAssignmentTakesTheBufferAndFreesTheOld) {
  cStringObj source(u"source");
  cStringObj target(u"target");
  const char16_t* buffer = source.m_data;
  target = std::move(source);
  // The target takes the source's buffer pointer itself; the source is left with no buffer, length
  // or capacity.
  EXPECT_EQ(target.m_data, buffer);
  EXPECT_EQ(Text(target), u"source");
  EXPECT_EQ(source.m_data, nullptr);
  EXPECT_EQ(source.length(), 0u);
  EXPECT_EQ(source.capacity(), 0u);
}

TEST_F(StringObj, MoveConstructionTakesTheBufferAndLeavesTheSourceEmpty) {
  cStringObj source(u"source");
  const char16_t* buffer = source.m_data;
  const uint32_t capacity = source.capacity();
  ASSERT_NE(capacity, 0u);
  const cStringObj target(std::move(source));
  EXPECT_EQ(target.m_data, buffer);
  EXPECT_EQ(Text(target), u"source");
  EXPECT_EQ(target.capacity(), capacity);
  EXPECT_EQ(source.m_data, nullptr);
  EXPECT_EQ(source.length(), 0u);
  EXPECT_EQ(source.capacity(), 0u);
}

TEST_F(StringObj, SecureClearZeroesTheWholeBuffer) {
  cStringObj s(u"secret");
  ASSERT_EQ(s.reserve(20), 0);
  const uint32_t capacity = s.capacity();
  s.SecureClear();
  EXPECT_EQ(s.length(), 0u);
  EXPECT_EQ(s.capacity(), capacity);
  // Checks capacity + 1 units, which includes the slot past the last character.
  for (uint32_t i = 0; i <= capacity; ++i) EXPECT_EQ(s.m_data[i], u'\0') << i;
}

TEST_F(StringObj, ExportsOrAnswersTheNeededSize) {
  const cStringObj s(u"abc");
  char small[3];
  uint32_t length = 0;
  EXPECT_EQ(s.Export(small, sizeof small, tollen::code_pages::string8, &length), qor::results::buffer_too_small);
  // The buffer is too small, and length reports the bytes needed: 3 characters plus the
  // terminator.
  EXPECT_EQ(length, 4u);
  char fits[4];
  ASSERT_EQ(s.Export(fits, sizeof fits, tollen::code_pages::string8, &length), 0);
  EXPECT_STREQ(fits, "abc");
  // A null buffer is refused even with a nonzero size.
  EXPECT_EQ(s.Export(nullptr, 10, tollen::code_pages::string8, &length), qor::results::invalid_argument);
}

TEST_F(StringObj, ConvertsToFrameworkStrings) {
  const cStringObj empty;
  EXPECT_TRUE(empty.ToString16().empty());
  EXPECT_TRUE(empty.ToString8().empty());

  const cStringObj s(u"Grüße");
  EXPECT_EQ(std::u16string(s.ToString16().c_str()), u"Grüße");
  EXPECT_STREQ(s.ToString8().c_str(), "Grüße");

  // Longer than the export buffer's own bytes.
  const std::string long_text(300, 'x');
  const cStringObj long_string(long_text.c_str());
  EXPECT_EQ(std::string(long_string.ToString8().c_str()), long_text);

  const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
  // A lone high surrogate gives no narrow text at all, not a partial one.
  EXPECT_TRUE(cStringObj(unpaired).ToString8().empty());

  // Without memory for a larger export buffer there is no narrow text to give.
  hostenv::win32::heap_fail_nth_allocation(1);
  // When the larger export buffer cannot be allocated, the conversion throws instead of returning
  // an empty text.
  EXPECT_THROW(long_string.ToString8(), std::bad_alloc);
}

// The narrow text passes through the export buffer on its way out; whichever buffer held it
// is zeroed before it goes back.
TEST_F(StringObj, ZeroesTheExportBufferOfANarrowText) {
  const std::string secret = "s3cret" + std::string(300, 'x');
  const cStringObj s(secret.c_str());
  int blocks_with_secret = 0;
  // Counts freed blocks that hold the secret while the narrow export runs.
  tollenhost::WatchFreedBlocks([&](const void* block, uint32_t bytes) {
    if (std::string_view(static_cast<const char*>(block), bytes).find("s3cret") != std::string_view::npos)
      ++blocks_with_secret;
  });
  EXPECT_EQ(std::string(s.ToString8().c_str()), secret);
  tollenhost::WatchFreedBlocks(nullptr);
  EXPECT_EQ(blocks_with_secret, 0);

  cStringObj::export_buffer_t buffer;
  std::memcpy(buffer.data(), "s3cret", 7);
  // reset zeroes the inline storage itself, which the loop below checks unit by unit.
  buffer.reset();
  for (char unit : buffer.m_inline) ASSERT_EQ(unit, '\0');
}

TEST_F(StringObj, ConvertsBetweenTollenAndFrameworkStrings) {
  cStringObj s(u"old");
  ASSERT_EQ(tq_qor::ToTollenString(qor::string16_t(u"new"), s), 0);
  EXPECT_EQ(Text(s), u"new");
  ASSERT_EQ(tq_qor::AssignTollenString(qor::string8_t("narrow"), s), 0);
  EXPECT_EQ(Text(s), u"narrow");
  // Refused narrow input leaves the previous text.
  EXPECT_EQ(tq_qor::AssignTollenString(qor::string8_t("\xFF"), s), qor::results::invalid_argument);
  EXPECT_EQ(Text(s), u"narrow");

  qor::string16_t wide;
  tq_qor::ToQorString(s, wide);
  EXPECT_EQ(std::u16string(wide.c_str()), u"narrow");
  qor::string8_t narrow;
  tq_qor::ToQorString8(s, narrow);
  EXPECT_STREQ(narrow.c_str(), "narrow");
}

// The product's string ends at its first zero unit. A value being applied may end in zeros, a
// terminator or padding, which are cut; a zero unit with text after it would cut the text
// short, so such a text is refused whole, in every form that reaches it, and the target keeps
// its text. A text the host or the product hands over is taken up to its first zero unit.
TEST_F(StringObj, ZerosEndingATextAreCutAndAZeroInsideItIsRefusedOrEndsAHandedText) {
  using namespace std::string_literals;
  const struct {
    std::u16string text;
    const char16_t* applied;
    const char16_t* handed;
  } rows[] = {
      {u"C:\\a\0b"s, nullptr, u"C:\\a"}, {u"\0x"s, nullptr, u""}, {u"a\0\0b\0"s, nullptr, u"a"},
      {u"a\0"s, u"a", u"a"},              {u"\0"s, u"", u""},       {u"C:\0\0\0"s, u"C:", u"C:"},
      {u"new"s, u"new", u"new"},
  };
  // Rows with no applied text expect a refusal; the others expect success.
  const auto result = [](const char16_t* stored) { return stored ? qor::results::ok : qor::results::invalid_argument; };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    const qor::string16_t wide(row.text.data(), static_cast<uint32_t>(row.text.size()));
    // Each UTF-16 unit is narrowed to one byte, which is enough for these rows, since they hold
    // only ASCII and zeros.
    const std::string bytes(row.text.begin(), row.text.end());
    const qor::string8_t narrow(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cStringObj s(u"old");
    EXPECT_EQ(tq_qor::ToTollenString(wide, s), result(row.applied));
    EXPECT_EQ(Text(s), row.applied ? row.applied : u"old");
    cStringObj n(u"old");
    EXPECT_EQ(tq_qor::AssignTollenString(narrow, n), result(row.applied));
    EXPECT_EQ(Text(n), row.applied ? row.applied : u"old");
    // The form that returns a string has no result code to give, so a refused text throws
    // ResultCodeException carrying invalid_argument.
    try {
      EXPECT_EQ(Text(tq_qor::ToTollenString(wide)), row.applied);
    } catch (const qor::ResultCodeException& e) {
      EXPECT_EQ(row.applied, nullptr);
      EXPECT_EQ(e.result(), qor::results::invalid_argument);
    }

    cStringObj h(u"old");
    // The up-to-first-zero forms accept every row and stop at the first zero unit.
    EXPECT_EQ(tq_qor::ToTollenStringUpToFirstZero(wide, h), 0);
    EXPECT_EQ(Text(h), row.handed);
    cStringObj hn(u"old");
    EXPECT_EQ(tq_qor::AssignTollenStringUpToFirstZero(narrow, hn), 0);
    EXPECT_EQ(Text(hn), row.handed);
    EXPECT_EQ(Text(tq_qor::ToTollenStringUpToFirstZero(wide)), row.handed);
  }
}

TEST(StringObjWithoutRoot, CannotGrow) {
  cStringObj s;
  // Without the TollenTest fixture, growing reports not_initialized, while an empty range of an
  // empty string needs no buffer and succeeds.
  EXPECT_EQ(s.reserve(4), qor::results::not_initialized);
  EXPECT_EQ(s.assign(cStringObj(), 0, 0), 0);
}

}  // namespace
