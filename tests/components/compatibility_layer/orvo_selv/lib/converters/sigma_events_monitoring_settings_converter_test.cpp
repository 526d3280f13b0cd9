/*
 * Tests the Sigma events monitoring converter, which carries an on/off switch kept on the profile
 * record and a list of rule collections kept in the product settings, each with mandatory and
 * locked flags. Rule and Collection build the input pieces, and Filled makes a three-collection
 * input with a long non-ASCII rule text, repeated rule ids and an empty collection. The fixture
 * routes Get and Apply to a given profile or to the default one. The tests cover every field in
 * both directions, an empty list, out-of-range enumerated values, refused allocations during
 * Apply, the choice of profile, and missing or mismatched product settings.
 */
#include "converters/sigma_events_monitoring_settings_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::SigmaEventsMonitoringSettingsConverter;
namespace Sigma = dremo_settings_compatibility::orvo::SigmaEventsMonitoring;
using ProductSettings = product::sigma::Settings;

// Used both as the key of the record in the store and as the name in profile_, so the two address
// the same record.
constexpr char profile_name[] = "SigmaEventsMonitoring";
// The path that a failed check of this converter reports, compared by ExpectCheckFailure.
const std::string source_file = ConvertersFile("sigma_events_monitoring_settings_converter");

// A rule whose title is built from its id, so rules stay distinguishable when read back; the rule
// text defaults to a short one.
Sigma::Rule Rule(const char* id, bool enable, uint32_t startup, const std::string& data = "title: x") {
  Sigma::Rule rule;
  rule.id = id;
  rule.title = (std::string("title of ") + id).c_str();
  rule.description = "description";
  rule.author = "author";
  rule.enable = enable;
  rule.startup = startup;
  // Built from the data's pointer and size, so the whole std::string, however long, is copied.
  rule.sigmaData = qor::string8_t(data.data(), static_cast<uint32_t>(data.size()));
  return rule;
}

Sigma::RuleCollection Collection(const char* name, bool enable, uint32_t source, uint32_t mode,
                                 std::vector<Sigma::Rule> rules) {
  Sigma::RuleCollection collection;
  collection.name = name;
  collection.enable = enable;
  collection.source = source;
  collection.mode = mode;
  for (const Sigma::Rule& rule : rules) collection.rules.push_back(rule);
  return collection;
}

// Copies qor text by its size, so that it can be compared with std::string and printed on failure.
std::string Str(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

// Several kilobytes of every byte value but 0, as a rule text may hold.
std::string LongRuleText() {
  // Forty rounds of the byte values 1 to 255 give 10200 bytes, followed by UTF-8 text in two
  // scripts.
  std::string text;
  for (int i = 0; i < 40; ++i)
    for (int b = 1; b < 256; ++b) text.push_back(static_cast<char>(b));
  return text + "détection — правило";
}

class SigmaConverter : public ConverterTest {
 protected:
  // The overloads taking a profile let TheGivenProfileIsTheOneConverted address a second profile;
  // the others use profile_.
  Sigma::Settings Get(const ProfileInfo& profile) {
    return SigmaEventsMonitoringSettingsConverter::GetSettings(converter_, store_, profile);
  }
  Sigma::Settings Get() { return Get(profile_); }
  void Apply(const Sigma::Settings& settings, const ProfileInfo& profile) {
    SigmaEventsMonitoringSettingsConverter::ApplySettings(converter_, settings, store_, profile);
  }
  void Apply(const Sigma::Settings& settings) { Apply(settings, profile_); }

  SigmaEventsMonitoringSettingsConverter converter_{host_.services()};
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("sigma_events_monitoring"), true, false};
};

// The first collection has source 0xFFFFFFFF, mode 2, the long rule text and two rules sharing the
// id r-1. The second has no name, source 9 and no rules, and the third holds one rule. `on` sets
// the switch and the first collection's enable, and inverts the first rule's enable. The list
// carries `flags`.
Sigma::Settings Filled(bool on, FlagPair flags) {
  Sigma::Settings in;
  in.enabled = {on, flags.mandatory, flags.locked};
  auto& list = in.ruleCollections.QXPOLV_Val;
  list.push_back(Collection("Правила", on, 0xFFFFFFFF, 2,
                            {Rule("r-1", !on, 3, LongRuleText()), Rule("r-1", true, 0), Rule("r-0", false, 1)}));
  list.push_back(Collection("", false, 9, 0, {}));
  list.push_back(Collection("third", true, 0, 1, {Rule("only", true, 2)}));
  SetFlags(in.ruleCollections, flags);
  return in;
}

TEST_F(SigmaConverter, EveryFieldTravelsWithEachFlagPair) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  // Each flag pair is applied with the switch off and then on, each round over the previous
  // round's result, so every round overwrites a filled product rather than filling an empty one.
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      Apply(Filled(on, flags));
      ExpectMemberFlags(product, product.m_ruleCollections, flags);
      // The switch lands on the profile record with the same flags as the list.
      ExpectMemberFlags(Record(profile_name), Record(profile_name).m_enabled, flags);
      ASSERT_EQ(product.m_ruleCollections.count(), 3u);
      const product::sigma::RuleCollection& first = product.m_ruleCollections[0];
      // The largest 32-bit source value is stored unchanged.
      EXPECT_EQ(first.m_source, 0xFFFFFFFFu);
      const qor::string16_t name = first.m_name.ToString16();
      // The name is stored as a product string object, and ToString16 reads it back as UTF-16 for
      // comparison.
      EXPECT_EQ(std::u16string(name.data(), name.size()), u"Правила") << "the name through the text conversion";
      EXPECT_EQ(Str(first.m_rules[0].m_sigmaData), LongRuleText()) << "the rule text byte for byte";

      const Sigma::Settings out = Get();
      EXPECT_EQ(out.enabled.QXPOLV_Val, on);
      ExpectFlags(out.enabled, flags);
      ExpectFlags(out.ruleCollections, flags);
      const auto& collections = out.ruleCollections.QXPOLV_Val;
      ASSERT_EQ(collections.size(), 3u);
      EXPECT_EQ(Str(collections[0].name), "Правила");
      EXPECT_EQ(collections[0].enable, on);
      EXPECT_EQ(collections[0].source, 0xFFFFFFFFu);
      EXPECT_EQ(collections[0].mode, 2u);
      ASSERT_EQ(collections[0].rules.size(), 3u);
      const Sigma::Rule& rule = collections[0].rules[0];
      EXPECT_EQ(Str(rule.id), "r-1");
      EXPECT_EQ(Str(rule.title), "title of r-1");
      EXPECT_EQ(Str(rule.description), "description");
      EXPECT_EQ(Str(rule.author), "author");
      EXPECT_EQ(Str(rule.sigmaData), LongRuleText());
      EXPECT_EQ(rule.enable, !on);
      EXPECT_EQ(rule.startup, 3u);
      // The two rules sharing the id r-1 are both kept, in order, rather than merged.
      EXPECT_EQ(Str(collections[0].rules[1].id), "r-1") << "repeated ids stay";
      EXPECT_FALSE(collections[0].rules[2].enable);
      EXPECT_EQ(collections[0].rules[2].startup, 1u);
      // The empty collection comes back with an empty name, its source 9 and no rules.
      EXPECT_TRUE(collections[1].name.empty());
      EXPECT_FALSE(collections[1].enable);
      EXPECT_EQ(collections[1].source, 9u);
      EXPECT_TRUE(collections[1].rules.empty());
      EXPECT_EQ(Str(collections[2].rules[0].id), "only");
      EXPECT_EQ(collections[2].mode, 1u);
    }
  }
}

// The product-side setter writes values that differ from the applied ones ("read n" against "name
// n", source 4 against 7, mode 1 against 2, startup 2 against 3). The reader can pass only if Get
// takes its values from the product.
TEST_F(SigmaConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  cTmProfileSettings& record = Record(profile_name);
  DistinctFieldTable<Sigma::Settings> table;
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
          false, 0u)
      .AddWith(
          "ruleCollections", [](auto& s) -> auto& { return s.ruleCollections; },
          [&] { return FieldOf(product, product.m_ruleCollections); },
          [](auto& collections) {
            Sigma::Rule rule;
            rule.enable = false;
            rule.author = "author a";
            rule.description = "description d";
            rule.id = "id i";
            rule.sigmaData = "data s";
            rule.title = "title t";
            rule.startup = 3;
            // Clearing first leaves exactly the one collection, whatever the default settings
            // held.
            collections.clear();
            collections.push_back(Collection("name n", false, 7, 2, {rule}));
          },
          [](const auto& collections) {
            ASSERT_EQ(collections.count(), 1u);
            const product::sigma::RuleCollection& collection = collections[0];
            EXPECT_EQ(collection.m_enable, 0u);
            EXPECT_EQ(collection.m_source, 7u);
            EXPECT_EQ(Text(collection.m_name), u"name n");
            EXPECT_EQ(collection.m_mode, 2u);
            ASSERT_EQ(collection.m_rules.count(), 1u);
            const product::sigma::Rule& rule = collection.m_rules[0];
            EXPECT_EQ(rule.m_enable, 0u);
            EXPECT_EQ(Str(rule.m_author), "author a");
            EXPECT_EQ(Str(rule.m_description), "description d");
            EXPECT_EQ(Str(rule.m_id), "id i");
            EXPECT_EQ(Str(rule.m_sigmaData), "data s");
            EXPECT_EQ(Str(rule.m_title), "title t");
            EXPECT_EQ(rule.m_startup, 3u);
          },
          [](auto& collections) {
            // resize is asserted to return 0 before element 0 is used; the same is done for the
            // rule list below.
            ASSERT_EQ(collections.resize(1), 0);
            product::sigma::RuleCollection& collection = collections[0];
            collection.m_enable = 0;
            collection.m_source = 4;
            collection.m_name = cStringObj(u"read n");
            collection.m_mode = 1;
            ASSERT_EQ(collection.m_rules.resize(1), 0);
            product::sigma::Rule& rule = collection.m_rules[0];
            rule.m_enable = 0;
            rule.m_author = "read a";
            rule.m_description = "read d";
            rule.m_id = "read i";
            rule.m_sigmaData = "read s";
            rule.m_title = "read t";
            rule.m_startup = 2;
          },
          [](const auto& collections) {
            ASSERT_EQ(collections.size(), 1u);
            const Sigma::RuleCollection& collection = collections[0];
            EXPECT_FALSE(collection.enable);
            EXPECT_EQ(collection.source, 4u);
            EXPECT_EQ(Str(collection.name), "read n");
            EXPECT_EQ(collection.mode, 1u);
            ASSERT_EQ(collection.rules.size(), 1u);
            const Sigma::Rule& rule = collection.rules[0];
            EXPECT_FALSE(rule.enable);
            EXPECT_EQ(Str(rule.author), "read a");
            EXPECT_EQ(Str(rule.description), "read d");
            EXPECT_EQ(Str(rule.id), "read i");
            EXPECT_EQ(Str(rule.sigmaData), "read s");
            EXPECT_EQ(Str(rule.title), "read t");
            EXPECT_EQ(rule.startup, 2u);
          });
  table.Check([&](const Sigma::Settings& s) { Apply(s); }, [&] { return Get(); });
}

// An empty list applied after a full one must empty the product list but still write its flags
// (true, false). Get must then return an empty list carrying those flags.
TEST_F(SigmaConverter, AnEmptyListClearsTheProductAndSetsItsBits) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  Apply(Filled(true, {false, false}));
  Sigma::Settings empty;
  SetFlags(empty.ruleCollections, {true, false});
  Apply(empty);
  EXPECT_EQ(product.m_ruleCollections.count(), 0u);
  ExpectMemberFlags(product, product.m_ruleCollections, {true, false});
  const Sigma::Settings out = Get();
  EXPECT_TRUE(out.ruleCollections.QXPOLV_Val.empty());
  ExpectFlags(out.ruleCollections, {true, false});
}

// Each case puts one enumerated value outside its range, first in the compatibility settings and
// then in the stored product. The enum conversion check must fail with a message that names the
// value and the two types in the direction of conversion.
TEST_F(SigmaConverter, ValuesOutsideTheirRangesAreRefusedNamingBothTypes) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  const char* enum_file = "enum_conversion";
  struct Case {
    const char* what;
    std::function<void(Sigma::RuleCollection&)> set;
    std::function<void(product::sigma::RuleCollection&)> store;
    const char* value;
    const char* product_type;
    const char* compatibility_type;
  };
  // 0xFFFFFFFE lies next to the accepted 0xFFFFFFFF and is refused, its value printed in decimal
  // as 4294967294.
  const Case cases[] = {
      {"source 10", [](auto& c) { c.source = 10; }, [](auto& c) { c.m_source = 10; }, "10",
       "enum product::sigma::RuleCollection::Source",
       "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Source"},
      {"source 0xFFFFFFFE", [](auto& c) { c.source = 0xFFFFFFFE; }, [](auto& c) { c.m_source = 0xFFFFFFFE; },
       "4294967294",
       "enum product::sigma::RuleCollection::Source",
       "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Source"},
      {"mode 3", [](auto& c) { c.mode = 3; }, [](auto& c) { c.m_mode = 3; }, "3",
       "enum product::sigma::RuleCollection::Mode", "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Mode"},
      {"startup 4", [](auto& c) { c.rules[0].startup = 4; }, [](auto& c) { c.m_rules[0].m_startup = 4; }, "4",
       "enum product::sigma::Rule::Startup",
       "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Startup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A valid apply with flags (true, true) and the switch off sets the state that the failed
    // apply must leave in place.
    const Sigma::Settings good = Filled(false, {true, true});
    Apply(good);
    Sigma::Settings bad = Filled(true, {false, false});
    // Only the third collection is broken, after two valid ones, so the checks below show that no
    // part of the list was written.
    c.set(bad.ruleCollections.QXPOLV_Val[2]);
    const std::string prefix = std::string("Unsupported value \"") + c.value + "\" for conversion[";
    ExpectCheckFailure([&] { Apply(bad); }, enum_file, 62,
                       (prefix + c.compatibility_type + " -> " + c.product_type + "]").c_str());
    EXPECT_EQ(Record(profile_name).m_enabled, 1u) << "the switch is written before the list";
    ASSERT_EQ(product.m_ruleCollections.count(), 3u) << "the list is left as it was";
    EXPECT_EQ(product.m_ruleCollections[2].m_mode, 1u);
    // The first collection still has enable false from the valid apply, not true from the rejected
    // input.
    EXPECT_FALSE(product.m_ruleCollections[0].m_enable);
    ExpectMemberFlags(product, product.m_ruleCollections, {true, true});

    // The same bad value is then written straight into the stored third collection, so the failure
    // comes from the reverse conversion in Get and the message names the types the other way
    // round.
    c.store(product.m_ruleCollections[2]);
    ExpectCheckFailure([&] { Get(); }, enum_file, 62, (prefix + c.product_type + " -> " + c.compatibility_type + "]").c_str());
  }
}

// ForEachAllocationFailure gets a setup, an action, the state expected after a refused allocation
// and the state expected after success. After a refusal the product must still hold the
// switched-on apply, with its long rule text and flags (false, false). After success its first
// collection must be off.
TEST_F(SigmaConverter, AHeapRefusalLeavesTheListAsItWas) {
  const auto fresh = [&] {
    // Creates the product settings again and applies a switched-on input, so each attempt starts
    // from the same known state.
    AddSettings<ProductSettings>(profile_name);
    Apply(Filled(true, {false, false}));
  };
  const Sigma::Settings in = Filled(false, {true, true});
  const auto checkAfterFailure = [&] {
    // The product is looked up through the record each time because fresh calls AddSettings again,
    // so a reference taken earlier may not be the current object.
    const ProductSettings& product = *static_cast<const ProductSettings*>(Record(profile_name).m_settingsObject.get());
    ASSERT_EQ(product.m_ruleCollections.count(), 3u);
    EXPECT_TRUE(product.m_ruleCollections[0].m_enable);
    EXPECT_EQ(Str(product.m_ruleCollections[0].m_rules[0].m_sigmaData), LongRuleText());
    ExpectMemberFlags(product, product.m_ruleCollections, {false, false});
  };
  const auto checkApplied = [&] {
    const ProductSettings& product = *static_cast<const ProductSettings*>(Record(profile_name).m_settingsObject.get());
    EXPECT_FALSE(product.m_ruleCollections[0].m_enable);
  };
  ForEachAllocationFailure(host_.allocator.get(), fresh, [&] { Apply(in); }, checkAfterFailure, checkApplied);
}

// Applying to the profile SigmaTask must write that record alone: store_.written lists only it and
// the own profile's list stays empty. Each read follows the profile it is given.
TEST_F(SigmaConverter, TheGivenProfileIsTheOneConverted) {
  ProductSettings& own = AddSettings<ProductSettings>(profile_name);
  ProductSettings& task = AddSettings<ProductSettings>("SigmaTask");
  const ProfileInfo taskProfile(qor::string8_t("SigmaTask"), qor::string8_t("sigma_events_monitoring"), true, false);
  Apply(Filled(true, {false, false}), taskProfile);
  EXPECT_EQ(store_.written, std::vector<std::string>{"SigmaTask"});
  EXPECT_EQ(task.m_ruleCollections.count(), 3u);
  EXPECT_EQ(own.m_ruleCollections.count(), 0u);
  EXPECT_EQ(Get(taskProfile).ruleCollections.QXPOLV_Val.size(), 3u);
  EXPECT_TRUE(Get().ruleCollections.QXPOLV_Val.empty());
}

// With a record but no product settings, and then with settings of another product type, both
// directions fail the converter's type check. The switch stays 0 because that check comes before
// any write.
TEST_F(SigmaConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  Record(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 120);
  ExpectCheckFailure([&] { Apply(Sigma::Settings()); }, source_file.c_str(), 147);
  AddSettings<product::log_inspector::Settings>(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 120);
  ExpectCheckFailure([&] { Apply(Sigma::Settings()); }, source_file.c_str(), 147);
  EXPECT_EQ(Record(profile_name).m_enabled, 0u) << "nothing written before the check";
}

}  // namespace
