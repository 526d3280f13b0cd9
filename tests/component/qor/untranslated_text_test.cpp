/*
 * Checks that MarkUntranslatedText puts "[LOC ERROR] " in front of the text, giving 12 units even
 * for empty input.
 */
#include "qor/untranslated_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UntranslatedText, IsMarkedInFront) {
  EXPECT_EQ(qor::MarkUntranslatedText(qor::string16_t(u"Settings_Title")), u"[LOC ERROR] Settings_Title");
  const qor::string16_t empty_marked = qor::MarkUntranslatedText(qor::string16_t());
  EXPECT_EQ(empty_marked, u"[LOC ERROR] ");
  EXPECT_EQ(empty_marked.size(), 12u);
}

}  // namespace
