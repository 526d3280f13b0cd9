#include "oval/helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "qor/exception/exception.h"

namespace {

using namespace oval::helpers;

qor::string16_t Text(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }
std::u16string Std(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }

TEST(OvalReferences, NameTheOwnerAndTheIssuedId) {
  EXPECT_EQ(Std(ContentBlobReference(Text(u"OvalScanTask"), qor::string8_t("a1-B2"))),
            u"blob:\\\\\\OvalScanTask__a1-B2?format=zip");
  EXPECT_EQ(Std(VariablesBlobReference(Text(u"Scan"), qor::string8_t("7"))), u"blob:\\\\\\Scan__7?format=variable");
  EXPECT_EQ(Std(ReportReference(Text(u"OvalScanTask"))), u"report:///OvalScanTask?format=report");
}

TEST(OvalReferences, OnlyLocationsBeginningWithBlobNameABlob) {
  const struct {
    std::u16string location;
    bool blob;
  } cases[] = {{u"blob:\\\\\\o__1?format=zip", true}, {u"blob", true},   {u"blo", false},
               {u"Blob:\\\\\\o__1", false},            {u"https://x", false}, {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsBlobReference(Text(c.location)), c.blob) << std::string(c.location.begin(), c.location.end());
}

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
      EXPECT_STREQ(e.file(), "components/oval/include/oval/helpers");
      EXPECT_EQ(e.line(), 30);
    }
  }
}

}  // namespace
