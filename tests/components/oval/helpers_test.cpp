#include "oval/helpers.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "allocation_sweep.h"
#include "qor/exception/exception.h"

namespace {

using namespace oval::helpers;

// Both converters copy by data pointer and length, so embedded nulls pass through.
qor::string16_t Text(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }
std::u16string Std(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }

TEST(OvalReferences, NameTheOwnerAndTheIssuedId) {
  // The literal escapes each backslash, so six in the source are three in the text.
  EXPECT_EQ(Std(ContentBlobReference(Text(u"OvalScanTask"), qor::string8_t("a1-B2")).value()),
            u"blob:\\\\\\OvalScanTask__a1-B2?format=zip");
  EXPECT_EQ(Std(VariablesBlobReference(Text(u"Scan"), qor::string8_t("7")).value()),
            u"blob:\\\\\\Scan__7?format=variable");
  // The owner is not read back: any text goes.
  EXPECT_EQ(Std(ContentBlobReference(Text(u"my_owner\u00e9"), qor::string8_t("id")).value()),
            u"blob:\\\\\\my_owner\u00e9__id?format=zip");
  EXPECT_EQ(Std(ReportReference(Text(u"OvalScanTask"))), u"report:///OvalScanTask?format=report");
}

// Only the two leading rows pass. Each other row breaks the round trip: it has an underscore, a
// '?', is empty, has 65 characters, contains a path, has non-ASCII or invalid UTF-8, or has an
// embedded null.
TEST(OvalReferences, AReferenceIsBuiltOnlyForAnIdThatReadsBackAsItself) {
  const std::string sixty_four(64, 'x');
  const struct {
    std::string id;
    bool built;
  } cases[] = {
      {"abc-123", true},
      {sixty_four, true},
      {"x_1", false},  // would read back as "1", another blob
      {"1_", false},
      {"a?b", false},
      {"", false},
      {sixty_four + "x", false},
      {"../other", false},
      {"\xC3\xA9", false},  // U+00E9 as UTF-8: one UTF-16 unit, outside the store's form
      {"\xFF", false},       // not UTF-8
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const qor::string8_t id(c.id.data(), c.id.size());
    const std::optional<qor::string16_t> content = ContentBlobReference(Text(u"owner"), id);
    const std::optional<qor::string16_t> variables = VariablesBlobReference(Text(u"owner"), id);
    EXPECT_EQ(content.has_value(), c.built);
    EXPECT_EQ(variables.has_value(), c.built);
    // A built reference must read back to exactly the id it was built from.
    if (content) {
      EXPECT_EQ(BlobIdOfReference(*content), id);
    }
    if (variables) {
      EXPECT_EQ(BlobIdOfReference(*variables), id);
    }
  }
}

// The test is a case-sensitive prefix match on all four letters of "blob"; nothing after them is
// checked.
TEST(OvalReferences, OnlyLocationsBeginningWithBlobNameABlob) {
  const struct {
    std::u16string location;
    bool blob;
  } cases[] = {{u"blob:\\\\\\o__1?format=zip", true}, {u"blob", true},   {u"blo", false},
               {u"Blob:\\\\\\o__1", false},            {u"https://x", false}, {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsBlobReference(Text(c.location)), c.blob) << std::string(c.location.begin(), c.location.end());
}

// The rows show that no "blob:" prefix is needed and that a '?' before the last underscore does
// not end the id. Rows with a null id must throw.
TEST(OvalReferences, TheIdIsReadAfterTheLastUnderscoreInTheStoresFormOnly) {
  const std::string sixty_four(64, 'x');
  const struct {
    std::u16string reference;
    const char* id;  // null: refused at the helper's line
  } cases[] = {
      {u"blob:\\\\\\OvalScanTask__abc-123?format=zip", "abc-123"},
      {u"blob:\\\\\\my_owner__id?format=variable", "id"},
      {u"anything_id", "id"},
      {u"x?y_id", "id"},
      {u"x_" + std::u16string(sixty_four.begin(), sixty_four.end()), sixty_four.c_str()},
      {u"blob:\\\\\\owner-without-separator?format=zip", nullptr},
      {u"x_", nullptr},
      {u"x_?format=zip", nullptr},
      {u"x_" + std::u16string(65, u'x'), nullptr},
      {u"x_../other", nullptr},
      {u"x_id\u00e9", nullptr},
      // The id ends at the last "?", so an earlier one stays in it.
      {u"x_id?a?b", nullptr},
      {u"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reference.begin(), c.reference.end()));
    if (c.id != nullptr) {
      const qor::string8_t id = BlobIdOfReference(Text(c.reference));
      EXPECT_EQ(std::string(id.data(), id.size()), c.id);
      continue;
    }
    try {
      BlobIdOfReference(Text(c.reference));
      ADD_FAILURE() << "accepted";
    } catch (const qor::CheckFailedException& e) {
      // File and line pin the refusal to the helper's one check, not to some other failure.
      EXPECT_STREQ(e.file(), "components/oval/include/oval/helpers");
      EXPECT_EQ(e.line(), 30);
    }
  }
}

// A reference whose id cannot be converted for lack of memory fails with it: an id refused
// instead would fail the apply as a bad id, with nothing that says memory ran out.
TEST(OvalReferences, AReferenceBuiltUnderFailingAllocationsIsWholeOrFailsWithLackOfMemory) {
  // Longer than a string's own buffer, so that its conversion takes a block.
  const qor::string8_t id("0123456789-abcdefghij-ABCDEFGHIJ-0123456789");
  const qor::string16_t owner = Text(u"OvalScanTask");
  unsigned failures = 0;
  // The last lambda receives each run's result; a memory failure is turned into a marker string,
  // so it can be told apart from a refusal (nullopt).
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, [] {},
      [&]() -> std::optional<std::u16string> {
        try {
          const std::optional<qor::string16_t> reference = ContentBlobReference(owner, id);
          return reference ? std::optional<std::u16string>(Std(*reference)) : std::nullopt;
        } catch (const std::bad_alloc&) {
          return u"(out of memory)";
        }
      },
      [&](const allocation_sweep::Point&, const std::optional<std::u16string>& reference) {
        // nullopt would mean the id was refused, which must never follow from lack of memory.
        ASSERT_TRUE(reference.has_value()) << "the id was refused";
        if (*reference == u"(out of memory)") {
          ++failures;
          return;
        }
        EXPECT_EQ(*reference, u"blob:\\\\\\OvalScanTask__0123456789-abcdefghij-ABCDEFGHIJ-0123456789?format=zip");
      });
  EXPECT_TRUE(good.outcome.has_value());
  // At least one run must have hit a failed allocation; otherwise the id's conversion never
  // allocated, and the sweep proved nothing.
  EXPECT_GT(failures, 0u);
}

}  // namespace
