// The host's JSON writer writes text as it goes; its text must stay what jsoncpp's stream
// writer made of the same value, which the traces and the comparisons of settings rely on.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helpers/string_io.h"
#include "qor/objptr.h"
#include "qorhost/json_document_storage.h"

namespace {

// Names that sort apart only in their later bytes, by length or by case, and repeat.
const char* const names[] = {"", "a", "ab", "b", "B", "a b", "\xc3\xa9t\xc3\xa9", "tab\there"};
// Texts that go out as they are and texts that need escapes or stand beyond ASCII.
const std::string texts[] = {"", "plain", "C:\\Data\\\"quoted\"/slash", std::string("nul\0in", 6), "\x01\x1f\x7f",
                             "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xff\xfe invalid UTF-8", std::string(80, 'x')};

// Makes the same value twice: through the host's writer calls and as a jsoncpp value.
class RandomValue {
 public:
  RandomValue(qor::IDocumentWriter* writer, uint32_t seed) : writer_(writer), random_(seed) {}

  Json::Value Write(const char* name, int depth) {
    switch (Pick(depth < 4 ? 9 : 7)) {
      case 0:
        EXPECT_EQ(writer_->WriteNull(name), 0);
        return Json::Value();
      case 1: {
        const bool value = Pick(2) == 1;
        EXPECT_EQ(writer_->WriteBool(name, value), 0);
        return Json::Value(value);
      }
      case 2: {
        const int64_t value = static_cast<int64_t>(random_()) - (int64_t{1} << 31) * Pick(3);
        EXPECT_EQ(writer_->WriteInt(name, value), 0);
        return Json::Value(static_cast<Json::Int64>(value));
      }
      case 3: {
        const uint64_t value = uint64_t{random_()} << Pick(33);
        EXPECT_EQ(writer_->WriteUInt(name, value), 0);
        return Json::Value(static_cast<Json::UInt64>(value));
      }
      case 4: {
        const std::string& text = texts[Pick(std::size(texts))];
        EXPECT_EQ(writer_->WriteString8(name, text.data(), static_cast<uint32_t>(text.size())), 0);
        return Json::Value(text.data(), text.data() + text.size());
      }
      case 5:
        EXPECT_EQ(writer_->WriteString16(name, u"\u00e9\U0001F600x", 4), 0);
        return Json::Value("\xc3\xa9\xf0\x9f\x98\x80x");
      case 6:
        EXPECT_EQ(writer_->WriteBytes(name, "\xfb\xff\x00", 3), 0);
        return Json::Value("+/8A");
      case 7:
        return Array(name, depth);
      default:
        return Object(name, depth);
    }
  }

  Json::Value Object(const char* name, int depth) {
    EXPECT_EQ(writer_->BeginObject(name), 0);
    Json::Value value(Json::objectValue);
    for (uint32_t n = Pick(6); n != 0; --n) {
      const char* const member = names[Pick(std::size(names))];
      value[member] = Write(member, depth + 1);
    }
    EXPECT_EQ(writer_->EndObject(), 0);
    return value;
  }

 private:
  Json::Value Array(const char* name, int depth) {
    EXPECT_EQ(writer_->BeginArray(name), 0);
    Json::Value value(Json::arrayValue);
    // Around the lengths at which jsoncpp writes an array over several lines.
    const uint32_t sizes[] = {0, 1, 2, 5, 12, 24, 25, 30};
    for (uint32_t n = sizes[Pick(std::size(sizes))]; n != 0; --n) value.append(Write(nullptr, depth + 1));
    EXPECT_EQ(writer_->EndArray(), 0);
    return value;
  }

  uint32_t Pick(std::size_t choices) { return static_cast<uint32_t>(random_() % choices); }

  qor::IDocumentWriter* writer_;
  std::mt19937 random_;
};

std::string JsoncppText(const Json::Value& value, int32_t indentation, uint32_t emit_utf8) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation < 0 ? std::string() : std::string(indentation, ' ');
  builder["emitUTF8"] = emit_utf8 != 0;
  builder["commentStyle"] = "None";
  return Json::writeString(builder, value);
}

// The text that `write` makes through the host's writer, and the jsoncpp value it answers.
template <typename Write>
std::string WriterText(int32_t indentation, uint32_t emit_utf8, Json::Value& value, Write&& write) {
  const auto storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  qor::string8_t out;
  qor::objptr_t<qor::IIO> io;
  EXPECT_EQ(qor::detail::string_io_t::Create(out, io.put()), 0);
  const qor::json_writer_options_t options{indentation, -1, emit_utf8};
  qor::objptr_t<qor::IDocumentWriter> writer;
  EXPECT_EQ(storage->CreateJsonWriter(io.get(), &options, writer.put()), 0);
  value = write(writer.get());
  EXPECT_EQ(writer->Complete(), 0);
  return std::string(out.data(), out.size());
}

TEST(JsonWriterText, IsJsoncppsTextOfTheSameValueWithEachIndentationAndEncoding) {
  for (const int32_t indentation : {-1, 0, 2, 3}) {
    for (const uint32_t emit_utf8 : {0u, 1u}) {
      for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("indentation " + std::to_string(indentation) + ", UTF-8 " + std::to_string(emit_utf8) +
                     ", seed " + std::to_string(seed));
        Json::Value value;
        const std::string text = WriterText(indentation, emit_utf8, value, [&](qor::IDocumentWriter* writer) {
          return RandomValue(writer, seed).Object(nullptr, 0);
        });
        ASSERT_EQ(text, JsoncppText(value, indentation, emit_utf8));
      }
    }
  }
}

// Settings with many list elements: the writer keeps their text in pieces, which must come
// out whole and in order.
TEST(JsonWriterText, IsJsoncppsTextOfALongListInsideNestedObjects) {
  for (const int32_t indentation : {-1, 3}) {
    SCOPED_TRACE("indentation " + std::to_string(indentation));
    Json::Value value;
    const std::string text = WriterText(indentation, 1, value, [](qor::IDocumentWriter* writer) {
      Json::Value root(Json::objectValue);
      EXPECT_EQ(writer->BeginObject(nullptr), 0);
      EXPECT_EQ(writer->BeginObject("scanScope"), 0);
      EXPECT_EQ(writer->BeginArray("QXPOLV_Val"), 0);
      Json::Value& list = root["scanScope"]["QXPOLV_Val"] = Json::Value(Json::arrayValue);
      for (int n = 0; n < 20000; ++n) {
        const std::string path = "C:\\Data\\Share " + std::to_string(n);
        EXPECT_EQ(writer->BeginObject(nullptr), 0);
        EXPECT_EQ(writer->WriteString8("path", path.data(), static_cast<uint32_t>(path.size())), 0);
        EXPECT_EQ(writer->WriteUInt("type", 3), 0);
        EXPECT_EQ(writer->EndObject(), 0);
        Json::Value& element = list.append(Json::Value(Json::objectValue));
        element["path"] = path;
        element["type"] = 3u;
      }
      EXPECT_EQ(writer->EndArray(), 0);
      EXPECT_EQ(writer->WriteBool("QXPOLV_Mnd", true), 0);
      root["scanScope"]["QXPOLV_Mnd"] = true;
      EXPECT_EQ(writer->EndObject(), 0);
      EXPECT_EQ(writer->WriteBool("enabled", false), 0);
      root["enabled"] = false;
      EXPECT_EQ(writer->EndObject(), 0);
      return root;
    });
    ASSERT_GT(text.size(), std::size_t{512} << 10) << "more than a few pieces";
    ASSERT_EQ(text, JsoncppText(value, indentation, 1));
  }
}

}  // namespace
