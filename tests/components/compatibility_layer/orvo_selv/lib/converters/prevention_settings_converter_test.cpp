/*
 * Tests PreventionSettingsConverter, which moves Prevention::Settings (each field a value with
 * mandatory and locked flags) to and from a profile in the store. `enabled` lands on the profile
 * record's m_enabled, while workMode and the rule list land on the cPreventionTaskSettings object
 * that AddSettings creates. The fixture's Apply writes through ApplySettings and Get reads back
 * through GetSettings, so most tests write, inspect the product structures, then read. Further
 * cases cover hash blob sizes, zero hashes, the enum tables for object types and work modes, and
 * profiles whose settings are absent or of another class.
 */
#include "converters/prevention_settings_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"

namespace {

using dremo_settings_compatibility::orvo::PreventionSettingsConverter;
namespace Prevention = dremo_settings_compatibility::orvo::Prevention;

// Profile key that every test uses for both AddSettings and Record, so the converter finds the
// settings it writes.
constexpr char profile_name[] = "PreventionTask";
const std::string source_file = ConvertersFile("prevention_settings_converter");
constexpr char enum_file[] = "enum_conversion";

// Makes `count` bytes counting up from `first`, wrapping through the uint8_t cast; Bytes(32, 0x80)
// gives 0x80 through 0x9F, which is where the checks on the last sha256 byte come from.
qor::blob_t Bytes(size_t count, uint8_t first) {
  qor::blob_t bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

// Builds a rule with a fixed path mask and `enabled` false, so callers vary only name, type and
// hashes; an empty blob is passed where a rule has no hash.
Prevention::PreventionRule Rule(const char16_t* name, uint32_t type, qor::blob_t md5, qor::blob_t sha256) {
  Prevention::PreventionRule rule;
  rule.ruleName = name;
  rule.objectType = type;
  rule.md5 = std::move(md5);
  rule.sha256 = std::move(sha256);
  rule.pathMask = u"C:\\*.exe";
  rule.enabled = false;
  return rule;
}

class PreventionConverter : public ConverterTest {
 protected:
  // Both wrappers go through the same converter_ and store_, so a Get after an Apply reads exactly
  // what was written.
  Prevention::Settings Get() { return PreventionSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const Prevention::Settings& s) { PreventionSettingsConverter::ApplySettings(converter_, s, store_); }

  PreventionSettingsConverter converter_{host_.services()};
};

// For every flag pair and both values, all three fields must carry the same flags into the product
// and back out of it.
TEST_F(PreventionConverter, EveryFieldTravelsWithEachFlagPair) {
  cPreventionTaskSettings& product = AddSettings<cPreventionTaskSettings>(profile_name);
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      Prevention::Settings in;
      in.enabled = {on, flags.mandatory, flags.locked};
      in.workMode = {on ? 1u : 0u, flags.mandatory, flags.locked};
      // "second" is placed before "first" so the read-back order shows the list is kept as given
      // and not sorted by name.
      in.rules.QXPOLV_Val = {Rule(u"second", 4, Bytes(16, 1), Bytes(32, 0x80)), Rule(u"first", 1, {}, {})};
      in.rules.QXPOLV_Val[1].enabled = true;
      // The second rule differs from Rule's defaults (enabled, empty mask) so that both states of
      // each field make the round trip.
      in.rules.QXPOLV_Val[1].pathMask = u"";
      SetFlags(in.rules, flags);
      Apply(in);
      // `enabled` is checked on the profile record, not on the product object, because that is
      // where the converter stores it.
      EXPECT_EQ(Record(profile_name).m_enabled, on ? 1u : 0u);
      EXPECT_EQ(product.m_workMode, on ? 1u : 0u);
      ExpectMemberFlags(Record(profile_name), Record(profile_name).m_enabled, flags);
      ExpectMemberFlags(product, product.m_workMode, flags);
      ExpectMemberFlags(product, product.m_rules, flags);

      const Prevention::Settings out = Get();
      EXPECT_EQ(out.enabled.QXPOLV_Val, on);
      EXPECT_EQ(static_cast<uint32_t>(out.workMode.QXPOLV_Val), on ? 1u : 0u);
      ExpectFlags(out.enabled, flags);
      ExpectFlags(out.workMode, flags);
      ExpectFlags(out.rules, flags);
      const auto& rules = out.rules.QXPOLV_Val;
      ASSERT_EQ(rules.size(), 2u);
      EXPECT_EQ(Narrow(rules[0].ruleName), "second");
      EXPECT_EQ(rules[0].objectType, 4u);
      EXPECT_EQ(rules[0].md5, Bytes(16, 1));
      EXPECT_EQ(rules[0].sha256, Bytes(32, 0x80));
      EXPECT_EQ(Narrow(rules[0].pathMask), "C:\\*.exe");
      EXPECT_FALSE(rules[0].enabled);
      EXPECT_EQ(Narrow(rules[1].ruleName), "first");
      EXPECT_EQ(rules[1].objectType, 1u);
      EXPECT_TRUE(rules[1].md5.empty());
      EXPECT_TRUE(rules[1].sha256.empty());
      EXPECT_TRUE(rules[1].pathMask.empty());
      EXPECT_TRUE(rules[1].enabled);
    }
  }
}

TEST_F(PreventionConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cPreventionTaskSettings& product = AddSettings<cPreventionTaskSettings>(profile_name);
  cTmProfileSettings& record = Record(profile_name);
  // Each field gets its own value and flags, so a field that was written to or read from the wrong
  // member would show up as a mismatch.
  DistinctFieldTable<Prevention::Settings> table;
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
          true, 1u)
      .Add(
          "workMode", [](auto& s) -> auto& { return s.workMode; }, [&] { return FieldOf(product, product.m_workMode); },
          1u, 1u)
      .AddWith(
          "rules", [](auto& s) -> auto& { return s.rules; }, [&] { return FieldOf(product, product.m_rules); },
          [](auto& rules) {
            // Written on the settings side; the next lambda checks the product rules that result.
            rules = {Rule(u"hashed", 4, Bytes(16, 1), Bytes(32, 0x80)), Rule(u"masked", 2, {}, {})};
          },
          [](const auto& rules) {
            ASSERT_EQ(rules.size(), 2u);
            EXPECT_EQ(Wide(rules[0].m_ruleName), u"hashed");
            EXPECT_EQ(rules[0].m_objectType, 4u);
            // Bytes(16, 1) holds 1 through 16, so index 15 must be 16; likewise sha256 index 31 is
            // 0x80 + 31 = 0x9F.
            EXPECT_EQ(rules[0].m_md5[0], 1u);
            EXPECT_EQ(rules[0].m_md5[15], 16u);
            EXPECT_EQ(rules[0].m_sha256[0], 0x80u);
            EXPECT_EQ(rules[0].m_sha256[31], 0x9Fu);
            EXPECT_EQ(Wide(rules[0].m_pathMask), u"C:\\*.exe");
            EXPECT_EQ(rules[0].m_enabled, 0u);
            EXPECT_EQ(Wide(rules[1].m_ruleName), u"masked");
            EXPECT_EQ(rules[1].m_objectType, 2u);
          },
          [](auto& rules) {
            // The product side is replaced with one rule, whose read-back is then checked on the
            // settings side.
            rules.clear();
            PreventionTaskRule& rule = rules.emplace_back();
            rule.m_ruleName = u"read";
            rule.m_objectType = 7;
            // The product keeps hashes as fixed 16- and 32-byte arrays; filling them from 0x40 and
            // 0xA0 must read back as Bytes(16, 0x40) and Bytes(32, 0xA0).
            for (uint8_t i = 0; i < 16; ++i) rule.m_md5[i] = static_cast<uint8_t>(0x40 + i);
            for (uint8_t i = 0; i < 32; ++i) rule.m_sha256[i] = static_cast<uint8_t>(0xA0 + i);
            rule.m_pathMask = u"D:\\*.dll";
            rule.m_enabled = 1;
          },
          [](const auto& rules) {
            ASSERT_EQ(rules.size(), 1u);
            EXPECT_EQ(Wide(rules[0].ruleName), u"read");
            EXPECT_EQ(rules[0].objectType, 7u);
            EXPECT_EQ(rules[0].md5, Bytes(16, 0x40));
            EXPECT_EQ(rules[0].sha256, Bytes(32, 0xA0));
            EXPECT_EQ(Wide(rules[0].pathMask), u"D:\\*.dll");
            EXPECT_TRUE(rules[0].enabled);
          });
  table.Check([&](const Prevention::Settings& s) { Apply(s); }, [&] { return Get(); });
}

// An empty blob is stored as an all-zero product hash, and an all-zero hash reads back as an empty
// blob rather than as zeros.
TEST_F(PreventionConverter, ZeroHashesReadEmptyAndEmptyBlobsWriteZeros) {
  cPreventionTaskSettings& product = AddSettings<cPreventionTaskSettings>(profile_name);
  Prevention::Settings in;
  // Bytes followed by the fill gives 16 zero bytes; only the last byte is then set.
  qor::blob_t md5 = Bytes(16, 0);
  std::fill(md5.begin(), md5.end(), uint8_t{0});
  md5[15] = 1;  // one non-zero byte is a hash
  in.rules.QXPOLV_Val = {Rule(u"r", 7, {}, {}), Rule(u"s", 2, md5, {})};
  Apply(in);
  ASSERT_EQ(product.m_rules.size(), 2u);
  EXPECT_TRUE(std::all_of(std::begin(product.m_rules[0].m_md5), std::end(product.m_rules[0].m_md5),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(std::begin(product.m_rules[0].m_sha256), std::end(product.m_rules[0].m_sha256),
                          [](uint8_t b) { return b == 0; }));
  const Prevention::Settings out = Get();
  EXPECT_TRUE(out.rules.QXPOLV_Val[0].md5.empty());
  EXPECT_EQ(out.rules.QXPOLV_Val[1].md5, md5);
  // The empty sha256 of rule "s" was written as zeros, so it must read back empty as well.
  EXPECT_TRUE(out.rules.QXPOLV_Val[1].sha256.empty());
}

// Only 16-byte md5 and 32-byte sha256 blobs, or empty ones, are accepted. A bad rule placed after
// a good one must leave the product rules and their flags as the earlier Apply left them.
TEST_F(PreventionConverter, HashBlobsOfAnotherSizeFailBeforeTheRulesChange) {
  cPreventionTaskSettings& product = AddSettings<cPreventionTaskSettings>(profile_name);
  Prevention::Settings kept;
  kept.rules.QXPOLV_Val = {Rule(u"kept", 7, Bytes(16, 9), {})};
  Apply(kept);

  struct Case {
    size_t md5;
    size_t sha256;
  };
  // Each case has at least one wrong size, one short or one long, in either hash; a zero size
  // beside a wrong one is not enough to pass.
  for (const Case c : {Case{15, 0}, Case{17, 32}, Case{0, 31}, Case{16, 33}}) {
    SCOPED_TRACE(testing::Message() << c.md5 << " " << c.sha256);
    Prevention::Settings in;
    in.rules.QXPOLV_Val = {Rule(u"good", 1, {}, {}), Rule(u"bad", 1, Bytes(c.md5, 1), Bytes(c.sha256, 1))};
    // Both flags are set true, so flags that still read false afterwards show they were not
    // written.
    SetFlags(in.rules, {true, true});
    try {
      Apply(in);
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(Narrow(e.message()), "blob and hash sizes are not equal");
    }
    ASSERT_EQ(product.m_rules.size(), 1u);
    EXPECT_EQ(Narrow(product.m_rules[0].m_ruleName), "kept");
    ExpectMemberFlags(product, product.m_rules, {false, false});
  }
}

// An empty list clears the rule stored earlier, and the flags are written even though there are no
// rules.
TEST_F(PreventionConverter, AnEmptyRuleListEmptiesTheProductAndSetsItsFlags) {
  cPreventionTaskSettings& product = AddSettings<cPreventionTaskSettings>(profile_name);
  Prevention::Settings in;
  in.rules.QXPOLV_Val = {Rule(u"r", 7, {}, {})};
  Apply(in);
  Prevention::Settings empty;
  SetFlags(empty.rules, {true, false});
  Apply(empty);
  EXPECT_TRUE(product.m_rules.empty());
  ExpectMemberFlags(product, product.m_rules, {true, false});
}

TEST_F(PreventionConverter, ObjectTypesAndWorkModesFollowTheirTables) {
  cPreventionTaskSettings& product = AddSettings<cPreventionTaskSettings>(profile_name);
  // Object types 1, 2, 4 and 7 map both ways and keep their numbers.
  for (const uint32_t type : {1u, 2u, 4u, 7u}) {
    Prevention::Settings in;
    in.rules.QXPOLV_Val = {Rule(u"r", type, {}, {})};
    Apply(in);
    EXPECT_EQ(product.m_rules[0].m_objectType, type);
    EXPECT_EQ(Get().rules.QXPOLV_Val[0].objectType, type);
  }
  const char* object_type = "enum dremo_settings_compatibility::orvo::Prevention::ObjectType";
  Prevention::Settings in;
  in.rules.QXPOLV_Val = {Rule(u"r", 3, {}, {})};
  // Type 3 has no entry in the object-type table, so the write fails inside the enum conversion
  // rather than in this converter.
  ExpectCheckFailure([&] { Apply(in); }, enum_file, 62,
                     (std::string("Unsupported value \"3\" for conversion[") + object_type +
                      " -> enum app_ctrl::prevention::ObjectType]")
                         .c_str());
  // Setting the product member directly exercises the reading direction of the same table.
  product.m_rules[0].m_objectType = 3;
  ExpectCheckFailure([&] { Get(); }, enum_file, 62,
                     (std::string("Unsupported value \"3\" for conversion[enum app_ctrl::prevention::ObjectType -> ") +
                      object_type + "]")
                         .c_str());

  // The rules are cleared so the read reaches workMode without failing first on the type-3 rule.
  product.m_rules.clear();
  product.m_workMode = 2;
  ExpectCheckFailure([&] { Get(); }, enum_file, 62,
                     "Unsupported value \"2\" for conversion[enum app_ctrl::prevention::Options -> "
                     "enum dremo_settings_compatibility::orvo::Prevention::WorkMode]");
}

// Any nonzero m_enabled, such as 3, reads as true; only 0 reads as false.
TEST_F(PreventionConverter, EnabledIsTheProfileSwitch) {
  AddSettings<cPreventionTaskSettings>(profile_name);
  Record(profile_name).m_enabled = 3;
  EXPECT_TRUE(Get().enabled.QXPOLV_Val);
  Record(profile_name).m_enabled = 0;
  EXPECT_FALSE(Get().enabled.QXPOLV_Val);
}

// Get and Apply each check both that settings exist and that they are the prevention class. A
// profile with no settings and one with cExploitPreventionSettings fail at the same two checks.
TEST_F(PreventionConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  Record(profile_name);  // a profile without component settings
  const char* message = "no settings or wrong settings type";
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 70, message);
  ExpectCheckFailure([&] { Apply(Prevention::Settings()); }, source_file.c_str(), 101, message);
  AddSettings<cExploitPreventionSettings>(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 70, message);
  ExpectCheckFailure([&] { Apply(Prevention::Settings()); }, source_file.c_str(), 101, message);
}

}  // namespace
