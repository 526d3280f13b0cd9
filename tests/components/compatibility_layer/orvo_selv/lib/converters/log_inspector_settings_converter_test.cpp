/*
 * Tests for the log inspector converter, which maps the profile's enabled switch and the product's
 * rule settings to a settings structure and back. The product side has predefined rules (brute
 * force, five on/off rules and a network logon rule) and a list of custom rules. The fixture's Get
 * and Apply take a profile and default to profile_. Filled builds a structure in which every leaf
 * has one flag pair and values that depend on a switch. Tests apply that structure, inspect the
 * product members and masks, then read it back. Further tests cover per-field isolation, empty
 * product lists, mask replacement, allocation failures, profile selection and refusal of a wrong
 * settings type.
 */
#include "converters/log_inspector_settings_converter.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::LogInspectorSettingsConverter;
namespace LogInspector = dremo_settings_compatibility::orvo::LogInspector;
using ProductSettings = product::log_inspector::Settings;

constexpr char profile_name[] = "LogInspector";
// Converter source path that a failed type check is expected to report.
const std::string source_file = ConvertersFile("log_inspector_settings_converter");

// Event ids are appended in the given order, so duplicates and unsorted ids survive, e.g. {4625,
// 4625, 1} stays three entries.
LogInspector::CustomRule Rule(bool enable, const char16_t* name, const char16_t* log, const char16_t* source,
                              std::vector<uint32_t> ids) {
  LogInspector::CustomRule rule;
  rule.enable = enable;
  rule.ruleName = name;
  rule.logName = log;
  rule.source = source;
  for (const uint32_t id : ids) rule.eventIds.push_back(id);
  return rule;
}

// Builds a product-side text list from literals, keeping empty strings as entries.
qor::types::vector_t<qor::string16_t> Texts(std::initializer_list<const char16_t*> texts) {
  qor::types::vector_t<qor::string16_t> out;
  for (const char16_t* text : texts) out.push_back(qor::string16_t(text));
  return out;
}

// Converts to standard wide strings using data and size, so gtest can compare and print them and
// an empty entry stays an empty string.
std::vector<std::u16string> Wides(const qor::types::vector_t<qor::string16_t>& texts) {
  std::vector<std::u16string> out;
  for (const auto& text : texts) out.emplace_back(text.data(), text.size());
  return out;
}

// A policy bits structure whose masks are all clear.
bool MasksClear(const cPolicyBitsStruct& structure) {
  // Both masks are compared against default-constructed bits, so a single stray bit anywhere makes
  // this false.
  return structure.m_lockedMask == tq::PolicyBits{} && structure.m_mandatoryMask == tq::PolicyBits{};
}

class LogInspectorConverter : public ConverterTest {
 protected:
  // Goes through the converter's static entry point with the fixture's store, so each read sees
  // whatever the previous Apply left there.
  LogInspector::Settings Get(const ProfileInfo& profile) {
    return LogInspectorSettingsConverter::GetSettings(converter_, store_, profile);
  }
  LogInspector::Settings Get() { return Get(profile_); }
  void Apply(const LogInspector::Settings& settings, const ProfileInfo& profile) {
    LogInspectorSettingsConverter::ApplySettings(converter_, settings, store_, profile);
  }
  void Apply(const LogInspector::Settings& settings) { Apply(settings, profile_); }

  LogInspectorSettingsConverter converter_{host_.services()};
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("log_inspector"), true, false};
};

// Every leaf with one flag pair and values that depend on `on`.
LogInspector::Settings Filled(bool on, FlagPair flags) {
  LogInspector::Settings in;
  in.enabled = {on, flags.mandatory, flags.locked};
  LogInspector::PredefinedRules& rules = in.predefinedRules;
  // The brute force switch takes the opposite of on, so it never matches the five plain rule
  // switches and a swapped mapping shows.
  rules.bruteForce.enable = {!on, flags.mandatory, flags.locked};
  rules.bruteForce.countFailure = {on ? 7u : 8u, flags.mandatory, flags.locked};
  rules.bruteForce.periodSecond = {on ? 60u : 61u, flags.mandatory, flags.locked};
  for (LogInspector::PredefinedRule* rule : {&rules.windowsEventLogAbuse, &rules.newServiceInstalled,
                                             &rules.explicitCredentialsDetected, &rules.possibleKerberosForged,
                                             &rules.changesPrivilegedAdmGroup})
    rule->enable = {on, flags.mandatory, flags.locked};
  LogInspector::NetworkLogonRule& logon = rules.networkLogonSession;
  logon.enable = {!on, flags.mandatory, flags.locked};
  // A start after the end is copied as it is.
  logon.startTime = {on ? 72000u : 5u, flags.mandatory, flags.locked};
  logon.endTime = {on ? 3600u : 4u, flags.mandatory, flags.locked};
  // A domain-qualified name and non-Latin text check that wide characters pass through unchanged.
  logon.trustedUsers = {Texts({u"DOMAIN\\admin", u"Пользователь"}), flags.mandatory, flags.locked};
  logon.loginsOfTrustedUsers = {Texts({u"svc"}), flags.mandatory, flags.locked};
  // An entry that is not an address and an empty entry are included; both must come back as they
  // are, with no validation.
  logon.trustedIps = {Texts({u"10.0.0.1", u"not an address", u""}), flags.mandatory, flags.locked};
  auto& custom = in.customRules.rules;
  custom.QXPOLV_Val.clear();
  // Repeated rule names, a repeated event id and an order that is not sorted are all meant to be
  // kept on the way through.
  custom.QXPOLV_Val.push_back(Rule(on, u"second", u"Security", u"", {4625, 4625, 1}));
  custom.QXPOLV_Val.push_back(Rule(true, u"first", u"System", u"Service Control Manager", {}));
  custom.QXPOLV_Val.push_back(Rule(false, u"second", u"Application", u"app", {7}));
  // The flag pair applies to the list as a whole rather than to each rule.
  SetFlags(custom, flags);
  return in;
}

TEST_F(LogInspectorConverter, EveryFieldTravelsWithEachFlagPair) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  // All flag pairs and both switch states run against the same product object, so each apply
  // overwrites the previous one.
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      const LogInspector::Settings in = Filled(on, flags);
      Apply(in);
      const auto& network = product.m_predefinedRules.m_networkLogonSession;
      EXPECT_EQ(network.m_startTime, on ? 72000u : 5u);
      // All three custom rules are stored, the two with the same name included.
      EXPECT_EQ(product.m_customRules.m_rules.count(), 3u);
      ExpectMemberFlags(network, network.m_trustedIps, flags);
      ExpectMemberFlags(product.m_predefinedRules.m_bruteForce, product.m_predefinedRules.m_bruteForce.m_periodSecond,
                        flags);
      ExpectMemberFlags(product.m_customRules, product.m_customRules.m_rules, flags);
      // The enabled switch's flags are checked on the profile record, not on the product object.
      ExpectMemberFlags(Record(profile_name), Record(profile_name).m_enabled, flags);

      // Read right after the write over the same record.
      const LogInspector::Settings out = Get();
      EXPECT_EQ(out.enabled.QXPOLV_Val, on);
      ExpectFlags(out.enabled, flags);
      const LogInspector::PredefinedRules& rules = out.predefinedRules;
      EXPECT_EQ(rules.bruteForce.enable.QXPOLV_Val, !on);
      EXPECT_EQ(rules.bruteForce.countFailure.QXPOLV_Val, on ? 7u : 8u);
      EXPECT_EQ(rules.bruteForce.periodSecond.QXPOLV_Val, on ? 60u : 61u);
      ExpectFlags(rules.bruteForce.enable, flags);
      ExpectFlags(rules.bruteForce.countFailure, flags);
      ExpectFlags(rules.bruteForce.periodSecond, flags);
      for (const LogInspector::PredefinedRule* rule :
           {&rules.windowsEventLogAbuse, &rules.newServiceInstalled, &rules.explicitCredentialsDetected,
            &rules.possibleKerberosForged, &rules.changesPrivilegedAdmGroup}) {
        EXPECT_EQ(rule->enable.QXPOLV_Val, on);
        ExpectFlags(rule->enable, flags);
      }
      const LogInspector::NetworkLogonRule& logon = rules.networkLogonSession;
      EXPECT_EQ(logon.enable.QXPOLV_Val, !on);
      EXPECT_EQ(logon.startTime.QXPOLV_Val, on ? 72000u : 5u);
      EXPECT_EQ(logon.endTime.QXPOLV_Val, on ? 3600u : 4u);
      EXPECT_EQ(Wides(logon.trustedUsers.QXPOLV_Val), (std::vector<std::u16string>{u"DOMAIN\\admin", u"Пользователь"}));
      EXPECT_EQ(Wides(logon.loginsOfTrustedUsers.QXPOLV_Val), std::vector<std::u16string>{u"svc"});
      EXPECT_EQ(Wides(logon.trustedIps.QXPOLV_Val), (std::vector<std::u16string>{u"10.0.0.1", u"not an address", u""}));
      ExpectFlags(logon.enable, flags);
      ExpectFlags(logon.startTime, flags);
      ExpectFlags(logon.endTime, flags);
      ExpectFlags(logon.trustedUsers, flags);
      ExpectFlags(logon.loginsOfTrustedUsers, flags);
      ExpectFlags(logon.trustedIps, flags);

      const auto& custom = out.customRules.rules;
      ExpectFlags(custom, flags);
      ASSERT_EQ(custom.QXPOLV_Val.size(), 3u) << "order and repeated names kept";
      EXPECT_EQ(custom.QXPOLV_Val[0].enable, on);
      EXPECT_EQ(Narrow(custom.QXPOLV_Val[0].ruleName), "second");
      EXPECT_EQ(Narrow(custom.QXPOLV_Val[0].logName), "Security");
      EXPECT_TRUE(custom.QXPOLV_Val[0].source.empty());
      EXPECT_EQ(std::vector<uint32_t>(custom.QXPOLV_Val[0].eventIds.begin(), custom.QXPOLV_Val[0].eventIds.end()),
                (std::vector<uint32_t>{4625, 4625, 1}));
      EXPECT_EQ(Narrow(custom.QXPOLV_Val[1].ruleName), "first");
      EXPECT_EQ(Narrow(custom.QXPOLV_Val[1].source), "Service Control Manager");
      EXPECT_TRUE(custom.QXPOLV_Val[1].eventIds.empty());
      EXPECT_FALSE(custom.QXPOLV_Val[2].enable);
      EXPECT_EQ(Narrow(custom.QXPOLV_Val[2].logName), "Application");
    }
  }
}

// Each row writes one value and reads back a different one, so a field that lands in the wrong
// member fails that row alone.
TEST_F(LogInspectorConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  cTmProfileSettings& record = Record(profile_name);
  auto& predefined = product.m_predefinedRules;
  auto& brute = predefined.m_bruteForce;
  auto& logon = predefined.m_networkLogonSession;
  auto& custom = product.m_customRules;
  using Texts16 = std::vector<std::u16string>;
  const auto texts = [](Texts16 list) {
    return [list](auto& field) {
      field.clear();
      for (const std::u16string& text : list) field.push_back(qor::string16_t(text.c_str()));
    };
  };
  const auto expectTexts = [](Texts16 expected) {
    return [expected](const auto& field) { EXPECT_EQ(Wides(field), expected); };
  };
  const auto productTexts = [](Texts16 list) {
    // Product text lists are filled through the table's helper, because they are product vectors
    // rather than the converter's vector type.
    return [list](cVector<cStringObj>& field) { distinct_field_table::Assign(field, list); };
  };
  const auto expectProductTexts = [](Texts16 expected) {
    return [expected](const cVector<cStringObj>& field) { EXPECT_EQ(distinct_field_table::Plain(field), expected); };
  };
  DistinctFieldTable<LogInspector::Settings> table;
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
          false, 0u)
      .Add(
          "bruteForce.enable", [](auto& s) -> auto& { return s.predefinedRules.bruteForce.enable; },
          [&] { return FieldOf(brute, brute.m_enable); }, false, uint8_t{0})
      .Add(
          "bruteForce.countFailure", [](auto& s) -> auto& { return s.predefinedRules.bruteForce.countFailure; },
          [&] { return FieldOf(brute, brute.m_countFailure); }, 7u, 7u)
      .Add(
          "bruteForce.periodSecond", [](auto& s) -> auto& { return s.predefinedRules.bruteForce.periodSecond; },
          [&] { return FieldOf(brute, brute.m_periodSecond); }, 61u, 61u)
      .Add(
          "windowsEventLogAbuse", [](auto& s) -> auto& { return s.predefinedRules.windowsEventLogAbuse.enable; },
          [&] { return FieldOf(predefined.m_windowsEventLogAbuse, predefined.m_windowsEventLogAbuse.m_enable); }, false,
          uint8_t{0})
      .Add(
          "newServiceInstalled", [](auto& s) -> auto& { return s.predefinedRules.newServiceInstalled.enable; },
          [&] { return FieldOf(predefined.m_newServiceInstalled, predefined.m_newServiceInstalled.m_enable); }, false,
          uint8_t{0})
      .Add(
          "explicitCredentialsDetected",
          [](auto& s) -> auto& { return s.predefinedRules.explicitCredentialsDetected.enable; },
          [&] {
            return FieldOf(predefined.m_explicitCredentialsDetected, predefined.m_explicitCredentialsDetected.m_enable);
          },
          false, uint8_t{0})
      .Add(
          "possibleKerberosForged", [](auto& s) -> auto& { return s.predefinedRules.possibleKerberosForged.enable; },
          [&] { return FieldOf(predefined.m_possibleKerberosForged, predefined.m_possibleKerberosForged.m_enable); },
          false, uint8_t{0})
      .Add(
          "changesPrivilegedAdmGroup",
          [](auto& s) -> auto& { return s.predefinedRules.changesPrivilegedAdmGroup.enable; },
          [&] {
            return FieldOf(predefined.m_changesPrivilegedAdmGroup, predefined.m_changesPrivilegedAdmGroup.m_enable);
          },
          false, uint8_t{0})
      .Add(
          "networkLogonSession.enable", [](auto& s) -> auto& { return s.predefinedRules.networkLogonSession.enable; },
          [&] { return FieldOf(logon, logon.m_enable); }, false, uint8_t{0})
      .Add(
          "startTime", [](auto& s) -> auto& { return s.predefinedRules.networkLogonSession.startTime; },
          [&] { return FieldOf(logon, logon.m_startTime); }, 72000u, 72000u)
      .Add(
          "endTime", [](auto& s) -> auto& { return s.predefinedRules.networkLogonSession.endTime; },
          [&] { return FieldOf(logon, logon.m_endTime); }, 3600u, 3600u)
      .AddWith(
          "trustedUsers", [](auto& s) -> auto& { return s.predefinedRules.networkLogonSession.trustedUsers; },
          [&] { return FieldOf(logon, logon.m_trustedUsers); }, texts({u"DOMAIN\\admin", u"Пользователь"}),
          expectProductTexts({u"DOMAIN\\admin", u"Пользователь"}), productTexts({u"DOMAIN\\reader"}),
          expectTexts({u"DOMAIN\\reader"}))
      .AddWith(
          "loginsOfTrustedUsers",
          [](auto& s) -> auto& { return s.predefinedRules.networkLogonSession.loginsOfTrustedUsers; },
          [&] { return FieldOf(logon, logon.m_loginsOfTrustedUsers); }, texts({u"svc"}), expectProductTexts({u"svc"}),
          productTexts({u"backup", u"sql"}), expectTexts({u"backup", u"sql"}))
      .AddWith(
          "trustedIps", [](auto& s) -> auto& { return s.predefinedRules.networkLogonSession.trustedIps; },
          [&] { return FieldOf(logon, logon.m_trustedIps); }, texts({u"10.0.0.1", u""}),
          expectProductTexts({u"10.0.0.1", u""}), productTexts({u"192.168.0.9"}), expectTexts({u"192.168.0.9"}))
      .AddWith(
          "customRules", [](auto& s) -> auto& { return s.customRules.rules; },
          [&] { return FieldOf(custom, custom.m_rules); },
          [](auto& rules) {
            rules.clear();
            rules.push_back(Rule(true, u"written", u"Security", u"src", {4625, 1}));
          },
          [](const auto& rules) {
            ASSERT_EQ(rules.count(), 1u);
            EXPECT_EQ(rules[0].m_enable, 1u);
            EXPECT_EQ(Wide(rules[0].m_ruleName), u"written");
            EXPECT_EQ(Wide(rules[0].m_logName), u"Security");
            EXPECT_EQ(Wide(rules[0].m_source), u"src");
            ASSERT_EQ(rules[0].m_eventIds.count(), 2u);
            EXPECT_EQ(rules[0].m_eventIds[0], 4625u);
            EXPECT_EQ(rules[0].m_eventIds[1], 1u);
          },
          [](auto& rules) {
            // A resize result of 0 means the product vector grew; the element is only filled in
            // after that.
            ASSERT_EQ(rules.resize(1), 0);
            rules[0].m_enable = 1;
            rules[0].m_ruleName = u"read";
            rules[0].m_logName = u"Application";
            rules[0].m_source = u"app";
            ASSERT_EQ(rules[0].m_eventIds.resize(1), 0);
            rules[0].m_eventIds[0] = 7;
          },
          [](const auto& rules) {
            ASSERT_EQ(rules.size(), 1u);
            EXPECT_TRUE(rules[0].enable);
            EXPECT_EQ(Wide(rules[0].ruleName), u"read");
            EXPECT_EQ(Wide(rules[0].logName), u"Application");
            EXPECT_EQ(Wide(rules[0].source), u"app");
            EXPECT_EQ(std::vector<uint32_t>(rules[0].eventIds.begin(), rules[0].eventIds.end()),
                      std::vector<uint32_t>{7});
          });
  // Every row goes through the fixture's own Apply and Get against profile_.
  table.Check([&](const LogInspector::Settings& s) { Apply(s); }, [&] { return Get(); });
}

TEST_F(LogInspectorConverter, AnEmptyProductListReadsEmptyNotAsTheDefaults) {
  // The converter's default structure carries three custom rules, which makes an empty read
  // distinguishable from a fallback to the defaults.
  EXPECT_EQ(LogInspector::Settings().customRules.rules.QXPOLV_Val.size(), 3u);
  AddSettings<ProductSettings>(profile_name);
  const LogInspector::Settings out = Get();
  // A freshly added product object has no custom rules, and they read back as an empty list with
  // no flags.
  EXPECT_TRUE(out.customRules.rules.QXPOLV_Val.empty());
  ExpectFlags(out.customRules.rules, {false, false});
  // A new product structure reads as the product's own defaults.
  EXPECT_TRUE(out.predefinedRules.bruteForce.enable.QXPOLV_Val);
  // These numbers come from the product object's defaults: 10 failures and 300 seconds.
  EXPECT_EQ(out.predefinedRules.bruteForce.countFailure.QXPOLV_Val, 10u);
  EXPECT_EQ(out.predefinedRules.bruteForce.periodSecond.QXPOLV_Val, 300u);
  EXPECT_TRUE(out.predefinedRules.networkLogonSession.enable.QXPOLV_Val);
}

TEST_F(LogInspectorConverter, WritingReplacesTheMasksOfBothContainers) {
  ProductSettings& product = AddSettings<ProductSettings>(profile_name);
  // The first apply sets both flags everywhere, so the second apply has masks to clear.
  Apply(Filled(true, {true, true}));
  // Bits left from before in the containers' own masks and in a rule that the write clears.
  product.m_predefinedRules.m_mandatoryMask.words[0] = 0xFFFFFFFF;
  product.m_customRules.m_lockedMask.words[1] = 0xFFFFFFFF;
  product.m_word40 = 77;

  LogInspector::Settings in = Filled(false, {false, false});
  // An empty list marked only mandatory checks that the list's flags are still written when it has
  // no rules.
  in.customRules.rules.QXPOLV_Val.clear();
  SetFlags(in.customRules.rules, {true, false});
  Apply(in);
  EXPECT_TRUE(MasksClear(product.m_predefinedRules)) << "the container's own masks are never set";
  EXPECT_TRUE(MasksClear(product.m_predefinedRules.m_bruteForce));
  EXPECT_TRUE(MasksClear(product.m_predefinedRules.m_networkLogonSession));
  EXPECT_EQ(product.m_customRules.m_rules.count(), 0u);
  ExpectMemberFlags(product.m_customRules, product.m_customRules.m_rules, {true, false});
  // The expected masks come from a fresh structure in which only the rules member is flagged
  // mandatory, so any other bit left in the container fails the comparison.
  cStruct09197089 expected;
  tq_qor::StructContext<cStruct09197089> structure(expected);
  structure.Field(expected.m_rules).SetPolicyFlags(true, false);
  EXPECT_EQ(product.m_customRules.m_mandatoryMask, expected.m_mandatoryMask) << "only the list's bit";
  EXPECT_EQ(product.m_customRules.m_lockedMask, expected.m_lockedMask);
  EXPECT_TRUE(MasksClear(product)) << "the settings' own bits are left alone";
  EXPECT_EQ(product.m_word40, 77u) << "members besides the containers are left alone";
}

TEST_F(LogInspectorConverter, AHeapRefusalLeavesEachContainerWholeAndTheCustomRulesAsTheyWere) {
  // Each allocation failure run starts from a new product object filled with on values and both
  // flags.
  const auto fresh = [&] {
    AddSettings<ProductSettings>(profile_name);
    Apply(Filled(true, {true, true}));
  };
  const LogInspector::Settings in = Filled(false, {false, false});
  const auto checkAfterFailure = [&] {
    // The predefined rules are written before the custom rules, each container as a whole.
    const LogInspector::Settings now = Get();
    const LogInspector::NetworkLogonRule& logon = now.predefinedRules.networkLogonSession;
    // Whether the predefined container was written is read from countFailure, which is 8 in the
    // new input and 7 in the old one.
    const bool predefinedWritten = now.predefinedRules.bruteForce.countFailure.QXPOLV_Val == 8;
    EXPECT_EQ(now.predefinedRules.bruteForce.countFailure.QXPOLV_Val, predefinedWritten ? 8u : 7u);
    ExpectFlags(logon.trustedIps, predefinedWritten ? FlagPair{false, false} : FlagPair{true, true});
    EXPECT_EQ(logon.startTime.QXPOLV_Val, predefinedWritten ? 5u : 72000u);
    // Trusted users are the same in the old and new input, so they must match either way.
    EXPECT_EQ(Wides(logon.trustedUsers.QXPOLV_Val),
              (std::vector<std::u16string>{u"DOMAIN\\admin", u"Пользователь"}));
    // After a failure the custom rules must still be the old three, with the first rule enabled
    // and both flags set.
    ASSERT_EQ(now.customRules.rules.QXPOLV_Val.size(), 3u);
    EXPECT_TRUE(now.customRules.rules.QXPOLV_Val[0].enable);
    ExpectFlags(now.customRules.rules, {true, true});
  };
  const auto checkApplied = [&] {
    // Reads the product object straight from the record, because fresh replaced it on every run.
    const ProductSettings& product = *static_cast<const ProductSettings*>(Record(profile_name).m_settingsObject.get());
    // A successful apply must carry the new count of 8 and the first custom rule switched off.
    EXPECT_EQ(product.m_predefinedRules.m_bruteForce.m_countFailure, 8u);
    EXPECT_FALSE(product.m_customRules.m_rules[0].m_enable);
  };
  ForEachAllocationFailure(host_.allocator.get(), fresh, [&] { Apply(in); }, checkAfterFailure, checkApplied);
}

TEST_F(LogInspectorConverter, TheGivenProfileIsTheOneConverted) {
  ProductSettings& own = AddSettings<ProductSettings>(profile_name);
  ProductSettings& task = AddSettings<ProductSettings>("LogInspectorTask");
  // A second profile with its own product object shows that the profile passed in picks the
  // record.
  const ProfileInfo taskProfile(qor::string8_t("LogInspectorTask"), qor::string8_t("log_inspector"), true, false);
  Apply(Filled(true, {false, false}), taskProfile);
  // Only the task's record is written.
  EXPECT_EQ(store_.written, std::vector<std::string>{"LogInspectorTask"});
  EXPECT_EQ(task.m_customRules.m_rules.count(), 3u);
  // The fixture's own product object keeps its empty default list.
  EXPECT_EQ(own.m_customRules.m_rules.count(), 0u);
  EXPECT_EQ(Get(taskProfile).predefinedRules.bruteForce.countFailure.QXPOLV_Val, 7u);
  // The own profile still reads the product default of 10.
  EXPECT_EQ(Get().predefinedRules.bruteForce.countFailure.QXPOLV_Val, 10u);
}

TEST_F(LogInspectorConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  // Creates the record without any settings object.
  Record(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 156);
  ExpectCheckFailure([&] { Apply(LogInspector::Settings()); }, source_file.c_str(), 184);
  // A settings object of another product type must be refused at the same checks as a missing one.
  AddSettings<product::sigma::Settings>(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 156);
  ExpectCheckFailure([&] { Apply(LogInspector::Settings()); }, source_file.c_str(), 184);
  // The refused applies left the record's enabled switch at 0.
  EXPECT_EQ(Record(profile_name).m_enabled, 0u) << "nothing written before the check";
}

}  // namespace
