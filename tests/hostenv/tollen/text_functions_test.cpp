/*
 * Tests the compare, import, export and find text functions a tollen root hands out by kind and
 * id. Compare, import and find work on a range of a cStringObj given by start and count, with
 * whole_text meaning the rest of the string; export converts a raw buffer between code pages. Each
 * call returns an error code, and a failed import leaves its target string as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "components/compatibility_layer/tollen/string_obj.h"
#include "hostenv/win32_controls.h"
#include "tollenhost/root_object.h"

namespace {

namespace functions = tollen::text_functions;
namespace code_pages = tollen::code_pages;
constexpr uint32_t whole = functions::whole_text;

// The four text functions as a caller obtains them from the root.
class TextFunctions : public testing::Test {
 protected:
  TextFunctions() {
    tollen::Root* root = object_.root();
    Fetch(root, functions::compare_id, compare_);
    Fetch(root, functions::import_id, import_);
    Fetch(root, functions::export_id, export_);
    Fetch(root, functions::find_id, find_);
  }

  // The untyped pointer from GetFunction is cast to the member's own signature; a failed lookup
  // ends only this helper and leaves the member null.
  template <typename Function>
  static void Fetch(tollen::Root* root, uint32_t id, Function& function) {
    void* found = nullptr;
    ASSERT_EQ(root->primary->GetFunction(root, &found, tollen::text_function_kind, id, 0), 0);
    function = reinterpret_cast<Function>(found);
  }

  // Copies by length rather than up to a terminator, so the comparison sees exactly the characters
  // the string holds.
  std::u16string Text(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }

  tollenhost::RootObject object_;
  functions::Compare compare_ = nullptr;
  functions::Import import_ = nullptr;
  functions::Export export_ = nullptr;
  functions::Find find_ = nullptr;
};

TEST_F(TextFunctions, CompareAnswersAnOrderOrWhetherTextsAreEqual) {
  const cStringObj s(u"Profile");
  struct Case {
    const char* text;
    uint32_t flags;
    int32_t order;
  };
  // order is the sign of the stored string against the text: "Profile" sorts before "profile"
  // because 'P' is lower than 'p', before the longer "Profiles", and after both "Pro" and the
  // empty text.
  const Case cases[] = {
      {"Profile", 0, 0},  {"profile", 0, -1}, {"profile", functions::ignore_case, 0},
      {"Profiles", 0, -1}, {"Pro", 0, 1},      {"", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 2 is never a valid order, so the check proves the call wrote it.
    int32_t order = 2;
    EXPECT_EQ(compare_(&s, 0, whole, c.text, 0, code_pages::narrow_text, c.flags, &order), 0);
    EXPECT_EQ(order, c.order);
    // Without an order pointer the result alone tells equality: nonnegative only for the equal
    // cases.
    const tollen::error_t without_order = compare_(&s, 0, whole, c.text, 0, code_pages::narrow_text, c.flags, nullptr);
    EXPECT_EQ(without_order >= 0, c.order == 0);
  }
  int32_t order = 2;
  // Starting at 3 compares only "file", here against UTF-16 text.
  EXPECT_EQ(compare_(&s, 3, whole, u"file", 0, code_pages::utf16, 0, &order), 0);
  EXPECT_EQ(order, 0);
  // Start 8 lies past the end of the seven-character string; the 1252 in the next call is a code
  // page the functions refuse.
  EXPECT_EQ(compare_(&s, 8, whole, "x", 0, code_pages::narrow_text, 0, &order), static_cast<int32_t>(0x80064001));
  EXPECT_EQ(compare_(&s, 0, whole, "x", 0, 1252, 0, &order), qor::results::invalid_argument);
  // An empty string that never held text compares as empty text.
  const cStringObj empty;
  EXPECT_EQ(compare_(&empty, 0, whole, "", 0, code_pages::string8, 0, nullptr), 0);
}

TEST_F(TextFunctions, ImportReplacesARangeWithConvertedText) {
  cStringObj s(u"abcdef");
  // Start 1 and count 2 select "bc", so "abcdef" becomes "aXYZdef"; a length of 0 reads the source
  // up to its terminator.
  ASSERT_EQ(import_(&s, 1, 2, "XYZ", 0, code_pages::narrow_text), 0);
  EXPECT_EQ(Text(s), u"aXYZdef");
  ASSERT_EQ(import_(&s, 0, whole, "\xF0\x9F\x98\x80", 0, code_pages::string8), 0);
  EXPECT_EQ(Text(s), u"\U0001F600");
  // For UTF-16 source the length counts code units, so 3 keeps "utf".
  ASSERT_EQ(import_(&s, 0, whole, u"utf16", 3, code_pages::utf16), 0);
  EXPECT_EQ(Text(s), u"utf");

  // narrow_text is decoded as UTF-8, and every one of these byte strings is rejected without
  // touching the string.
  for (const char* invalid : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(invalid)));
    EXPECT_EQ(import_(&s, 0, whole, invalid, 0, code_pages::narrow_text), qor::results::invalid_argument);
    EXPECT_EQ(Text(s), u"utf");
  }
  EXPECT_EQ(import_(&s, 0, whole, nullptr, 0, code_pages::narrow_text), qor::results::invalid_argument);
  EXPECT_EQ(import_(&s, 4, whole, "x", 0, code_pages::narrow_text), static_cast<int32_t>(0x80064001));

  cStringObj fresh;
  // Even empty text gives a string that never held text its storage, with length 0.
  ASSERT_EQ(import_(&fresh, 0, whole, "", 0, code_pages::narrow_text), 0);
  EXPECT_NE(fresh.m_data, nullptr);
  EXPECT_EQ(fresh.length(), 0u);
}

TEST_F(TextFunctions, ImportWithoutMemoryLeavesTheStringAlone) {
  cStringObj s(u"ab");
  // The first allocation from here fails, so the import runs out of memory; passing 0 afterwards
  // restores normal allocation.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(import_(&s, 0, whole, "a longer text", 0, code_pages::narrow_text), qor::results::out_of_memory);
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(Text(s), u"ab");
}

TEST_F(TextFunctions, ExportAnswersTheNeededLengthWhenTheBufferIsTooSmall) {
  const std::u16string text = u"Grüße";
  // Export takes the UTF-16 source length in bytes: five characters give 10.
  const uint32_t bytes = static_cast<uint32_t>(text.size() * sizeof(char16_t));
  uint32_t length = 0;
  char narrow[8];
  // In UTF-8 "Grüße" takes seven bytes, since ü and ß take two each, plus one for the terminator,
  // so 7 bytes of room fail and length reports the 8 needed.
  EXPECT_EQ(export_(narrow, 7, code_pages::string8, text.data(), bytes, code_pages::utf16, functions::terminate,
                    &length),
            qor::results::buffer_too_small);
  EXPECT_EQ(length, 8u);
  ASSERT_EQ(export_(narrow, 8, code_pages::string8, text.data(), bytes, code_pages::utf16, functions::terminate,
                    &length),
            0);
  EXPECT_STREQ(narrow, "Grüße");

  char16_t wide[6];
  // Five units plus a terminator make 12 bytes, exactly the size of wide.
  ASSERT_EQ(export_(wide, sizeof wide, code_pages::utf16, text.data(), bytes, code_pages::utf16,
                    functions::terminate, &length),
            0);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(std::u16string(wide), text);

  // With no buffer at all the call still answers the needed length.
  EXPECT_EQ(export_(nullptr, 0, code_pages::narrow_text, text.data(), bytes, code_pages::utf16,
                    functions::terminate, &length),
            qor::results::buffer_too_small);
  EXPECT_EQ(length, 8u);
  // A lone low surrogate cannot be converted, so export refuses it.
  const char16_t unpaired[] = {0xDC00};
  EXPECT_EQ(export_(narrow, 8, code_pages::narrow_text, unpaired, 2, code_pages::utf16, functions::terminate,
                    &length),
            qor::results::invalid_argument);
}

TEST_F(TextFunctions, FindLooksForTextInARange) {
  const cStringObj s(u"a.b.c");
  struct Case {
    uint32_t start;
    uint32_t count;
    const char* text;
    uint32_t direction;
    uint32_t position;
  };
  // In "a.b.c" the dots sit at 1 and 3. Direction 0 searches from the end and finds the last one;
  // a count of 3 limits the range to "a.b"; not finding text still returns 0 and sets
  // not_found_position.
  const Case cases[] = {
      {0, whole, ".", functions::search_forward, 1},
      {2, whole, ".", functions::search_forward, 3},
      {0, whole, ".", 0, 3},
      {0, 3, "c", functions::search_forward, functions::not_found_position},
      {0, whole, "B", functions::search_forward, functions::not_found_position},
      {0, whole, "b.c.", functions::search_forward, functions::not_found_position},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.text);
    uint32_t position = 0;
    EXPECT_EQ(find_(&s, c.start, c.count, c.text, 0, code_pages::narrow_text, 0, c.direction, &position), 0);
    EXPECT_EQ(position, c.position);
  }
  uint32_t position = 0;
  EXPECT_EQ(find_(&s, 0, whole, "B", 0, code_pages::narrow_text, functions::ignore_case,
                  functions::search_forward, &position),
            0);
  EXPECT_EQ(position, 2u);
  // Start 6 is past the end of the five-character string.
  EXPECT_EQ(find_(&s, 6, whole, ".", 0, code_pages::narrow_text, 0, functions::search_forward, &position),
            static_cast<int32_t>(0x80064001));
}

}  // namespace
