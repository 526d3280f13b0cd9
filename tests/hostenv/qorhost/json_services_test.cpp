/*
 * Tests for the host's JSON document storage and struct serializer, reached through a
 * test_schema::Host. Writer wraps a string in an IIO positioned at its end and makes a compact
 * JSON writer, so output is appended after any text already there. Parse turns text into an
 * IDocument under the given flags and copies the refusal reason. Read parses leniently and then
 * reads the document into an EveryType through a view that allocates from the host's allocator.
 * The tests check the writer's state rules, strict parsing and its messages, the nesting limit,
 * member name checks, base64 bytes, and that a read which fails for lack of memory leaves the
 * target and the allocator unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "helpers/string_io.h"
#include "hostenv/win32_controls.h"
#include "qor/objptr.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

using dremo_settings_compatibility::orvo::DumpTest::EveryType;
using qor::IDocumentStorage;
using qor::IStructSerializer;

constexpr qor::result_t invalid_argument = qor::make_result(0x80000046);
constexpr qor::result_t invalid_state = qor::make_result(0x8000006A);
constexpr qor::result_t invalid_type = qor::make_result(0x8000005D);
constexpr qor::result_t syntax_error = qor::make_result(0x80000310);
// The writer options for every writer here; the expected texts show that they give output with no
// spaces or line breaks.
constexpr qor::json_writer_options_t compact = {-1, -1, 1};

std::string Text(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

class JsonServices : public testing::Test {
 protected:
  qor::objptr_t<qor::IDocumentWriter> Writer(qor::string8_t& out) {
    qor::objptr_t<qor::IIO> io;
    EXPECT_EQ(qor::detail::string_io_t::Create(out, io.put()), 0);
    // Seeking to the end keeps what `out` already holds, and the writer appends after it.
    EXPECT_EQ(io->Seek(qor::IIO::seek_end, 0, nullptr), 0);
    qor::objptr_t<qor::IDocumentWriter> writer;
    EXPECT_EQ(host.storage->CreateJsonWriter(io.get(), &compact, writer.put()), 0);
    return writer;
  }

  qor::result_t Parse(const std::string& json, uint32_t flags, qor::objptr_t<qor::IDocument>& document,
                      std::string* error = nullptr) {
    qor::string8_t text(json.data(), json.size());
    qor::objptr_t<qor::IIO> io;
    EXPECT_EQ(qor::detail::string_io_t::Create(text, io.put()), 0);
    qor::string8_t problem;
    // The document is put into `document`, so a refusal is visible as a null document.
    const qor::result_t answer = host.storage->ParseJson(io.get(), flags, document.put(), &problem);
    if (error) *error = Text(problem);
    return answer;
  }

  // Parses leniently and reads into `target` with the given serializer flags.
  qor::result_t Read(const std::string& json, EveryType& target, uint32_t flags, std::string* error = nullptr) {
    qor::objptr_t<qor::IDocument> document;
    EXPECT_EQ(Parse(json, 0, document), 0);
    // The view allocates through the host allocator, so the sweep tests can fail its allocations
    // one at a time.
    const qor::struct_view_t view = test_schema::ViewOf(target, host.allocator.get());
    qor::string8_t problem;
    const qor::result_t answer = host.serializer->Read(document.get(), &view, flags, &problem);
    if (error) *error = Text(problem);
    return answer;
  }

  test_schema::Host host;
};

TEST_F(JsonServices, TheWriterBuildsOneValueAndWritesItAfterWhatTheStreamHolds) {
  qor::string8_t out("text before: ");
  const auto writer = Writer(out);
  EXPECT_EQ(writer->BeginObject(nullptr), 0);
  EXPECT_EQ(writer->WriteUInt(nullptr, 1), invalid_argument) << "a member needs a name";
  EXPECT_EQ(writer->BeginArray("list"), 0);
  EXPECT_EQ(writer->WriteString8(nullptr, "a\0b", 3), 0);
  EXPECT_EQ(writer->WriteBytes(nullptr, "\xfb\xff", 2), 0);
  EXPECT_EQ(writer->EndObject(), invalid_state) << "the array is open";
  EXPECT_EQ(writer->Complete(), invalid_state) << "values are open";
  EXPECT_EQ(writer->EndArray(), 0);
  EXPECT_EQ(writer->WriteDateTime("when", -1), 0);
  EXPECT_EQ(writer->WriteNull("none"), 0);
  EXPECT_EQ(writer->EndObject(), 0);
  EXPECT_EQ(writer->BeginObject(nullptr), invalid_state) << "one root only";
  EXPECT_EQ(Text(out), "text before: ") << "nothing is written before completion";
  EXPECT_EQ(writer->Complete(), 0);
  // Members come out in name order and not in write order: "when" was written before "none" but
  // follows it.
  EXPECT_EQ(Text(out), R"(text before: {"list":["a\u0000b","+/8="],"none":null,"when":-1})");
  // A completed writer stays completed; a writer that never began a value cannot complete either.
  EXPECT_EQ(writer->Complete(), invalid_state);

  qor::string8_t empty;
  EXPECT_EQ(Writer(empty)->Complete(), invalid_state) << "nothing was written";
}

TEST_F(JsonServices, StrictParsingRefusesWhatTheLenientOneAccepts) {
  // Accepted only leniently: a comment, a bare number root, a repeated key and text after the
  // value.
  const std::string texts[] = {"// note\n{\"tiny\":1}", "7", R"({"a":1,"a":2})", R"({"a":1} x)"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    qor::objptr_t<qor::IDocument> document;
    EXPECT_EQ(Parse(text, 0, document), 0);
    EXPECT_NE(document.get(), nullptr);
    std::string error;
    EXPECT_EQ(Parse(text, IDocumentStorage::parse_strict, document, &error), syntax_error);
    // A refusal clears the out-parameter even though the previous iteration filled it.
    EXPECT_EQ(document.get(), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

// jsoncpp's strict mode takes each of these, and each means something the text does not say.
TEST_F(JsonServices, StrictParsingRefusesWhatIsNoJsonWithItsLineAndColumn) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Lines and columns start at 1; in the first text the '/' of the comment is the ninth character.
  const Case cases[] = {
      {"{\"a\": 1 /* one */}", "line 1, column 9: invalid literal; expected '}'"},
      {"{\"a\": 1}\n// one\n", "line 2, column 1: invalid literal; expected end of input"},
      {"{\"a\": \"x\ty\"}",
       "line 1, column 9: invalid string: control character U+0009 (HT) must be escaped to \\u0009 or \\t"},
      {"{\"a\": \"x\x01y\"}",
       "line 1, column 9: invalid string: control character U+0001 (SOH) must be escaped to \\u0001"},
      {"{\n  \"a\": 007\n}", "line 2, column 9: unexpected number literal; expected '}'"},
      {"[\"\\udc00\"]", "line 1, column 8: invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
      {"[\"\\ud800\\u0041\"]",
       "line 1, column 14: invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      // Columns count characters: the two before the error take five bytes.
      {"[\"\u00e9\u20ac\", 01]", "line 1, column 9: unexpected number literal; expected ']'"},
      {"{\"a\": [1, 2}", "line 1, column 12: unexpected '}'; expected ']'"},
      {"{\"a\": ", "line 1, column 7: unexpected end of input; expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qor::objptr_t<qor::IDocument> document;
    std::string error;
    EXPECT_EQ(Parse(c.text, IDocumentStorage::parse_strict, document, &error), syntax_error);
    EXPECT_EQ(document.get(), nullptr);
    EXPECT_EQ(error, c.error);
  }
  qor::objptr_t<qor::IDocument> document;
  const std::string json = "\xef\xbb\xbf{\"a\": [0, -0.5e+3, \"\\ud83d\\ude00\\u0000\"]}\n";
  EXPECT_EQ(Parse(json, IDocumentStorage::parse_strict, document), 0)
      << "a byte order mark, numbers, a surrogate pair and an escaped zero are JSON";
}

TEST_F(JsonServices, ParsingTellsWhatJsoncppRefusesOnOneLine) {
  qor::objptr_t<qor::IDocument> document;
  std::string error;
  EXPECT_EQ(Parse("{\"a\": 1,\n \"a\": 2}", IDocumentStorage::parse_strict, document, &error), syntax_error);
  // A duplicate key keeps jsoncpp's own capitalised format and reports where the second key
  // starts.
  EXPECT_EQ(error, "Line 2, Column 2: Duplicate key: 'a'");
  // jsoncpp's own words, with the line where it puts its detail.
  EXPECT_EQ(Parse("[\"\\q\"]", 0, document, &error), syntax_error);
  EXPECT_EQ(error, "Line 1, Column 2: Bad escape sequence in string: See Line 1, Column 5 for detail.");
}

// What the refusal quotes of the text shows by its first characters and its size.
TEST_F(JsonServices, StrictParsingQuotesLongTokensAndKeysByTheirExcerpt) {
  // A 401-byte number is quoted by 64 characters ('1' and 63 zeros) and then its size in bytes.
  const std::string digits = "1" + std::string(400, '0');
  const std::string key(100, 'k');
  const std::string shown = "\xE2\x80\xA6 (";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"[" + digits + "]", "line 1, column 402: number overflow parsing '1" + std::string(63, '0') + "'" + shown +
                               "401 bytes)"},
      {"{\"" + key + "\": 1, \"" + key + "\": 2}",
       "Line 1, Column 109: Duplicate key: '" + std::string(64, 'k') + "'" + shown + "100 bytes)"},
      // jsoncpp writes the key raw, its line break among it.
      {"{\"a\\nb\": 1, \"a\\nb\": 2}", "Line 1, Column 13: Duplicate key: 'a\\u000ab'"},
      // Nor is what looks like jsoncpp's detail line in a key the library's detail.
      {"{\"k\\nSee Line 9, Column 9 for detail.\": 1, \"k\\nSee Line 9, Column 9 for detail.\": 2}",
       "Line 1, Column 44: Duplicate key: 'k\\u000aSee Line 9, Column 9 for detail.'"},
      {"{\"k\\nSee Line 9, Column 9 for detail." + key + "\": 1, \"k\\nSee Line 9, Column 9 for detail." + key +
           "\": 2}",
       "Line 1, Column 144: Duplicate key: 'k\\u000aSee Line 9, Column 9 for detail." + std::string(25, 'k') + "'" +
           shown + "134 bytes)"},
      // A key that holds what looks like jsoncpp's next error shows up to there, all the same bounded.
      {"{\"" + key + "\\n* Line 1\": 1, \"" + key + "\\n* Line 1\": 2}",
       "Line 1, Column 119: Duplicate key: '" + std::string(64, 'k') + "'" + shown + "100 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    qor::objptr_t<qor::IDocument> document;
    std::string error;
    EXPECT_EQ(Parse(c.text, IDocumentStorage::parse_strict, document, &error), syntax_error);
    EXPECT_EQ(error, c.error);
  }
}

// jsoncpp gives up on a value inside 1,000 arrays and objects; the refusal says where it lies.
TEST_F(JsonServices, ParsingRefusesNestingPastTheLimitWithItsLineAndColumn) {
  // Wraps `inner` in `depth` bracket pairs after `before`, closing with '}' when `before` opened
  // an object.
  const auto nested = [](const std::string& before, int depth, const std::string& inner) {
    return before + std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']') + (before.empty() ? "" : "}");
  };
  const struct {
    std::string text;
    uint32_t flags;
    const char* error;
  } cases[] = {
      {nested("", 1001, ""), IDocumentStorage::parse_strict, "line 1, column 1001: nesting deeper than 1,000 levels"},
      {nested("", 1000, "7"), IDocumentStorage::parse_strict, "line 1, column 1001: nesting deeper than 1,000 levels"},
      {nested("{\"a\":\n  ", 999, "\"]\""), IDocumentStorage::parse_strict,
       "line 2, column 1002: nesting deeper than 1,000 levels"},
      // Comments and strings hold no brackets that count.
      {nested("{\"[[\": /* [[ */", 999, "1"), 0, "line 1, column 1015: nesting deeper than 1,000 levels"},
      {nested("{\"\\\"[[\": ", 999, "1"), 0, "line 1, column 1009: nesting deeper than 1,000 levels"},
      {nested("", 1000, ""), IDocumentStorage::parse_strict, nullptr},
      {nested("{\"a\": ", 998, "1"), IDocumentStorage::parse_strict, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    qor::objptr_t<qor::IDocument> document;
    std::string error;
    if (c.error == nullptr) {
      EXPECT_EQ(Parse(c.text, c.flags, document, &error), 0) << error;
    } else {
      EXPECT_EQ(Parse(c.text, c.flags, document, &error), syntax_error);
      EXPECT_EQ(error, c.error);
    }
  }
}

// A refused read whose reason memory cannot hold answers out of memory, at whichever
// allocation of the read memory runs out: the refusal without its reason would blame the
// document for nothing that a reader could find.
TEST_F(JsonServices, ARefusalWhoseReasonMemoryCannotHoldAnswersOutOfMemory) {
  struct Outcome {
    qor::result_t answer;
    std::string error;
  };
  qor::objptr_t<qor::IDocument> document;
  ASSERT_EQ(Parse(R"({"tiny":"seven"})", 0, document), 0);
  // Each call builds a fresh target, so a run cut short by the sweep cannot affect the next.
  const auto read = [&] {
    EveryType target;
    const qor::struct_view_t view = test_schema::ViewOf(target, host.allocator.get());
    qor::string8_t problem;
    // "tiny" holds a string where a number is expected, so a strict read is refused with
    // invalid_type and a reason.
    const qor::result_t answer = host.serializer->Read(document.get(), &view, IStructSerializer::strict, &problem);
    return Outcome{answer, Text(problem)};
  };
  const Outcome refused = read();
  ASSERT_EQ(refused.answer, invalid_type);
  ASSERT_FALSE(refused.error.empty());
  // The sweep makes each allocation of the read fail in turn; a run may answer out of memory, but
  // any other answer must equal the unfailed refusal, reason included.
  allocation_sweep::FailEachAllocation(
      host.allocator.get(), [] {}, read, [&](const allocation_sweep::Point&, const Outcome& outcome) {
        if (outcome.answer == qor::results::out_of_memory) return;
        EXPECT_EQ(outcome.answer, refused.answer);
        EXPECT_EQ(outcome.error, refused.error);
      });
}

TEST_F(JsonServices, UnknownMembersAreIgnoredUnlessStrict) {
  EveryType target;
  EXPECT_EQ(Read(R"({"tiny":7,"colour":"red"})", target, 0), 0);
  EXPECT_EQ(target.tiny, 7);
  std::string error;
  // The strict read refuses, and tiny stays 7 instead of taking the 8, so a refused read changes
  // nothing in the target.
  EXPECT_EQ(Read(R"({"tiny":8,"colour":"red"})", target, IStructSerializer::strict, &error), qor::results::not_found);
  EXPECT_EQ(target.tiny, 7);
  EXPECT_EQ(error, "dremo_settings_compatibility__orvo__DumpTest__EveryType: member \"colour\" names no field of "
                   "dremo_settings_compatibility__orvo__DumpTest__EveryType");
}

// A name is compared whole: what precedes a zero in it names no field, and the zero shows.
TEST_F(JsonServices, AStrictReadRefusesAMemberWithAZeroInItsName) {
  const std::string every_type = "dremo_settings_compatibility__orvo__DumpTest__EveryType";
  const std::string texts[] = {R"({"tiny":7,"tiny\u0000":8})", R"({"tiny\u0000x":8})", R"({"\u0000":8})"};
  const std::string names[] = {R"("tiny\u0000")", R"("tiny\u0000x")", R"("\u0000")"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(texts[i]);
    EveryType target;
    std::string error;
    EXPECT_EQ(Read(texts[i], target, IStructSerializer::strict, &error), qor::results::not_found);
    // The target keeps its default, so nothing read before the refusal remains.
    EXPECT_EQ(target.tiny, EveryType().tiny);
    EXPECT_EQ(error, every_type + ": member " + names[i] + " names no field of " + every_type);
  }
  EveryType target;
  std::string error;
  EXPECT_EQ(Read(R"({"held":{"serId":"0x082a4191","serId\u0000":"0x0"}})", target, IStructSerializer::strict, &error),
            qor::results::not_found);
  EXPECT_EQ(error, every_type + ".held: member \"serId\\u0000\" names no part of a held structure");
}

TEST_F(JsonServices, AStrictReadShowsALongMemberNameByItsExcerpt) {
  const std::string every_type = "dremo_settings_compatibility__orvo__DumpTest__EveryType";
  EveryType target;
  std::string error;
  EXPECT_EQ(Read("{\"" + std::string(1000, 'x') + "\":8}", target, IStructSerializer::strict, &error),
            qor::results::not_found);
  EXPECT_EQ(error, every_type + ": member \"" + std::string(64, 'x') + "\"\xE2\x80\xA6 (1000 bytes) names no field of " +
                       every_type);
  EXPECT_EQ(Read(R"({"held":{"serId":"0x082a4191","a\u0000bcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz":1}})",
                 target, IStructSerializer::strict, &error),
            qor::results::not_found);
  EXPECT_EQ(error, every_type +
                       ".held: member \"a\\u0000bcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuv\"\xE2\x80\xA6 "
                       "(63 bytes) names no part of a held structure");
}

TEST_F(JsonServices, ASwitchByteOtherThanZeroOrOneWritesTrue) {
  EveryType source;
  for (const uint8_t byte : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{255}}) {
    // memcpy puts a byte into the bool that ordinary assignment could not store; any nonzero byte,
    // 2 and 255 included, must write true.
    std::memcpy(&source.flag, &byte, sizeof byte);
    qor::string8_t out;
    const auto writer = Writer(out);
    const qor::struct_view_t view = test_schema::ViewOf(source, host.allocator.get());
    // The last argument is reserved and must be 0.
    ASSERT_EQ(host.serializer->Write(&view, writer.get(), 0, 0), 0);
    ASSERT_EQ(writer->Complete(), 0);
    EXPECT_NE(Text(out).find(byte ? "\"flag\":true" : "\"flag\":false"), std::string::npos) << int{byte} << Text(out);
  }
}

TEST_F(JsonServices, BytesAreCanonicalBase64) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"", {}},           {"AA==", {0}},       {"AAE=", {0, 1}}, {"AAEC", {0, 1, 2}},
                        {"+/8=", {251, 255}}};
  for (const Case& c : cases) {
    EveryType target;
    ASSERT_EQ(Read(std::string(R"({"bytes":")") + c.text + "\"}", target, IStructSerializer::strict), 0) << c.text;
    EXPECT_EQ(std::vector<uint8_t>(target.bytes.begin(), target.bytes.end()), c.bytes) << c.text;
  }
  // Refused: missing or misplaced padding, trailing bits that are not zero ("AB==", "AAF="), data
  // after padding, a space and the URL-safe alphabet.
  for (const char* bad : {"A", "AA=", "A===", "AB==", "AAF=", "AA=A", "AA==AAAA", "AA A", "AA-_"}) {
    EveryType target;
    EXPECT_EQ(Read(std::string(R"({"bytes":")") + bad + "\"}", target, IStructSerializer::strict), invalid_argument)
        << bad;
  }
}

TEST_F(JsonServices, AFailedReadLeavesTheTargetAndTheMemoryAsTheyWere) {
  const std::string json =
      R"({"ids":[4,5,6,7,8],"names":["x","y"],"wide":"a long enough text to need a block",)"
      R"("held":{"serId":"0x32189f19","value":{"octets":"AQIDBA==","zoneIPv6":"a zone with a long name"}}})";
  qor::objptr_t<qor::IDocument> document;
  ASSERT_EQ(Parse(json, IDocumentStorage::parse_strict, document), 0);
  std::optional<EveryType> target;
  const auto fresh = [&] {
    target.reset();
    // Each run starts from ids {1, 2, 3}, so a failed read must leave exactly that.
    target.emplace().ids = {1, 2, 3};
  };
  const auto read = [&] {
    const qor::struct_view_t view = test_schema::ViewOf(*target, host.allocator.get());
    return host.serializer->Read(document.get(), &view, IStructSerializer::strict, nullptr);
  };
  const auto good = allocation_sweep::FailEachAllocation(
      host.allocator.get(), fresh, read, [&](const allocation_sweep::Point& point, qor::result_t answer) {
        if (answer == 0) {
          EXPECT_EQ(target->ids.size(), 5u);
          // After a successful read, the one block left allocated belongs to the held structure.
          EXPECT_EQ(point.allocator_blocks_left, 1) << "the held structure";
          return;
        }
        EXPECT_EQ(answer, qor::results::out_of_memory);
        EXPECT_EQ(target->ids, (qor::types::vector_t<uint32_t>{1, 2, 3}));
        EXPECT_TRUE(target->held.empty());
        // A failed read must also free every block it took from the allocator.
        EXPECT_TRUE(point.leaves_no_block());
      });
  EXPECT_EQ(good.outcome, 0);
  // The unfailed run must allocate at all, or the sweep above would have tested nothing.
  EXPECT_GT(good.allocator_allocations, 0u);
}

TEST_F(JsonServices, RefusesDocumentsAndStructuresItCannotHandle) {
  EveryType target;
  // This view is made without an allocator.
  const qor::struct_view_t view = test_schema::ViewOf(target);
  EXPECT_EQ(host.serializer->Read(nullptr, &view, 0, nullptr), invalid_argument);
  // A document of another implementation.
  class Foreign final : public qorhost::RefCounted<Foreign, qor::IDocument> {};
  // An IDocument that is not the storage's own implementation is refused as an invalid argument.
  const auto foreign = qorhost::Ref<Foreign>::make();
  EXPECT_EQ(host.serializer->Read(foreign.get(), &view, 0, nullptr), invalid_argument);

  // A vector of time stamps is no field kind of the schema.
  const qor::FieldDescriptor fields[] = {{0x27, "stamps", 0x2000, 0, 16, 0, 0, nullptr, 0}, qor::terminator_field};
  const qor::StructDescriptor odd = {0x7e57ffff, "Odd", 16, fields, nullptr};
  char object[16] = {};
  const qor::struct_view_t odd_view = {object, &odd, nullptr};
  qor::string8_t out;
  // Strict writing refuses the unknown kind; the writer used here is a temporary that is never
  // completed.
  EXPECT_EQ(host.serializer->Write(&odd_view, Writer(out).get(), IStructSerializer::strict, 0), invalid_type);
  const auto writer = Writer(out);
  EXPECT_EQ(host.serializer->Write(&odd_view, writer.get(), 0, 0), 0);
  EXPECT_EQ(writer->Complete(), 0);
  EXPECT_EQ(Text(out), "{}") << "left out when not strict";
  // After Complete, the nonzero reserved argument is still what the call reports.
  EXPECT_EQ(host.serializer->Write(&odd_view, writer.get(), 0, 1), invalid_argument) << "reserved must be 0";
}

}  // namespace
