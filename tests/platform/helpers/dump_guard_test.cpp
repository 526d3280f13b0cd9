/*
 * Tests the guard that keeps oversized enterprise application control settings out of the trace
 * dump. `HasLargeContainer` reports a list of more than 500 elements at any depth, or rule
 * collection blobs whose sizes sum above `blob_limit` while trace level 800 is off.
 * `SettingsToJsonForTrace` then returns `large_container_text` instead of the JSON. Inside a task
 * envelope only the lists count. Other structures are never judged large. The tests also cover a
 * missing tracer and a failing schema lookup.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "helpers/settings_trace_dump.h"
#include "qor/exception/exception.h"
#include "schema/structures.h"
#include "test_host.h"

namespace {

namespace eac = dremo_settings_compatibility::orvo::EnterpriseApplicationControl;
using dremo_settings_compatibility::HasLargeContainer;
using dremo_settings_compatibility::large_container_text;
using dremo_settings_compatibility::SettingsToJsonForTrace;

constexpr uint32_t blob_limit = 0x300000;

std::string Text(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

eac::RuleWithCategory NamedRule(int i) {
  eac::RuleWithCategory rule;
  // Names cycle through "rule a" to "rule z" by i % 26, so i = 27 gives "rule b" and a 500-rule
  // list holds repeated names.
  const std::u16string name = u"rule " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
  rule.name = qor::string16_t(name.data(), name.size());
  return rule;
}

qor::blob_t Bytes(uint32_t size) {
  qor::blob_t bytes;
  bytes.resize(size);
  return bytes;
}

class DumpGuard : public testing::Test {
 protected:
  // Holds the settings, without an envelope, in memory from the host's allocator.
  qor::any_struct_t Alone(eac::Settings settings) { return test_schema::Hold(host.allocator.get(), std::move(settings)); }

  // Wraps the held settings in a task envelope so the guard has to look through
  // `envelope.settings`.
  qor::any_struct_t InEnvelope(eac::Settings settings) {
    dremo_settings_compatibility::Task::Settings envelope;
    envelope.header.name = "app control";
    envelope.settings = Alone(std::move(settings));
    return test_schema::Hold(host.allocator.get(), std::move(envelope));
  }

  void FullTrace(bool on) { host.tracer->enable_level(800, on); }

  test_schema::Host host;
};

// A form of the settings with some list grown to `size` elements.
struct ListCase {
  const char* list;
  std::function<void(eac::Settings&, uint32_t)> grow;
};

// Two cases grow top-level lists and two grow lists nested inside rules, so the 500-element limit
// is checked at depth as well.
const ListCase list_cases[] = {
    {"white list rules",
     [](eac::Settings& s, uint32_t n) {
       for (uint32_t i = 0; i < n; ++i) s.whiteListRules.QXPOLV_Val.push_back(NamedRule(static_cast<int>(i)));
     }},
    {"trusted packages rules",
     [](eac::Settings& s, uint32_t n) { s.trustedPackagesRules.QXPOLV_Val.resize(n); }},
    {"principals of a local rule",
     [](eac::Settings& s, uint32_t n) {
       // The grown list sits in the second local rule, so the walk must go past the first element.
       s.localRules.QXPOLV_Val.resize(2);
       s.localRules.QXPOLV_Val[1].denyPrincipals.resize(n);
     }},
    {"criteria of a rule's category",
     [](eac::Settings& s, uint32_t n) {
       s.whiteListRules.QXPOLV_Val.resize(1);
       s.whiteListRules.QXPOLV_Val[0].category.criteria.resize(n);
     }},
};

TEST_F(DumpGuard, AListOf500IsDumpedAnd501IsNotAloneOrInTheEnvelope) {
  for (const ListCase& c : list_cases) {
    for (const bool enveloped : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.list << (enveloped ? " in the envelope" : " alone"));
      for (const uint32_t size : {500u, 501u}) {
        eac::Settings settings;
        c.grow(settings, size);
        const qor::any_struct_t held = enveloped ? InEnvelope(std::move(settings)) : Alone(std::move(settings));
        EXPECT_EQ(HasLargeContainer(host.services(), held), size > 500) << size;
        const std::string dumped = Text(SettingsToJsonForTrace(host.services(), held));
        // Compared as booleans: a failure would print the whole dump.
        if (size > 500) {
          EXPECT_TRUE(dumped == large_container_text) << size;
        } else {
          // A real dump is a JSON object that contains the `testMode` member, which tells it apart
          // from the replacement text.
          EXPECT_TRUE(dumped.front() == '{' && dumped.find("\"testMode\"") != std::string::npos) << size;
        }
      }
    }
  }
  // Neither the check nor the dump may write anything at trace level 300.
  EXPECT_TRUE(host.tracer->texts(300).empty());
}

TEST_F(DumpGuard, RuleBlobsAbove0x300000BytesAreSkippedWhileLevel800IsOff) {
  struct BlobCase {
    uint32_t white, local, trusted;
    bool full_trace;
    bool large;
  };
  const BlobCase cases[] = {
      {blob_limit, 0, 0, false, false},
      {blob_limit - 2, 1, 1, false, false},
      {blob_limit, 0, 1, false, true},
      {0, blob_limit + 1, 0, false, true},
      {1, 1, blob_limit - 1, false, true},
      {blob_limit, 1, 0, true, false},
      {blob_limit, blob_limit, blob_limit, true, false},
  };
  for (const BlobCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.white << " + " << c.local << " + " << c.trusted << " bytes, level 800 "
                                    << (c.full_trace ? "on" : "off"));
    FullTrace(c.full_trace);
    eac::Settings settings;
    settings.whiteListRulesCollection.QXPOLV_Val = Bytes(c.white);
    settings.localRulesCollection.QXPOLV_Val = Bytes(c.local);
    settings.trustedPackagesRulesCollection.QXPOLV_Val = Bytes(c.trusted);
    EXPECT_EQ(HasLargeContainer(host.services(), Alone(std::move(settings))), c.large);
  }
}

TEST_F(DumpGuard, TheSettingsOverTheBlobLimitAreReplacedInTheTrace) {
  FullTrace(false);
  eac::Settings settings;
  settings.localRulesCollection.QXPOLV_Val = Bytes(blob_limit + 1);
  EXPECT_EQ(Text(SettingsToJsonForTrace(host.services(), Alone(settings))), large_container_text);

  FullTrace(true);
  const std::string dumped = Text(SettingsToJsonForTrace(host.services(), Alone(settings)));
  // With level 800 on, the dump is longer than the blob itself, so the blob was written out rather
  // than replaced.
  EXPECT_GT(dumped.size(), std::size_t{blob_limit});
  EXPECT_TRUE(dumped.find("\"localRulesCollection\"") != std::string::npos);
}

TEST_F(DumpGuard, InTheEnvelopeOnlyTheListsCount) {
  FullTrace(false);
  eac::Settings settings;
  settings.whiteListRulesCollection.QXPOLV_Val = Bytes(blob_limit + 1);
  // One blob over the limit is not large inside an envelope, because only list sizes are checked
  // there.
  EXPECT_FALSE(HasLargeContainer(host.services(), InEnvelope(std::move(settings))));
}

TEST_F(DumpGuard, AByteBlobIsNeverLarge) {
  eac::Settings settings;
  settings.whiteListRules.QXPOLV_Val.resize(1);
  settings.whiteListRules.QXPOLV_Val[0].allowPrincipals.resize(1);
  // A 100000-byte `sid` inside a list element is a byte blob, not a list, and does not count.
  settings.whiteListRules.QXPOLV_Val[0].allowPrincipals[0].sid = Bytes(100000);
  EXPECT_FALSE(HasLargeContainer(host.services(), Alone(std::move(settings))));
}

TEST_F(DumpGuard, OtherStructuresAndOtherComponentSettingsAreAlwaysDumped) {
  dremo_settings_compatibility::SettingsToApplyList many;
  // 501 elements in a structure other than the application control settings is not large, alone or
  // enveloped.
  many.settings.resize(501);
  const qor::any_struct_t alone = test_schema::Hold(host.allocator.get(), many);
  EXPECT_FALSE(HasLargeContainer(host.services(), alone));
  EXPECT_TRUE(Text(SettingsToJsonForTrace(host.services(), alone)) != large_container_text);

  dremo_settings_compatibility::Task::Settings envelope;
  envelope.settings = test_schema::Hold(host.allocator.get(), many);
  EXPECT_FALSE(HasLargeContainer(host.services(), test_schema::Hold(host.allocator.get(), std::move(envelope))));

  dremo_settings_compatibility::Task::Settings empty_envelope;
  // An envelope without settings and an empty `qor::any_struct_t` both answer false rather than
  // throwing.
  EXPECT_FALSE(HasLargeContainer(host.services(), test_schema::Hold(host.allocator.get(), std::move(empty_envelope))));
  EXPECT_FALSE(HasLargeContainer(host.services(), qor::any_struct_t()));
}

TEST_F(DumpGuard, ApplicationControlSettingsNeedATracer) {
  // Without a tracer, checking the bare settings throws, while the enveloped check still answers
  // false without needing it.
  host.locator->remove(qor::ITracer::iid);
  EXPECT_THROW(HasLargeContainer(host.services(), Alone(eac::Settings())), qor::GetInterfaceException);
  EXPECT_FALSE(HasLargeContainer(host.services(), InEnvelope(eac::Settings())));
}

TEST_F(DumpGuard, FailuresOfTheSchemaWalkReachTheCaller) {
  // A failing metadata lookup propagates as an exception instead of producing a fallback text.
  host.locator->fail(qor::IMetaInfoProvider::iid, qor::make_result(0x80000045));
  EXPECT_THROW(SettingsToJsonForTrace(host.services(), Alone(eac::Settings())), qor::GetInterfaceException);
}

}  // namespace
