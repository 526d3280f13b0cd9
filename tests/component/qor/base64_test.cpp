/*
 * Tests base64 decoding and encoding through the cursors in qor::text::detail, wrapped by Decode
 * and Encode, which turn the library's blob_t and string8_t into standard containers for
 * comparison. Decoding takes a flags byte, and the tables show which texts each value accepts or
 * refuses. Text that ends or continues where it may not throws std::out_of_range with a fixed
 * message. A misplaced character throws bad_base64_character_exception, which names the file and
 * line where it was found.
 */
#include "qor/text/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "qor/exception/exception.h"

namespace {

using qor::text::detail::base64_decode_cursor_t;
using qor::text::detail::base64_encode_cursor_t;

std::vector<uint8_t> Decode(const std::string& text, uint8_t flags) {
  // The cursor spans text.data() to text.data() + size, so the empty string gives an empty range
  // and no terminator is read.
  const qor::blob_t bytes = qor::text::Base64Decode(base64_decode_cursor_t(text.data(), text.data() + text.size(), flags));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string Encode(const std::vector<uint8_t>& bytes) {
  const qor::string8_t text = qor::text::Base64Encode(base64_encode_cursor_t(bytes.data(), bytes.data() + bytes.size()));
  return std::string(text.data(), text.size());
}

TEST(Base64DecodeTest, DecodesQuantaAsTheFlagsAllow) {
  const struct {
    const char* text;
    uint8_t flags;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"QQ", 2, {0x41}},
      {"QQ==", 0, {0x41}},
      {"QQ==", 2, {0x41}},
      {"QUI=", 0, {0x41, 0x42}},
      {"QUI", 2, {0x41, 0x42}},
      {"YWJj", 0, {'a', 'b', 'c'}},
      {"", 0, {}},
      {"YW\r\nJj\nQQ==", 6, {'a', 'b', 'c', 0x41}},
      {"Y*W J-j", 4, {'a', 'b', 'c'}},
      {"QQ==QQ==", 2, {0x41, 0x04, 0x10}},
  };
  // With flags 0 only full, padded quanta decode; with flags 2 short quanta such as "QQ" decode
  // too, and "QQ==QQ==" goes on past padding to give three bytes.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text, c.flags), c.bytes) << c.text << " flags " << int{c.flags};
}

TEST(Base64DecodeTest, RefusesTextThatEndsOrGoesOnWhereItMayNot) {
  const struct {
    const char* text;
    uint8_t flags;
    const char* message;
  } cases[] = {
      {"Q", 0, "Base64 encoded sequence unexpectedly ended after byte 0"},
      {"QQ", 0, "Base64 encoded sequence unexpectedly ended after byte 1"},
      {"QUI", 0, "Base64 encoded sequence unexpectedly ended after byte 2"},
      {"QQ==QQ==", 0, "Base64 encoded sequence unexpectedly continues after padding characters!"},
      {"QUI=QQ==", 0, "Base64 encoded sequence unexpectedly continues after padding characters!"},
  };
  // The number in each message is the zero-based index of the last character read: "Q" ends after
  // byte 0, "QUI" after byte 2.
  for (const auto& c : cases) {
    try {
      Decode(c.text, c.flags);
      ADD_FAILURE() << c.text << " decoded";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(Base64DecodeTest, RefusesCharactersOutOfPlaceWithTheirLine) {
  const struct {
    const char* text;
    int32_t line;
  } cases[] = {
      {"=QQQ", 287}, {"*QQQ", 287}, {"\xC3QQQ", 287}, {"Q=QQ", 300}, {"Q*QQ", 300},
      {"QQ*Q", 321}, {"QQQ*", 342}, {"QQ=Q", 346},
  };
  // Each position in a quantum is checked at its own line, so one character reports different
  // lines by position; '=' in the third position followed by a non-pad character reports yet
  // another.
  for (const auto& c : cases) {
    try {
      Decode(c.text, 0);
      ADD_FAILURE() << c.text << " decoded";
    } catch (const qor::text::bad_base64_character_exception& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      // The file recorded is the decoding cursor's header, where the exception is raised.
      EXPECT_STREQ(e.file(), "component/qor/include/component/qor/text/detail/base64_decode_cursor");
      EXPECT_NE(std::strstr(e.what(), "Invalid base64 character encountered"), nullptr);
    }
  }
}

TEST(Base64EncodeTest, PadsTheLastGroup) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{0x00}, "AA=="},
      {{'a'}, "YQ=="},
      {{'a', 'b'}, "YWI="},
      {{'a', 'b', 'c'}, "YWJj"},
      {{'a', 'b', 'c', 'd'}, "YWJjZA=="},
      {{'a', 'b', 'c', 'd', 'e'}, "YWJjZGU="},
      {{0xFF, 0xFE, 0xFD}, "//79"},
  };
  // One leftover byte is padded with "==" and two with "=", as "YWJjZA==" and "YWJjZGU=" show.
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.bytes), c.text);
    // Every encoded text decodes back with flags 0, so the encoder's padding is what the strictest
    // decoding accepts.
    EXPECT_EQ(Decode(c.text, 0), c.bytes) << c.text;
  }
}

}  // namespace
