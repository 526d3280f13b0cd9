/*
 * Checks the parsing of task ids of the form id@type@name, whose first field is a hexadecimal
 * settings id. Also checks the split of a task profile name into its base and group number.
 * Malformed ids fail checks reported at distinct lines. An empty or too large number instead
 * throws the standard conversion exceptions.
 */
#include "components/compatibility_layer/task_id_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "qor/exception/exception.h"

namespace {

using compatibility_layer::SplitTaskProfileName;
using compatibility_layer::TaskIdParser;

// Copies by size, so the comparison does not rely on a terminating zero.
std::string Narrow(const qor::string8_t& s) { return std::string(s.data(), s.size()); }

TEST(TaskIdParserTest, SplitsTheThreeFieldsAndReadsTheHexadecimalId) {
  const struct {
    const char* taskId;
    uint32_t id;
    const char* type;
    const char* name;
  } cases[] = {
      {"0a318de1@updater@Updater", 0x0a318de1, "updater", "Updater"},
      {"0A318DE1@updater@Updater@ignored", 0x0a318de1, "updater", "Updater"},
      {"ffffffff@@Scan$zm_3", 0xffffffff, "", "Scan$zm_3"},
      {"1@ods@Scan", 1, "ods", "Scan"},
  };
  // The cases show several rules: the id is read case-insensitively, a fourth field is ignored,
  // the type may be empty and the name keeps its group marker. settingsIdText keeps the text
  // before the first '@' exactly as written.
  for (const auto& c : cases) {
    const TaskIdParser parser{qor::string8_t(c.taskId)};
    EXPECT_EQ(parser.settingsId, c.id) << c.taskId;
    EXPECT_EQ(Narrow(parser.profileType), c.type) << c.taskId;
    EXPECT_EQ(Narrow(parser.profileName), c.name) << c.taskId;
    EXPECT_EQ(Narrow(parser.settingsIdText), std::string(c.taskId).substr(0, std::string(c.taskId).find('@')));
  }
}

TEST(TaskIdParserTest, RefusesMalformedTaskIds) {
  const struct {
    const char* taskId;
    int32_t line;
  } checks[] = {
      {"0a318de1@updater", 42},
      {"0a318de1", 42},
      {"0a318de1@updater@", 43},
      {"0a318de1@updater@@Updater", 43},
      {"0x318de1@updater@Updater", 46},
      {"-1@updater@Updater", 46},
  };
  // The expected lines group the refusals: 42 for too few fields, 43 for an empty name, 46 for id
  // text with a prefix or a sign. In the fourth case the name is empty because the field after it
  // is ignored.
  for (const auto& c : checks) {
    try {
      TaskIdParser parser{qor::string8_t(c.taskId)};
      ADD_FAILURE() << c.taskId << " accepted";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(e.line(), c.line) << c.taskId;
      EXPECT_STREQ(e.file(), "include/components/compatibility_layer/task_id_parser");
    }
  }
  // An empty id text, and one too large for 32 bits, throw std::invalid_argument and
  // std::out_of_range rather than check failures.
  EXPECT_THROW(TaskIdParser{qor::string8_t("@updater@Updater")}, std::invalid_argument);
  EXPECT_THROW(TaskIdParser{qor::string8_t("100000000@updater@Updater")}, std::out_of_range);
}

TEST(TaskIdParserTest, SplitsGroupTaskNamesAtTheMarker) {
  const struct {
    const char* name;
    const char* base;
    uint32_t number;
  } cases[] = {
      {"Scan$zm_17", "Scan", 17},
      {"Scan", "Scan", 0},
      {"Scan$zm_-1", "Scan", 0xFFFFFFFF},
      {"Scan$zm_ 8x", "Scan", 8},
      {"$zm_4294967295", "", 0xFFFFFFFF},
  };
  // The number follows the marker. A missing marker gives 0 and -1 wraps to 0xFFFFFFFF. Leading
  // blanks are skipped and trailing text is ignored, so " 8x" gives 8.
  for (const auto& c : cases) {
    const auto [base, number] = SplitTaskProfileName(qor::string8_t(c.name));
    EXPECT_EQ(Narrow(base), c.base) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
  try {
    // A name ending in the marker without its underscore fails inside the string append, with that
    // function's own message.
    SplitTaskProfileName(qor::string8_t("Scan$zm"));
    ADD_FAILURE() << "a name ending in the marker split";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "qor::basic_string_t::append()");
  }
  // No digits after the marker, or a value above 4294967295, throws instead of giving a number.
  EXPECT_THROW(SplitTaskProfileName(qor::string8_t("Scan$zm_")), std::invalid_argument);
  EXPECT_THROW(SplitTaskProfileName(qor::string8_t("Scan$zm_x")), std::invalid_argument);
  EXPECT_THROW(SplitTaskProfileName(qor::string8_t("Scan$zm_4294967296")), std::out_of_range);
}

}  // namespace
