/*
 * Tests the writers that turn result codes into text. Each writer appends to a qor::string16_t
 * through a result_writer_t, and Written runs one writer call on a fresh buffer and returns what
 * it wrote. The tables pin three things: the fixed texts of known codes in each block, the
 * "Unknown ... result code" text for other codes of a known block, and the generic "0x........
 * (name)" form for everything else. They also pin the outcome line built from those texts and the
 * description of a serializable-object error, which must match what its own description() returns.
 */
#include "qor/result_writers.h"

#include <gtest/gtest.h>

#include <string>

#include "qor/exception/serializable_object_error.h"

namespace {

using dremo_settings_compatibility::result_writer_t;
using dremo_settings_compatibility::WriteOperationResult;
using dremo_settings_compatibility::WriteResultHex;
using dremo_settings_compatibility::WriteResultText;
using dremo_settings_compatibility::WriteSerializableObjectErrorDetails;

// Each call gets its own buffer and writer, so no row sees text left by another; the copy uses
// data() and size(), so the result does not depend on a terminator.
template <typename Write>
std::u16string Written(Write write) {
  qor::string16_t text;
  result_writer_t writer(text);
  write(writer);
  return std::u16string(text.data(), text.size());
}

TEST(ResultWriters, TextsOfTheHostsBlocksAndTheGenericForm) {
  // Codes in a known block that have no text of their own fall back to that block's "Unknown ...
  // result code", for example 0xA641000B just past 0xA641000A. Codes outside the blocks print as
  // eight lowercase hex digits followed by a name in parentheses.
  const struct {
    uint32_t code;
    std::u16string text;
  } rows[] = {
      {0x26410001, u"Request accepted"},
      {0x26410002, u"Unknown TaskManager result code"},
      {0x26410000, u"Unknown TaskManager result code"},
      {0xA6410001, u"Pending removal"},
      {0xA641000A, u"Task configuration error"},
      {0xA641000B, u"Unknown TaskManager result code"},
      {0xA6420001, u"Schedule not set"},
      {0xA6420002, u"Unknown schedule time"},
      {0xA6420003, u"Unknown TaskScheduler result code"},
      {0xA6430001, u"Settings not found"},
      {0xA6430002, u"Settings serialization failed"},
      {0xA6430003, u"Settings deserialization failed"},
      {0x26430001, u"Unknown SettingsManager result code"},
      {0xA6440003, u"Can't find service specified"},
      {0x8000004C, u"0x8000004c (Not found)"},
      {0x00000000, u"0x00000000 (No error)"},
      {0xDC07C226, u"0xdc07c226 (Unknown result code)"},
  };
  for (const auto& row : rows) {
    // Streaming the code in hex labels a failing row by its code.
    EXPECT_EQ(Written([&](result_writer_t& w) { WriteResultText(w, qor::make_result(row.code)); }), row.text)
        << std::hex << row.code;
  }
}

TEST(ResultWriters, OperationResultNamesTheOutcomeTextAndCode) {
  // The line is "succeeded" or "failed", then the result text, then the code in parentheses, so a
  // generic code shows its hex twice.
  const struct {
    uint32_t code;
    std::u16string text;
  } rows[] = {
      {0xA6410005, u"failed, Unknown task (0xa6410005)"},
      {0x26410001, u"succeeded, Request accepted (0x26410001)"},
      {0x8000004C, u"failed, 0x8000004c (Not found) (0x8000004c)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Written([&](result_writer_t& w) { WriteOperationResult(w, qor::make_result(row.code)); }), row.text);
  }
  // The hex form is zero-padded to eight lowercase digits: 0xAB becomes 0x000000ab.
  EXPECT_EQ(Written([](result_writer_t& w) { WriteResultHex(w, 0xAB); }), u"0x000000ab");
}

TEST(ResultWriters, SerializableObjectErrorReadsItsIdAndResult) {
  app_core::helpers::SerializableObjectError error(0x1c4d38bb);
  error.set_result(qor::results::not_found);
  // The description joins the quoted message, the serid in hex inside braces, a colon and then the
  // operation-result form of the error's result.
  const std::u16string expected =
      u"\"Can't get metainfo\" {serid:0x1c4d38bb}: failed, 0x8000004c (Not found) (0x8000004c)";
  EXPECT_EQ(Written([&](result_writer_t& w) { WriteSerializableObjectErrorDetails(w, error); }), expected);
  // description() must produce the same text as the writer, so the two stay in step.
  const qor::string16_t description = error.description();
  EXPECT_EQ(std::u16string(description.data(), description.size()), expected);
}

}  // namespace
