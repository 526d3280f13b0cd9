/*
 * Tests `meta::helpers::FromJson` against `ToJson` on the `EveryType` record. Text written by
 * `ToJson` reads back to an identical dump. Members the text omits keep their values, and a held
 * structure is updated in place or replaced depending on its serId. Malformed text throws a
 * `CheckResultFailedException` that names the reader's source line, result code and a location
 * message, and the target and the allocator's live block count stay unchanged. Missing services
 * and unknown structure ids fail the way their lookups do.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "populated_records.h"
#include "qor/exception/exception.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

using dremo_settings_compatibility::orvo::IpAddress;
using dremo_settings_compatibility::Task::ScheduleUserData;
using populated::EveryType;

// The serId handed to `FromJson` to choose the schema; it has to be the descriptor id of
// `EveryType`, since the target is passed as a bare pointer.
constexpr uint32_t every_type_id = 0x7e570001;

std::string Text(const qor::string8_t& text) { return std::string(text.data(), text.size()); }
std::u16string U16(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
// Widens each byte on its own, so it is exact only for ASCII text such as the expected messages.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class FromJson : public testing::Test {
 protected:
  // A full dump serves as the comparison of a record's whole state.
  std::string Dump(const EveryType& record) {
    return Text(meta::helpers::ToJson(host.services(), test_schema::ViewOf(record)));
  }
  void Read(const std::string& json, EveryType& target) {
    meta::helpers::FromJson(host.services(), qor::string8_t(json.data(), json.size()), every_type_id, &target);
  }

  test_schema::Host host;
};

TEST_F(FromJson, ReadsBackEveryKindOfFieldThatToJsonWrote) {
  const EveryType original = populated::EveryField(host.allocator.get());
  const std::string written = Dump(original);
  EveryType copy;
  Read(written, copy);
  EXPECT_EQ(Dump(copy), written);

  // The extreme 64-bit values must come back exactly after passing through text.
  EXPECT_EQ(copy.offset, INT64_MIN);
  EXPECT_EQ(copy.big, UINT64_MAX);
  // The last character lies outside the BMP, so it needs a surrogate pair in UTF-16 after decoding
  // UTF-8.
  EXPECT_EQ(U16(copy.wide), u"Gr\u00fc\u00dfe \u20ac \U0001F600");
  EXPECT_EQ(copy.address.mask, 24);
  EXPECT_EQ(U16(copy.address.zoneIPv6), u"eth0");
  ASSERT_EQ(copy.helds.size(), 2u);
  EXPECT_TRUE(copy.helds[0].empty());
  ASSERT_FALSE(copy.held.empty());
  EXPECT_EQ(copy.held.descriptor()->serId, 0x082a4191u);
  EXPECT_EQ(static_cast<const ScheduleUserData*>(copy.held.object())->scheduleTypeEx, 7u);
  // A held structure the reader creates must come from the host's allocator, so it can be freed
  // the same way as the others.
  EXPECT_EQ(copy.held.allocator(), host.allocator.get()) << "held structures come from the host's allocator";
}

TEST_F(FromJson, MembersTheTextDoesNotNameKeepTheirValues) {
  EveryType target = populated::EveryField(host.allocator.get());
  Read(R"({"port":1,"ids":[9],"held":{"serId":"0x082a4191","value":{"scheduleTypeEx":9}}})", target);
  EXPECT_EQ(target.port, 1);
  EXPECT_EQ(target.tiny, 255) << "not named";
  EXPECT_EQ(target.ids, (qor::types::vector_t<uint32_t>{9})) << "a list is replaced whole";
  const auto* const userData = static_cast<const ScheduleUserData*>(target.held.object());
  EXPECT_EQ(userData->scheduleTypeEx, 9u);
  // The first read keeps `useAutorandomization` from `EveryField`; the second read gives a
  // different serId and replaces the held structure.
  EXPECT_TRUE(userData->useAutorandomization) << "a held structure of the same id is read in place";

  Read(R"({"held":{"serId":"0x32189f19","value":{"zoneIPv6":"z"}},"helds":[null,null,null]})", target);
  ASSERT_EQ(target.held.descriptor()->serId, 0x32189f19u);
  EXPECT_EQ(U16(static_cast<const IpAddress*>(target.held.object())->zoneIPv6), u"z");
  // `[null,null,null]` replaces the list whole with three empty entries.
  EXPECT_EQ(target.helds.size(), 3u);
  Read(R"({"held":null})", target);
  EXPECT_TRUE(target.held.empty());

  const std::string before = Dump(target);
  // Empty text neither throws nor changes the target.
  Read("", target);
  EXPECT_EQ(Dump(target), before) << "an empty text changes nothing";
}

// `line` and `result` are the source line and code the exception must report: 29 for text that
// fails to parse, 43 for text that does not fit the schema. A null `says` marks text that must
// read without failure.
struct MalformedCase {
  const char* json;
  int32_t line;
  uint32_t result;
  // A piece of the message: where and why.
  const char* says;
};

TEST_F(FromJson, MalformedTextFailsCleanlyAndLeavesTheTargetUnchanged) {
  const std::string too_deep(2000, '[');
  // The range cases are each one past a bound: 256, -1, 2^31 and 2^63. "AAH" is not valid base64,
  // while "AAH/AA==" is and must succeed.
  const MalformedCase cases[] = {
      {R"({"flag":true)", 29, 0x80000310, "line 1, column 13: unexpected end of input"},
      {"not json", 29, 0x80000310, ""},
      {R"({"flag":true} {})", 29, 0x80000310, "line 1, column 15: unexpected '{'; expected end of input"},
      {R"({"flag":true,"flag":false})", 29, 0x80000310, "Duplicate key"},
      {too_deep.c_str(), 29, 0x80000310, ""},
      {"[1,2]", 43, 0x8000005D, "EveryType: expected an object"},
      {R"({"flag":1})", 43, 0x8000005D, "EveryType.flag: expected true or false"},
      {R"({"count":1.5})", 43, 0x8000005D, ".count: expected an integer"},
      {R"({"narrow":7})", 43, 0x8000005D, ".narrow: expected a string"},
      {R"({"tiny":256})", 43, 0x80000077, ".tiny: the number is out of the field's range"},
      {R"({"count":-1})", 43, 0x80000077, ".count"},
      {R"({"delta":2147483648})", 43, 0x80000077, ".delta"},
      {R"({"offset":9223372036854775808})", 43, 0x80000077, ".offset"},
      {R"({"colour":"red"})", 43, 0x8000004C, "member \"colour\" names no field"},
      {R"({"address":{"mask":1,"hostName":""}})", 43, 0x8000004C, ".address: member \"hostName\""},
      {R"({"addresses":[{},{"zoneIPv6":5}]})", 43, 0x8000005D, ".addresses[1].zoneIPv6: expected a string"},
      {R"({"ids":[1,"2"]})", 43, 0x8000005D, ".ids[1]: expected an integer"},
      {R"({"names":"a"})", 43, 0x8000005D, ".names: expected an array"},
      {R"({"bytes":"AAH"})", 43, 0x80000046, ".bytes: the text is not base64"},
      {R"({"bytes":"AAH/AA=="})", 0, 0, nullptr},
      {"{\"wide\":\"\xff\"}", 29, 0x80000310, "line 1, column 10: invalid string: ill-formed UTF-8 byte"},
      {R"({"held":{"serId":"0x12345678","value":{}}})", 43, 0x80000076, ".held: no structure has the serId 0x12345678"},
      {R"({"held":{"serId":"082a4191"}})", 43, 0x80000046, ".held.serId: expected a serId"},
      {R"({"held":{"value":{}}})", 43, 0x8000004C, ".held: a held structure needs its serId"},
      {R"({"held":{"serId":"0x082a4191","size":1}})", 43, 0x8000004C, "member \"size\" names no part"},
      {R"({"held":{"serId":"0x082a4191","value":{"bogus":1}}})", 43, 0x8000004C, ".held.value: member \"bogus\""},
      {R"({"helds":[{"serId":"0x082a4191","value":{"scheduleTypeEx":true}}]})", 43, 0x8000005D,
       ".helds[0].value.scheduleTypeEx: expected an integer"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(std::string(c.json).substr(0, 80));
    EveryType target = populated::EveryField(host.allocator.get());
    const std::string before = Dump(target);
    const int64_t blocks = host.allocator->live_blocks();
    if (c.says == nullptr) {
      EXPECT_NO_THROW(Read(c.json, target));
      // A successful read changes `bytes`, so the unchanged-target checks are skipped.
      continue;
    }
    try {
      Read(c.json, target);
      ADD_FAILURE() << "read without failure";
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_STREQ(e.file(), "platform/helpers/qor_struct_from_json");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(static_cast<uint32_t>(e.result()), c.result);
      // The expected text is a substring of the widened message; an empty `says` matches any
      // message.
      EXPECT_NE(U16(e.message()).find(U16(c.says)), std::u16string::npos) << Text(qor::string8_t(e.what()));
    }
    EXPECT_EQ(Dump(target), before);
    EXPECT_EQ(host.allocator->live_blocks(), blocks);
  }
}

TEST_F(FromJson, MissingServicesAndUnknownStructuresFailAsTheLookUpsDo) {
  EveryType target;
  host.locator->remove(qor::IDocumentStorage::iid);
  // With no document storage, reading fails with the lookup's own exception before any text is
  // parsed.
  EXPECT_THROW(Read("{}", target), qor::GetInterfaceException);

  test_schema::Host other;
  // An id that no structure has fails inside the schema lookup, checked only as the base
  // `qor::exception`.
  EXPECT_THROW(meta::helpers::FromJson(other.services(), qor::string8_t("{}"), 0x0badf00d, &target), qor::exception);

  // A parse that answers success without a document has not parsed anything.
  other.locator->provide(qor::IDocumentStorage::iid, qorhost::Ref<test_schema::EmptyHandedStorage>::make().get());
  try {
    meta::helpers::FromJson(other.services(), qor::string8_t("{}"), every_type_id, &target);
    ADD_FAILURE() << "read without a document";
  } catch (const qor::CheckResultFailedException& e) {
    // The empty-handed parse is reported at the parse line, like malformed text.
    EXPECT_EQ(e.line(), 29);
    EXPECT_EQ(e.result(), qor::make_result(0x8000004C));
  }
}

}  // namespace
