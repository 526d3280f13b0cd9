/*
 * Tests meta::helpers::ToJson, which writes a structure through the host's document storage,
 * writer and serializer services and returns the text. A populated record gives compact JSON with
 * keys in name order, bytes in base64, held structures as their serId and value, and empty holders
 * as null. Each failure along that chain is traced once at level 300 under a fixed prefix, and
 * once at level 500 with the kind of problem and the structure's id. The call then gives empty
 * text, and without a tracer it does so without tracing anything.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "helpers/qor_struct_to_json.h"
#include "populated_records.h"
#include "test_host.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::TaskInfo;
using qorhost::RecordingTracer;

constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);
constexpr qor::result_t access_denied = qor::make_result(0x80000045);

std::string Text(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

// Returns the texts the tracer recorded at the given level.
std::vector<std::string> Texts(const RecordingTracer& tracer, int32_t level) { return tracer.texts(level); }

// A failure record is the whole of `expected`, followed only by the call stack's frames when
// `expected` ends with "Call stack:\n" (their return addresses differ from run to run).
void ExpectFailureText(const std::string& traced, const std::string& expected) {
  // The leading part must match exactly; ASSERT stops before the rest is examined.
  ASSERT_EQ(traced.substr(0, expected.size()), expected);
  const std::string rest = traced.substr(expected.size());
  if (expected.ends_with("Call stack:\n")) {
    // Each frame line is a right-aligned two-character index, "# " and a hex address, e.g. " 3#
    // 1f2e" or "12# ab"; zero frames also match.
    EXPECT_TRUE(std::regex_match(rest, std::regex("(( \\d|\\d\\d)# [0-9a-f]+\n)*"))) << rest;
  } else {
    EXPECT_EQ(rest, "");
  }
}

// The prefix keeps its own blank and the mapper adds one: two blanks before the description.
constexpr char failure_prefix[] = "meta::helpers::ToJson:  ";

TEST(ToJson, WritesEveryKindOfFieldOfANestedStructure) {
  test_schema::Host host;
  auto record = populated::EveryField(host.allocator.get());
  // Keys are sorted by name at every level, integer limits are written in full, octets and bytes
  // appear in base64, held values are wrapped with their serId in hex, the empty holder is null,
  // and the wide text comes out as UTF-8.
  EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), test_schema::ViewOf(record))),
            R"({"address":{"mask":24,"octets":"wKgBAA==","zoneIPv6":"eth0"},)"
            R"("addresses":[{"octets":"CgAAAQ==","zoneIPv6":""}],"big":18446744073709551615,"bytes":"AAH/",)"
            R"("count":4294967295,"delta":-2147483648,)"
            R"("enabled":{"QXPOLV_Mnd":true,"QXPOLV_Val":true,"QXPOLV_ValLck":false},"flag":true,)"
            R"("held":{"serId":"0x082a4191","value":{"scheduleTypeEx":7,"useAutorandomization":true}},)"
            R"("helds":[null,{"serId":"0x32189f19","value":{"octets":"","zoneIPv6":"z"}}],)"
            R"("ids":[1,4294967295],"mode":2,"names":["a",""],"narrow":"say \"hi\"",)"
            R"("offset":-9223372036854775808,"port":8080,"stamp":132000000000000000,"tiny":255,)"
            "\"wide\":\"Gr\u00fc\u00dfe \u20ac \U0001F600\"}");
  // A successful dump traces nothing.
  EXPECT_TRUE(host.tracer->records().empty());
}

TEST(ToJson, TheWriterOptionsLayTheTextOut) {
  test_schema::Host host;
  dremo_settings_compatibility::orvo::IpAddress address;
  address.zoneIPv6 = u"\u00e9";
  // These options give two-space indenting, " : " between key and value, and escaping of non-ASCII
  // characters.
  const qor::json_writer_options_t indented_ascii = {2, -1, 0};
  EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), test_schema::ViewOf(address), indented_ascii)),
            "{\n  \"octets\" : \"\",\n  \"zoneIPv6\" : \"\\u00e9\"\n}");
}

TEST(ToJson, FindsTheDescriptorsOfSettingsInfoAndTaskInfoByTheirIds) {
  test_schema::Host host;
  SettingsInfo settings;
  settings.id = 0x2c;
  ProfileInfo profile;
  profile.name = "fa";
  profile.type = "OAS";
  settings.dependentProfiles.push_back(profile);
  // A plain SettingsInfo pointer is enough because its descriptor is found by its fixed id; 0x2c
  // is written as 44, and required defaults to true.
  EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), &settings)),
            R"({"dependentProfiles":[{"installed":false,"name":"fa","required":true,"type":"OAS"}],"id":44})");

  TaskInfo task;
  task.profileName = "update";
  const std::string dumped = Text(meta::helpers::ToJson(host.services(), &task));
  EXPECT_NE(dumped.find(R"("profileName":"update")"), std::string::npos) << dumped;
  // A default TaskInfo reports progress as the largest 32-bit value.
  EXPECT_NE(dumped.find(R"("progress":4294967295)"), std::string::npos) << dumped;
}

TEST(ToJson, AnUnknownFixedIdIsTracedAsAProblemOfMetaAndGivesNoText) {
  test_schema::Host host;
  // Without the meta info provider the fixed-id lookup cannot succeed.
  host.locator->remove(qor::IMetaInfoProvider::iid);
  TaskInfo task;
  EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), &task)), "");
  const auto failures = Texts(*host.tracer, 300);
  ASSERT_EQ(failures.size(), 1u);
  ExpectFailureText(failures[0], std::string(failure_prefix) +
                                     "anyptr_helpers(61): No meta info provider. Properties:\nqor.result=0x8000004c\n"
                                     "Call stack:\n");
  // The level-500 note names the kind of problem and TaskInfo's id.
  EXPECT_EQ(Texts(*host.tracer, 500), std::vector<std::string>{"meta::helpers::ToJson: problem meta for iid:0x26a8617b"});
}

// One way to break a host service: a name for the trace scope, the setup that breaks it, and the
// expected trace text.
struct ServiceFailure {
  const char* name;
  std::function<void(test_schema::Host&)> arrange;
  // What the level-300 record says after the prefix.
  const char* traced;
};

TEST(ToJson, FailuresOfTheHostServicesAreTracedAndAnswerTheTextSoFar) {
  // Failed lookups in the locator are traced with their properties and call stack; failing service
  // results are traced as code, text and position in the helper.
  const ServiceFailure cases[] = {
      {"no document storage", [](auto& host) { host.locator->remove(qor::IDocumentStorage::iid); },
       "objclient(103): Can't get interface. Properties:\nqor.iid=0x2d52630a\nqor.serviceKey=0x00000000\n"
       "qor.result=0x8000004c\nCall stack:\n"},
      {"storage handing out null", [](auto& host) { host.locator->succeed_with_null(qor::IDocumentStorage::iid); },
       "qor_struct_to_json(100): Can't get interface. Properties:\nqor.iid=0x2d52630a\nqor.serviceKey=0x00000000\n"
       "qor.result=0x80000001\nCall stack:\n"},
      {"writer not created", [](auto& host) { host.storage->fail_writer_creation(out_of_memory); },
       "0x80000041 (Out of memory). At qor_struct_to_json(100) "},
      {"no writer handed out",
       [](auto& host) {
         host.locator->provide(qor::IDocumentStorage::iid,
                               qorhost::Ref<test_schema::EmptyHandedStorage>::make().get());
       },
       "0x8000004c (Not found). At qor_struct_to_json(100) "},
      {"no serializer", [](auto& host) { host.locator->fail(qor::IStructSerializer::iid, access_denied); },
       "objclient(103): Can't get interface. Properties:\nqor.iid=0x7cc64bff\nqor.serviceKey=0x00000000\n"
       "qor.result=0x80000045\nCall stack:\n"},
      {"structure not written", [](auto& host) { host.serializer->fail_writes(access_denied); },
       "0x80000045 (Access denied). At qor_struct_to_json(103) "},
      {"document not completed", [](auto& host) { host.storage->fail_completion(access_denied); },
       "0x80000045 (Access denied). At qor_struct_to_json(104) "},
  };
  for (const ServiceFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host per case keeps one broken service from affecting the next.
    test_schema::Host host;
    c.arrange(host);
    dremo_settings_compatibility::orvo::IpAddress address;
    EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), test_schema::ViewOf(address))), "");
    const auto failures = Texts(*host.tracer, 300);
    ASSERT_EQ(failures.size(), 1u);
    ExpectFailureText(failures[0], std::string(failure_prefix) + c.traced);
    // Every service failure gives the same level-500 note, naming serialization and IpAddress's
    // id.
    EXPECT_EQ(Texts(*host.tracer, 500),
              std::vector<std::string>{"meta::helpers::ToJson: problem serialization for iid:0x32189f19"});
  }
}

TEST(ToJson, AFailureWithoutATracerEndsQuietly) {
  test_schema::Host host;
  // With the tracer removed, a write failure and a failed descriptor lookup both return empty
  // text, and nothing is recorded.
  host.locator->remove(qor::ITracer::iid);
  host.serializer->fail_writes(access_denied);
  dremo_settings_compatibility::orvo::IpAddress address;
  EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), test_schema::ViewOf(address))), "");
  TaskInfo task;
  host.locator->remove(qor::IMetaInfoProvider::iid);
  EXPECT_EQ(Text(meta::helpers::ToJson(host.services(), &task)), "");
  EXPECT_TRUE(host.tracer->records().empty());
}

TEST(ToJson, TheNoteOfTheSerIdWaitsForLevel500) {
  test_schema::Host host;
  // With level 500 disabled the level-300 failure record still appears, but the note does not.
  host.tracer->enable_level(500, false);
  host.serializer->fail_writes(access_denied);
  dremo_settings_compatibility::orvo::IpAddress address;
  meta::helpers::ToJson(host.services(), test_schema::ViewOf(address));
  EXPECT_EQ(Texts(*host.tracer, 300).size(), 1u);
  EXPECT_TRUE(Texts(*host.tracer, 500).empty());
}

}  // namespace
