/*
 * Tests the behaviour-detection settings converter against a fake store that holds a profile
 * record and, under the same name, the component's product settings. Each test adds the product
 * settings it needs before it calls Get or Apply. Fields builds a table that pairs each schema
 * field with the product member it maps to, giving the value applied and the value expected in the
 * member. The table is used for per-field write and read checks. Other tests cover flag pairs
 * carried both ways, the action and scope mappings and their refusals, emptied lists, routing
 * between the own and the task profile, and refusal of missing or mistyped settings.
 */
#include "converters/behaviour_detection_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "one_string_record_rows.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::BehaviourDetectionSettingsConverter;
namespace BehaviourDetection = dremo_settings_compatibility::orvo::BehaviourDetection;

// The key for both the profile record and the product settings, and the name passed to Apply
// through profile_.
constexpr char profile_name[] = "BehaviorDetection";
// The converter's source as named by ConvertersFile; the refusal test matches its check failures
// against it.
const std::string source_file = ConvertersFile("behaviour_detection_settings_converter");

// Only enabled and path are set; any other member of the rule keeps its default.
BehaviourDetection::FolderRule Folder(bool enabled, const char16_t* path) {
  BehaviourDetection::FolderRule rule;
  rule.enabled = enabled;
  rule.path = path;
  return rule;
}

class BehaviourDetectionConverter : public ConverterTest {
 protected:
  // Reading takes the whole ProfileInfo, while applying takes only its name; both go to the same
  // store_.
  BehaviourDetection::Settings Get() {
    return BehaviourDetectionSettingsConverter::GetSettings(converter_, store_, profile_);
  }
  void Apply(const BehaviourDetection::Settings& s) {
    BehaviourDetectionSettingsConverter::ApplySettings(converter_, s, store_, profile_.name);
  }

  // Every field with a value and flags of its own; the bits of the switch are the profile
  // record's.
  DistinctFieldTable<BehaviourDetection::Settings> Fields(cBehaviorDetectionSettings& product) {
    using S = BehaviourDetection::Settings;
    // The top-level switch lives on the profile record, so the table's getter points at
    // record.m_enabled, not at the product settings.
    cTmProfileSettings& record = Record(profile_name);
    DistinctFieldTable<S> table;
    table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
              false, 0u);
    table.Add(
        "localProtection", [](auto& s) -> auto& { return s.localProtection; },
        [&] { return FieldOf(product, product.m_localProtection); }, false, 0u);
    // The action is stored under a different number from the schema's: 1 is applied and 8 is
    // expected in m_action, the same pair the mapping test reads back from 8.
    table.Add("action", [](auto& s) -> auto& { return s.action; }, [&] { return FieldOf(product, product.m_action); },
              1u, 8u);
    table.Add(
        "sfAntiCryptor.enabled", [](auto& s) -> auto& { return s.sfAntiCryptor.enabled; },
        [&] { return FieldOf(product, product.m_antiCryptorOn); }, true, 1u);
    // The anti-cryptor action has its own mapping: 2 is stored as 4, unlike the main action.
    table.Add(
        "sfAntiCryptor.action", [](auto& s) -> auto& { return s.sfAntiCryptor.action; },
        [&] { return FieldOf(product, product.m_antiCryptorAction); }, 2u, 4u);
    table.Add(
        "sfAntiCryptor.blockSessionTimeout", [](auto& s) -> auto& { return s.sfAntiCryptor.blockSessionTimeout; },
        [&] { return FieldOf(product, product.m_blockSessionTimeout); }, 1234u, 1234u);
    // A plain string list: the values go through unchanged, and only the list as a whole carries
    // flags.
    table.Add(
        "sfAntiCryptor.exclusionsList", [](auto& s) -> auto& { return s.sfAntiCryptor.exclusionsList; },
        [&] { return FieldOf(product, product.m_antiCryptorExclusions); },
        std::vector<std::u16string>{u"first", u"second"}, std::vector<std::u16string>{u"first", u"second"});
    table.Add(
        "sfAntiCryptor.protectionScope", [](auto& s) -> auto& { return s.sfAntiCryptor.protectionScope; },
        [&] { return FieldOf(product, product.m_protectionScope); }, 1u, 1u);
    // Each row is a switch and a path; the member pointer names the FolderRule string the row's
    // text goes to. The two lists differ in length and switches, so a list read from the other
    // member fails on its count.
    AddOneStringRecords(
        table, "sfAntiCryptor.specificFoldersList", [](auto& s) -> auto& { return s.sfAntiCryptor.specificFoldersList; },
        [&] { return FieldOf(product, product.m_specificFolders); }, {{true, u"C:\\a"}, {false, u"C:\\b"}},
        &BehaviourDetection::FolderRule::path);
    AddOneStringRecords(
        table, "sfAntiCryptor.excludeFoldersList", [](auto& s) -> auto& { return s.sfAntiCryptor.excludeFoldersList; },
        [&] { return FieldOf(product, product.m_excludeFolders); }, {{false, u"D:\\x"}, {true, u"D:\\y"}, {true, u"E:"}},
        &BehaviourDetection::FolderRule::path);
    return table;
  }

  // Built from the host's services, like the binding's Make in the routing test.
  BehaviourDetectionSettingsConverter converter_{host_.services()};
  // The profile used by Get and Apply; its name must match the key the product settings are added
  // under.
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("behavior_detection"), true, false};
};

TEST_F(BehaviourDetectionConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  cBehaviorDetectionSettings& product = AddSettings<cBehaviorDetectionSettings>(profile_name);
  // The switches the table turns off start on, so that a dropped write shows.
  Record(profile_name).m_enabled = 1;
  product.m_localProtection = 1;
  const auto table = Fields(product);
  BehaviourDetection::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

TEST_F(BehaviourDetectionConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  // FillProduct writes each stored value and its own flag bits into the members; ExpectRead then
  // checks that each schema field got the value and flags of its own member.
  const auto table = Fields(AddSettings<cBehaviorDetectionSettings>(profile_name));
  table.FillProduct();
  table.ExpectRead(Get());
}

TEST_F(BehaviourDetectionConverter, EveryFieldTravelsWithEachFlagPair) {
  cBehaviorDetectionSettings& product = AddSettings<cBehaviorDetectionSettings>(profile_name);
  // Every flag pair is tried with both values of on, so each field carries each combination of
  // value and bits.
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      BehaviourDetection::Settings in;
      in.enabled = {on, flags.mandatory, flags.locked};
      in.localProtection = {!on, flags.mandatory, flags.locked};
      // With on the action 1 is stored as 8; with off 0 is stored as 32.
      in.action = {on ? 1u : 0u, flags.mandatory, flags.locked};
      auto& ac = in.sfAntiCryptor;
      ac.enabled = {on, flags.mandatory, flags.locked};
      // The anti-cryptor action maps 2 to 4 and 3 to 1.
      ac.action = {on ? 2u : 3u, flags.mandatory, flags.locked};
      // The all-ones timeout shows any value cut below 32 bits.
      ac.blockSessionTimeout = {on ? 0xFFFFFFFFu : 17u, flags.mandatory, flags.locked};
      ac.exclusionsList.QXPOLV_Val = {u"first", u"second"};
      SetFlags(ac.exclusionsList, flags);
      ac.protectionScope = {on ? 1u : 0u, flags.mandatory, flags.locked};
      ac.specificFoldersList.QXPOLV_Val = {Folder(true, u"C:\\a"), Folder(false, u"C:\\b")};
      SetFlags(ac.specificFoldersList, flags);
      // One entry here against two in the specific list, so that reading either list into the
      // other fails on size.
      ac.excludeFoldersList.QXPOLV_Val = {Folder(false, u"D:\\x")};
      SetFlags(ac.excludeFoldersList, flags);
      Apply(in);

      EXPECT_EQ(Record(profile_name).m_enabled, on ? 1u : 0u);
      EXPECT_EQ(product.m_localProtection, on ? 0u : 1u);
      EXPECT_EQ(product.m_action, on ? 8u : 32u);
      EXPECT_EQ(product.m_antiCryptorAction, on ? 4u : 1u);
      EXPECT_EQ(product.m_protectionScope, on ? 1u : 0u);
      // The switch's bits are checked on the profile record, where its value is written.
      ExpectMemberFlags(Record(profile_name), Record(profile_name).m_enabled, flags);
      // The three lists are checked by bits only: TestPolicyBit looks up each member's bit in the
      // mandatory and locked masks by the member's address.
      for (const void* member : {static_cast<const void*>(&product.m_antiCryptorExclusions),
                                 static_cast<const void*>(&product.m_specificFolders),
                                 static_cast<const void*>(&product.m_excludeFolders)}) {
        EXPECT_EQ(product.TestPolicyBit(product.m_mandatoryMask, member), flags.mandatory);
        EXPECT_EQ(product.TestPolicyBit(product.m_lockedMask, member), flags.locked);
      }

      // The same store is read back, so each value must survive the mapping in both directions
      // with its flags.
      const BehaviourDetection::Settings out = Get();
      EXPECT_EQ(out.enabled.QXPOLV_Val, on);
      EXPECT_EQ(out.localProtection.QXPOLV_Val, !on);
      EXPECT_EQ(static_cast<uint32_t>(out.action.QXPOLV_Val), on ? 1u : 0u);
      const auto& back = out.sfAntiCryptor;
      EXPECT_EQ(back.enabled.QXPOLV_Val, on);
      EXPECT_EQ(static_cast<uint32_t>(back.action.QXPOLV_Val), on ? 2u : 3u);
      EXPECT_EQ(back.blockSessionTimeout.QXPOLV_Val, on ? 0xFFFFFFFFu : 17u);
      ASSERT_EQ(back.exclusionsList.QXPOLV_Val.size(), 2u);
      EXPECT_EQ(Narrow(back.exclusionsList.QXPOLV_Val[0]), "first");
      EXPECT_EQ(Narrow(back.exclusionsList.QXPOLV_Val[1]), "second");
      EXPECT_EQ(static_cast<uint32_t>(back.protectionScope.QXPOLV_Val), on ? 1u : 0u);
      ASSERT_EQ(back.specificFoldersList.QXPOLV_Val.size(), 2u);
      EXPECT_TRUE(back.specificFoldersList.QXPOLV_Val[0].enabled);
      EXPECT_EQ(Narrow(back.specificFoldersList.QXPOLV_Val[0].path), "C:\\a");
      EXPECT_FALSE(back.specificFoldersList.QXPOLV_Val[1].enabled);
      EXPECT_EQ(Narrow(back.specificFoldersList.QXPOLV_Val[1].path), "C:\\b");
      ASSERT_EQ(back.excludeFoldersList.QXPOLV_Val.size(), 1u);
      EXPECT_FALSE(back.excludeFoldersList.QXPOLV_Val[0].enabled);
      EXPECT_EQ(Narrow(back.excludeFoldersList.QXPOLV_Val[0].path), "D:\\x");

      ExpectFlags(out.enabled, flags);
      ExpectFlags(out.localProtection, flags);
      ExpectFlags(out.action, flags);
      ExpectFlags(back.enabled, flags);
      ExpectFlags(back.action, flags);
      ExpectFlags(back.blockSessionTimeout, flags);
      ExpectFlags(back.exclusionsList, flags);
      ExpectFlags(back.protectionScope, flags);
      ExpectFlags(back.specificFoldersList, flags);
      ExpectFlags(back.excludeFoldersList, flags);
    }
  }
  // After all the round trips, no block taken from the host's allocator is still live.
  EXPECT_EQ(host_.allocator->live_blocks(), 0);
}

TEST_F(BehaviourDetectionConverter, ActionsAndScopesFollowTheirTablesBothWays) {
  cBehaviorDetectionSettings& product = AddSettings<cBehaviorDetectionSettings>(profile_name);
  // A mapped anti-cryptor action keeps each Get from failing on that member while m_action varies.
  product.m_antiCryptorAction = 1;
  // The read table for m_action: 32 reads as 0, 1 as 3 and 8 as 1.
  for (const auto& [stored, read] : {std::pair{32u, 0u}, std::pair{1u, 3u}, std::pair{8u, 1u}}) {
    product.m_action = stored;
    EXPECT_EQ(static_cast<uint32_t>(Get().action.QXPOLV_Val), read);
  }
  const std::string action_type = "enum dremo_settings_compatibility::orvo::BehaviourDetection::Action";
  // A stored 2 has no entry in the read table, so Get fails in the enum conversion and the message
  // names the source and target types.
  product.m_action = 2;
  ExpectCheckFailure([&] { Get(); }, "enum_conversion", 62,
                     ("Unsupported value \"2\" for conversion[unsigned int -> " + action_type + "]").c_str());
  product.m_action = 1;
  // Both members convert to the same Action enum but through different tables: 8 is valid for
  // m_action yet refused for the anti-cryptor action.
  product.m_antiCryptorAction = 8;
  ExpectCheckFailure([&] { Get(); }, "enum_conversion", 62,
                     ("Unsupported value \"8\" for conversion[unsigned int -> " + action_type + "]").c_str());
  product.m_antiCryptorAction = 4;
  // Only 0 and 1 are mapped for the protection scope, so 2 is refused.
  product.m_protectionScope = 2;
  ExpectCheckFailure([&] { Get(); }, "enum_conversion", 62,
                     "Unsupported value \"2\" for conversion[unsigned int -> "
                     "enum dremo_settings_compatibility::orvo::BehaviourDetection::ProtectionScopeMode]");

  BehaviourDetection::Settings in;
  // Applying has its own table: schema action 2 has no stored number.
  in.action.QXPOLV_Val = 2;
  ExpectCheckFailure([&] { Apply(in); }, "enum_conversion", 62,
                     ("Unsupported value \"2\" for conversion[" + action_type + " -> unsigned int]").c_str());
  in.action.QXPOLV_Val = 3;
  // Schema 0 is valid for the main action, stored as 32, but has no entry in the anti-cryptor
  // table.
  in.sfAntiCryptor.action.QXPOLV_Val = 0;
  ExpectCheckFailure([&] { Apply(in); }, "enum_conversion", 62,
                     ("Unsupported value \"0\" for conversion[" + action_type + " -> unsigned int]").c_str());
}

// Non-empty lists are applied first, so the second Apply must clear them rather than find them
// already empty.
TEST_F(BehaviourDetectionConverter, EmptyListsEmptyTheProductAndSetTheListFlags) {
  cBehaviorDetectionSettings& product = AddSettings<cBehaviorDetectionSettings>(profile_name);
  BehaviourDetection::Settings in;
  in.sfAntiCryptor.exclusionsList.QXPOLV_Val = {u"x"};
  in.sfAntiCryptor.specificFoldersList.QXPOLV_Val = {Folder(true, u"a"), Folder(true, u"b")};
  in.sfAntiCryptor.excludeFoldersList.QXPOLV_Val = {Folder(true, u"c")};
  Apply(in);
  ASSERT_EQ(product.m_specificFolders.count(), 2u);

  // A default-constructed settings object has empty lists; only their flags are set, each list
  // with its own pair.
  BehaviourDetection::Settings empty;
  for (auto* list : {&empty.sfAntiCryptor.specificFoldersList, &empty.sfAntiCryptor.excludeFoldersList})
    SetFlags(*list, {true, true});
  SetFlags(empty.sfAntiCryptor.exclusionsList, {true, false});
  Apply(empty);
  EXPECT_EQ(product.m_antiCryptorExclusions.count(), 0u);
  EXPECT_EQ(product.m_specificFolders.count(), 0u);
  EXPECT_EQ(product.m_excludeFolders.count(), 0u);
  ExpectMemberFlags(product, product.m_antiCryptorExclusions, {true, false});
  ExpectMemberFlags(product, product.m_specificFolders, {true, true});
  ExpectMemberFlags(product, product.m_excludeFolders, {true, true});
  // The neighbouring members keep their bits.
  ExpectMemberFlags(product, product.m_protectionScope, {false, false});
}

// Both actions are set to mapped values so that Get reaches the folder list.
TEST_F(BehaviourDetectionConverter, AFolderWithoutTextReadsAnEmptyPath) {
  cBehaviorDetectionSettings& product = AddSettings<cBehaviorDetectionSettings>(profile_name);
  product.m_action = 1;
  product.m_antiCryptorAction = 1;
  // append returns null on failure, so the assertion stops the test before the pointer is used.
  cBehaviorDetectionFolder* folder = product.m_excludeFolders.append();
  ASSERT_NE(folder, nullptr);
  // Any nonzero switch reads as true.
  folder->m_enabled = 5;
  const BehaviourDetection::Settings out = Get();
  ASSERT_EQ(out.sfAntiCryptor.excludeFoldersList.QXPOLV_Val.size(), 1u);
  EXPECT_TRUE(out.sfAntiCryptor.excludeFoldersList.QXPOLV_Val[0].enabled);
  EXPECT_TRUE(out.sfAntiCryptor.excludeFoldersList.QXPOLV_Val[0].path.empty());
}

TEST_F(BehaviourDetectionConverter, TheBindingUsesItsOwnProfileAndTheTaskRoutesTheTasks) {
  using Binding = dremo_settings_compatibility::ConverterFor<0xf7c41cb3>;
  // The two profiles store different actions, 32 and 8, so the read values 0 and 1 show which
  // profile each call used.
  cBehaviorDetectionSettings& own = AddSettings<cBehaviorDetectionSettings>(profile_name);
  own.m_antiCryptorAction = 1;
  own.m_action = 32;
  cBehaviorDetectionSettings& task = AddSettings<cBehaviorDetectionSettings>("BehaviorDetection_task");
  task.m_antiCryptorAction = 1;
  task.m_action = 8;
  const ProfileInfo task_profile(qor::string8_t("BehaviorDetection_task"), qor::string8_t("behavior_detection"), true,
                                 false);

  auto converter = Binding::Make(host_.services());
  EXPECT_EQ(static_cast<uint32_t>(Binding::Read(converter, store_).action.QXPOLV_Val), 0u);
  EXPECT_EQ(static_cast<uint32_t>(Binding::ReadTask(converter, store_, task_profile).action.QXPOLV_Val), 1u);

  BehaviourDetection::Settings in;
  in.localProtection.QXPOLV_Val = false;
  // The task's member starts unset, so 0 after ApplyTask shows the write reached the task's
  // settings.
  Binding::ApplyTask(converter, in, store_, task_profile.name);
  EXPECT_EQ(task.m_localProtection, 0u);
  Binding::Apply(converter, in, store_);
  // store_.written lists the names written, in order: the task apply went to the task profile and
  // the plain apply to the own profile.
  EXPECT_EQ(store_.written, (std::vector<std::string>{"BehaviorDetection_task", profile_name}));
}

TEST_F(BehaviourDetectionConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  // The record exists, so each refusal comes from the missing component settings, not from a
  // missing profile.
  Record(profile_name);  // a profile without component settings
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 52);
  ExpectCheckFailure([&] { Apply(BehaviourDetection::Settings()); }, source_file.c_str(), 89);
  // Settings of another component under the same name are refused at the same checks as missing
  // ones.
  AddSettings<cExploitPreventionSettings>(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 52);
  ExpectCheckFailure([&] { Apply(BehaviourDetection::Settings()); }, source_file.c_str(), 89);
  EXPECT_EQ(Record(profile_name).m_enabled, 0u) << "nothing written before the check";
}

}  // namespace
