/*
 * Checks the trusted zone converter, which maps one ExclusionsSettings::Settings onto three
 * profiles. TrustedZoneTask holds the threat bits, the exclusion and trusted application lists,
 * their group lists and switches; ApplicationManager holds the certificate storage; Product holds
 * the EDR exclusion rules. Helpers build records of both sides, and Described and GroupNames turn
 * lists into strings so the two sides compare directly. The tests cover reading with no profile,
 * threat types as bits of two words, local lists forced off by their switch, the split of one
 * group list into several and the merge back, flags of embedded records, settings of another
 * class, and the settings manager dispatch over all three profiles.
 */
#include "converters/trusted_zone_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converter_test_support.h"
#include "converters/exclusion_conversion.h"
#include "distinct_field_table.h"
#include "profile_converter_fixture.h"
#include "settings_round_trip.h"

namespace {

using dremo_settings_compatibility::PolicyValue;
using dremo_settings_compatibility::orvo::TrustedZoneSettingsConverter;
namespace Exclusions = dremo_settings_compatibility::orvo::ExclusionsSettings;

constexpr char zone_profile[] = "TrustedZoneTask";
constexpr char manager_profile[] = "ApplicationManager";
constexpr char product_profile[] = "Product";

// Builds a compatibility-side scan exclusion with enabled on by default. Its tag is matched
// against group ids when the groups are written.
Exclusions::ScanExclusionSettings Exclusion(const char16_t* path, const char16_t* tag, bool enabled = true) {
  Exclusions::ScanExclusionSettings exclusion;
  exclusion.enabled = enabled;
  exclusion.objectMask.objectPath = path;
  exclusion.userTag = tag;
  return exclusion;
}

Exclusions::TrustedApplicationSettings Application(const char16_t* path, const char16_t* tag, bool enabled = true) {
  Exclusions::TrustedApplicationSettings application;
  application.enabled = enabled;
  application.filePath = path;
  application.userTag = tag;
  return application;
}

// The id is what the records' user tags refer to. The name is only what GroupNames reports.
Exclusions::ExclusionGroup Group(const char16_t* name, const char16_t* id) {
  Exclusions::ExclusionGroup group;
  group.name = name;
  group.id = id;
  return group;
}

// ASSERT_NE in a void helper only returns from the helper, so the test goes on after a failed
// append.
void AddGroup(cVector<cExclusionGroup>& groups, const char16_t* name, const char16_t* id) {
  cExclusionGroup* group = groups.append();
  ASSERT_NE(group, nullptr);
  group->m_name = name;
  group->m_id = id;
}

std::vector<std::string> GroupNames(const qor::types::vector_t<Exclusions::ExclusionGroup>& groups) {
  std::vector<std::string> names;
  for (const auto& group : groups) names.push_back(Narrow(group.name));
  return names;
}
std::vector<std::string> GroupNames(const cVector<cExclusionGroup>& groups) {
  std::vector<std::string> names;
  for (const auto& group : groups) names.push_back(Narrow(group.m_name));
  return names;
}

class TrustedZoneConverter : public ConverterTest {
 protected:
  Exclusions::Settings Get() { return TrustedZoneSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const Exclusions::Settings& s) { TrustedZoneSettingsConverter::ApplySettings(converter_, s, store_); }

  TrustedZoneSettingsConverter converter_{host_.services()};
};

TEST_F(TrustedZoneConverter, WithoutProfilesReadsDefaultsAndWritesNothing) {
  const Exclusions::Settings out = Get();
  const auto& zone = out.scanExclusionsAndTrustedZone;
  // allowUseTrustedApps is the one switch that reads on by default. Every other switch listed
  // below reads off with no flags.
  EXPECT_TRUE(zone.allowUseTrustedApps.QXPOLV_Val);
  for (const PolicyValue<qor::bool_t>* value :
       {&out.threats.virusesAndWorms, &out.threats.trojans, &out.threats.other, &out.threats.packedFiles,
        &out.threats.stalkerware, &zone.allowUseLocalScanExclusions, &zone.allowUseLocalTrustedApps,
        &zone.certificateStorage.use, &zone.edrExclusionsSettings.processRules.optimizeTelemetry}) {
    EXPECT_FALSE(value->QXPOLV_Val);
    EXPECT_FALSE(value->QXPOLV_Mnd);
    EXPECT_FALSE(value->QXPOLV_ValLck);
  }
  EXPECT_FALSE(zone.allowUseTrustedApps.QXPOLV_Mnd);
  EXPECT_TRUE(zone.scanExclusions.QXPOLV_Val.empty());
  EXPECT_TRUE(zone.exclusionGroups.QXPOLV_Val.empty());

  Exclusions::Settings in;
  in.threats.trojans = {true, true, true};
  // Even with value and flags set, the apply has no profile to write and records none.
  Apply(in);
  EXPECT_TRUE(store_.written.empty());
}

TEST_F(TrustedZoneConverter, ThreatTypesReadFromTheBitsAndWriteTheFlagsOfTheLastThreat) {
  auto& zone = AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  // 0x3F sets the six low bits, one for each threat listed below. With no mask bits set, every
  // flag reads clear.
  zone.m_threatTypes = 0x3F;
  Exclusions::Settings out = Get();
  for (const auto* threat : {&out.threats.virusesAndWorms, &out.threats.trojans, &out.threats.maliciousTools,
                             &out.threats.adware, &out.threats.autoDialers, &out.threats.other}) {
    EXPECT_TRUE(threat->QXPOLV_Val);
    EXPECT_FALSE(threat->QXPOLV_Mnd);
    EXPECT_FALSE(threat->QXPOLV_ValLck);
  }
  // stalkerware has no bit in the word, so it stays off.
  EXPECT_FALSE(out.threats.stalkerware.QXPOLV_Val);

  zone.m_threatTypes = 0x40;  // a bit outside the six threats stays
  Exclusions::Settings in;
  in.threats.trojans = {true, true, true};
  in.threats.other = {false, false, true};
  in.threats.stalkerware = {true, true, true};
  in.threats.multiPackedFiles = {true, true, true};
  in.threats.packedFiles = {false, false, true};
  // Traced: trojans sets bit 2 and the kept 0x40 stays, giving 0x42, while stalkerware is on but
  // has no bit. The word's flags, mandatory off and locked on, are those of other, the last of the
  // six. packedFiles off and multiPackedFiles on give 2, with the flags of packedFiles.
  Apply(in);
  EXPECT_EQ(zone.m_threatTypes, 0x42u);
  ExpectMemberFlags(zone, zone.m_threatTypes, {false, true});
  EXPECT_EQ(zone.m_packedObjects, 2u);
  ExpectMemberFlags(zone, zone.m_packedObjects, {false, true});

  // The packed switches both read back the word's flags, and stalkerware still reads off.
  out = Get();
  EXPECT_FALSE(out.threats.packedFiles.QXPOLV_Val);
  EXPECT_TRUE(out.threats.multiPackedFiles.QXPOLV_Val);
  EXPECT_TRUE(out.threats.multiPackedFiles.QXPOLV_ValLck);
  EXPECT_FALSE(out.threats.multiPackedFiles.QXPOLV_Mnd);
  EXPECT_FALSE(out.threats.stalkerware.QXPOLV_Val);
}

// Each threat type alone, both ways, is its own bit of the product's words.
TEST_F(TrustedZoneConverter, EachThreatTypeAloneIsItsOwnBit) {
  auto& zone = AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  using Threats = Exclusions::ThreatsSettings;
  // A threat switch, the product word that carries it and its bit in that word, joined through
  // pointers to members.
  struct Row {
    const char* name;
    PolicyValue<qor::bool_t> Threats::*member;
    uint32_t cTrustedZoneTaskSettings::*word;
    uint32_t bit;
  };
  const Row rows[] = {
      {"virusesAndWorms", &Threats::virusesAndWorms, &cTrustedZoneTaskSettings::m_threatTypes, 1},
      {"trojans", &Threats::trojans, &cTrustedZoneTaskSettings::m_threatTypes, 2},
      {"maliciousTools", &Threats::maliciousTools, &cTrustedZoneTaskSettings::m_threatTypes, 4},
      {"adware", &Threats::adware, &cTrustedZoneTaskSettings::m_threatTypes, 8},
      {"autoDialers", &Threats::autoDialers, &cTrustedZoneTaskSettings::m_threatTypes, 16},
      {"other", &Threats::other, &cTrustedZoneTaskSettings::m_threatTypes, 32},
      {"packedFiles", &Threats::packedFiles, &cTrustedZoneTaskSettings::m_packedObjects, 1},
      {"multiPackedFiles", &Threats::multiPackedFiles, &cTrustedZoneTaskSettings::m_packedObjects, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both words are cleared each round, so only this row's apply can set a bit.
    zone.m_threatTypes = 0;
    zone.m_packedObjects = 0;
    Exclusions::Settings in;
    (in.threats.*row.member).QXPOLV_Val = true;
    Apply(in);
    for (const Row& other : rows) {
      // Only this row's bit may be set in its word, and no other row's bit in either word.
      EXPECT_EQ(zone.*other.word & other.bit, other.member == row.member ? other.bit : 0u) << other.name;
    }

    zone.m_threatTypes = 0;
    zone.m_packedObjects = 0;
    // The reverse direction: only this row's bit is set, so only this threat may read on.
    zone.*row.word = row.bit;
    const Exclusions::Settings out = Get();
    for (const Row& other : rows) EXPECT_EQ((out.threats.*other.member).QXPOLV_Val, other.member == row.member) << other.name;
  }
}

TEST_F(TrustedZoneConverter, LocalListsAreForceDisabledWhileTheirSwitchIsOff) {
  auto& zone = AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  Exclusions::Settings in;
  auto& lists = in.scanExclusionsAndTrustedZone;
  // Local scan exclusions are switched off and local trusted applications on, each with a
  // different flag pair.
  lists.allowUseLocalScanExclusions = {false, true, false};
  lists.allowUseLocalTrustedApps = {true, false, true};
  lists.localScanExclusions.QXPOLV_Val = {Exclusion(u"c:\\a", u""), Exclusion(u"c:\\b", u"")};
  lists.localTrustedApplications.QXPOLV_Val = {Application(u"a.exe", u"")};
  lists.scanExclusions.QXPOLV_Val = {Exclusion(u"c:\\policy", u"")};
  Apply(in);
  // Both local exclusions were given enabled but are stored disabled, because their switch is off.
  ASSERT_EQ(zone.m_localScanExclusions.count(), 2u);
  EXPECT_EQ(zone.m_localScanExclusions[0].m_enabled, 0u);
  EXPECT_EQ(zone.m_localScanExclusions[1].m_enabled, 0u);
  ASSERT_EQ(zone.m_localTrustedApps.count(), 1u);
  // The local application stays enabled because its switch is on, and the local switch does not
  // touch the policy exclusion.
  EXPECT_EQ(zone.m_localTrustedApps[0].m_enabled, 1u);
  EXPECT_EQ(zone.m_scanExclusions[0].m_enabled, 1u);
  // The switch is stored as 0, with mandatory on and locked off.
  EXPECT_EQ(zone.m_allowLocalScanExclusions, 0u);
  ExpectMemberFlags(zone, zone.m_allowLocalScanExclusions, {true, false});

  // Enabled product records read as disabled while the switch is off; the two records then
  // have one identity and only the first stays.
  zone.m_localScanExclusions[0].m_enabled = 1;
  zone.m_localScanExclusions[1].m_objectMask.m_path = u"c:\\a";
  zone.m_localScanExclusions[1].m_enabled = 1;
  zone.m_localScanExclusions[0].m_enabled = 0;
  const Exclusions::Settings out = Get();
  const auto& local = out.scanExclusionsAndTrustedZone.localScanExclusions.QXPOLV_Val;
  ASSERT_EQ(local.size(), 1u);
  EXPECT_FALSE(local[0].enabled);
  // The local application still reads enabled, its switch being on.
  EXPECT_TRUE(out.scanExclusionsAndTrustedZone.localTrustedApplications.QXPOLV_Val[0].enabled);
}

TEST_F(TrustedZoneConverter, GroupsMergeByExactNameAndIdAndReadTheFlagsOfBothLists) {
  auto& zone = AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  // Shared with id 1 is in two lists, "shared" differs from it only by case, and Local is only in
  // the local list.
  AddGroup(zone.m_scanExclusionGroups, u"Shared", u"1");
  AddGroup(zone.m_trustedAppGroups, u"Shared", u"1");
  AddGroup(zone.m_trustedAppGroups, u"shared", u"1");
  AddGroup(zone.m_trustedAppGroups, u"Apps", u"2");
  AddGroup(zone.m_localTrustedAppGroups, u"Local", u"3");
  // Field indices into the zone's masks. The mandatory bit goes on the scan exclusions and the
  // locked bit on the local trusted applications, not on any group list.
  const uint32_t exclusions = zone.GetFieldIndex(&zone.m_scanExclusions);
  const uint32_t applications = zone.GetFieldIndex(&zone.m_localTrustedApps);
  zone.m_mandatoryMask.Set(exclusions, true);
  zone.m_lockedMask.Set(applications, true);

  const Exclusions::Settings out = Get();
  const auto& read = out.scanExclusionsAndTrustedZone;
  // Traced merge: the scan groups come first, then the application groups. The second Shared/1
  // joins the first, while "shared" stays separate because the match is exact.
  EXPECT_EQ(GroupNames(read.exclusionGroups.QXPOLV_Val), (std::vector<std::string>{"Shared", "shared", "Apps"}));
  EXPECT_EQ(GroupNames(read.localExclusionGroups.QXPOLV_Val), (std::vector<std::string>{"Local"}));
  // The group lists read the flags of their record lists. The policy groups get the scan
  // exclusions' mandatory bit, and the local groups get the local applications' locked bit.
  EXPECT_TRUE(read.exclusionGroups.QXPOLV_Mnd);
  EXPECT_FALSE(read.exclusionGroups.QXPOLV_ValLck);
  EXPECT_FALSE(read.localExclusionGroups.QXPOLV_Mnd);
  EXPECT_TRUE(read.localExclusionGroups.QXPOLV_ValLck);
  // The merge happens on a copy: the profile keeps its four lists.
  EXPECT_EQ(zone.m_scanExclusionGroups.count(), 1u);
  EXPECT_EQ(zone.m_trustedAppGroups.count(), 3u);
}

TEST_F(TrustedZoneConverter, EachGroupListKeepsTheGroupsItsRecordsReferTo) {
  auto& zone = AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  Exclusions::Settings in;
  auto& lists = in.scanExclusionsAndTrustedZone;
  // The scan exclusions carry only mandatory and the applications only locked, so each list's
  // flags can be told apart in the group fields.
  lists.scanExclusions = {{Exclusion(u"c:\\x", u"scan")}, true, false};
  lists.trustedApplications = {{Application(u"a.exe", u"apps")}, false, true};
  // No record names None. Scan's id differs from the exclusion's tag "scan" only by case.
  lists.exclusionGroups = {{Group(u"Scan", u"SCAN"), Group(u"Apps", u"apps"), Group(u"None", u"none")}, true, true};
  lists.localExclusionGroups = {{Group(u"Orphan", u"o")}, false, false};
  Apply(in);
  // Each group list keeps only the groups its records name. The tag "scan" keeps the group with id
  // "SCAN", so that match ignores case, and None is dropped.
  EXPECT_EQ(GroupNames(zone.m_scanExclusionGroups), (std::vector<std::string>{"Scan"}));
  EXPECT_EQ(GroupNames(zone.m_trustedAppGroups), (std::vector<std::string>{"Apps"}));
  // Both local group lists end up empty, because no local record refers to Orphan.
  EXPECT_TRUE(zone.m_localScanExclusionGroups.empty());
  EXPECT_TRUE(zone.m_localTrustedAppGroups.empty());
  ExpectMemberFlags(zone, zone.m_trustedAppGroups, {true, true});
  ExpectMemberFlags(zone, zone.m_localTrustedAppGroups, {false, false});
  // The named field holds the flags of the trusted applications, written last.
  const uint32_t named = zone.FindFieldIndexByName("exclusionGroups");
  ASSERT_EQ(named, zone.GetFieldIndex(&zone.m_scanExclusionGroups));
  EXPECT_FALSE(zone.m_mandatoryMask.Test(named));
  EXPECT_TRUE(zone.m_lockedMask.Test(named));

  // Reading back merges the two kept groups. Their flags are the OR of the scan exclusions'
  // mandatory and the applications' locked.
  const Exclusions::Settings out = Get();
  const auto& groups = out.scanExclusionsAndTrustedZone.exclusionGroups;
  EXPECT_EQ(GroupNames(groups.QXPOLV_Val), (std::vector<std::string>{"Scan", "Apps"}));
  EXPECT_TRUE(groups.QXPOLV_Mnd);
  EXPECT_TRUE(groups.QXPOLV_ValLck);
}

TEST_F(TrustedZoneConverter, CertificateStorageAndRuleListsTravelWithTheirOwnRecordsFlags) {
  auto& manager = AddSettings<cAppManagerSettings>(manager_profile);
  auto& product = AddSettings<cProductSettings>(product_profile);
  for (const FlagPair flags : flag_pairs) {
    SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked);
    Exclusions::Settings in;
    auto& zone = in.scanExclusionsAndTrustedZone;
    // The storage name takes the flag pair swapped, so a name stored with the use switch's flags
    // is caught.
    zone.certificateStorage.use = {true, flags.mandatory, flags.locked};
    zone.certificateStorage.name = {u"Root", flags.locked, flags.mandatory};
    auto& edr = zone.edrExclusionsSettings;
    edr.processRules.optimizeTelemetry = {true, flags.mandatory, flags.locked};
    SetFlags(edr.processRules.rules, flags);
    SetFlags(edr.deviceRules, flags);
    // The file rules also take the swapped pair.
    SetFlags(edr.fileRules, {flags.locked, flags.mandatory});
    // Two file rules with the same name, and both must be kept.
    edr.fileRules.QXPOLV_Val.emplace_back().ruleName = "a";
    edr.fileRules.QXPOLV_Val.emplace_back().ruleName = "a";
    Apply(in);
    EXPECT_EQ(manager.m_useCertificateStorage, 1u);
    ExpectMemberFlags(manager, manager.m_useCertificateStorage, flags);
    ExpectMemberFlags(manager, manager.m_certificateStorageName, {flags.locked, flags.mandatory});
    const cEdrExclusions& stored = product.m_edrExclusions;
    // The device rules list is empty, yet its flags are still stored.
    EXPECT_TRUE(stored.m_deviceRules.empty());
    EXPECT_EQ(stored.m_fileRules.count(), 2u);
    ExpectMemberFlags(stored, stored.m_deviceRules, flags);
    ExpectMemberFlags(stored, stored.m_fileRules, {flags.locked, flags.mandatory});
    // The process rule flags live in the masks of the embedded process rules record.
    ExpectMemberFlags(stored.m_processRules, stored.m_processRules.m_optimizeTelemetry, flags);
    ExpectMemberFlags(stored.m_processRules, stored.m_processRules.m_rules, flags);
    EXPECT_EQ(stored.m_processRules.m_optimizeTelemetry, 1u);
    // The product's own masks do not carry the flags of the embedded records.
    EXPECT_FALSE(product.m_mandatoryMask.Test(product.GetFieldIndex(&product.m_edrExclusions)));

    // Each flag pair must come back from the embedded records' masks.
    const Exclusions::Settings out = Get();
    const auto& back = out.scanExclusionsAndTrustedZone;
    EXPECT_TRUE(back.certificateStorage.use.QXPOLV_Val);
    EXPECT_EQ(Narrow(back.certificateStorage.name.QXPOLV_Val), "Root");
    ExpectFlags(back.certificateStorage.use, flags);
    ExpectFlags(back.certificateStorage.name, {flags.locked, flags.mandatory});
    ExpectFlags(back.edrExclusionsSettings.deviceRules, flags);
    ExpectFlags(back.edrExclusionsSettings.processRules.rules, flags);
    ExpectFlags(back.edrExclusionsSettings.processRules.optimizeTelemetry, flags);
    ExpectFlags(back.edrExclusionsSettings.fileRules, {flags.locked, flags.mandatory});
    EXPECT_EQ(back.edrExclusionsSettings.fileRules.QXPOLV_Val.size(), 2u);
  }
}

// A record of an exclusion list as "path|tag|enabled", on either side.
template <typename Compat>
std::vector<std::string> Described(const qor::types::vector_t<Compat>& records) {
  std::vector<std::string> described;
  for (const Compat& record : records) {
    // Picked at compile time: records with a filePath are trusted applications, and the rest are
    // exclusions with an object path.
    if constexpr (requires { record.filePath; })
      described.push_back(Narrow(record.filePath) + "|" + Narrow(record.userTag) + "|" + (record.enabled ? "1" : "0"));
    else
      described.push_back(Narrow(record.objectMask.objectPath) + "|" + Narrow(record.userTag) + "|" +
                          (record.enabled ? "1" : "0"));
  }
  return described;
}
// The product overloads print enabled as its stored integer, so a record stored as 1 reads the
// same as an enabled record on the compatibility side.
std::vector<std::string> Described(const cVector<cExclusion>& records) {
  std::vector<std::string> described;
  for (const cExclusion& record : records)
    described.push_back(Narrow(record.m_objectMask.m_path) + "|" + Narrow(record.m_userTag) + "|" +
                        std::to_string(record.m_enabled));
  return described;
}
std::vector<std::string> Described(const cVector<cTrustedApplication>& records) {
  std::vector<std::string> described;
  for (const cTrustedApplication& record : records)
    described.push_back(Narrow(record.m_filePath) + "|" + Narrow(record.m_userTag) + "|" +
                        std::to_string(record.m_enabled));
  return described;
}
// Writes a product-side record straight into a list, for the rows that fill the product and then
// read back.
void AddExclusion(cVector<cExclusion>& records, const char16_t* path, const char16_t* tag) {
  cExclusion* record = records.append();
  ASSERT_NE(record, nullptr);
  record->m_objectMask.m_path = path;
  record->m_criteria = 0x1;  // the path is a criterion
  record->m_userTag = tag;
}
void AddApplication(cVector<cTrustedApplication>& records, const char16_t* path, const char16_t* tag) {
  cTrustedApplication* record = records.append();
  ASSERT_NE(record, nullptr);
  record->m_filePath = path;
  record->m_userTag = tag;
}

TEST_F(TrustedZoneConverter, EveryListGroupAndCertificateFieldTravelsWithItsOwnValueAndFlags) {
  using Settings = Exclusions::Settings;
  auto& zone = AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  auto& manager = AddSettings<cAppManagerSettings>(manager_profile);
  DistinctFieldTable<Settings> table;
  // The rows of the record lists come first, in an order that gives the group lists' flags,
  // read as those of either of their two record lists, a round in which the right pair and a
  // wrong one differ.
  table
      .AddWith(
          "scanExclusions", [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.scanExclusions; },
          [&] { return FieldOf(zone, zone.m_scanExclusions); },
          [](auto& list) { list = {Exclusion(u"c:\\scan", u"scan-group")}; },
          [](const auto& records) { EXPECT_EQ(Described(records), std::vector<std::string>{"c:\\scan|scan-group|1"}); },
          [](auto& records) {
            // The read round replaces the product list with one record that has a new path and
            // tag.
            records.clear();
            AddExclusion(records, u"d:\\scan-read", u"scan-read");
          },
          [](const auto& list) { EXPECT_EQ(Described(list), std::vector<std::string>{"d:\\scan-read|scan-read|1"}); })
      .AddWith(
          "localTrustedApplications",
          [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.localTrustedApplications; },
          [&] { return FieldOf(zone, zone.m_localTrustedApps); },
          [](auto& list) { list = {Application(u"local.exe", u"local-app-group")}; },
          [](const auto& records) {
            EXPECT_EQ(Described(records), std::vector<std::string>{"local.exe|local-app-group|1"});
          },
          [](auto& records) {
            records.clear();
            AddApplication(records, u"local-read.exe", u"local-app-read");
          },
          [](const auto& list) {
            EXPECT_EQ(Described(list), std::vector<std::string>{"local-read.exe|local-app-read|1"});
          })
      .AddWith(
          "localScanExclusions", [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.localScanExclusions; },
          [&] { return FieldOf(zone, zone.m_localScanExclusions); },
          [](auto& list) { list = {Exclusion(u"c:\\local", u"local-group")}; },
          [](const auto& records) {
            EXPECT_EQ(Described(records), std::vector<std::string>{"c:\\local|local-group|1"});
          },
          [](auto& records) {
            records.clear();
            AddExclusion(records, u"d:\\local-read", u"local-read");
          },
          [](const auto& list) { EXPECT_EQ(Described(list), std::vector<std::string>{"d:\\local-read|local-read|1"}); })
      .AddWith(
          "trustedApplications", [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.trustedApplications; },
          [&] { return FieldOf(zone, zone.m_trustedApps); },
          [](auto& list) { list = {Application(u"app.exe", u"app-group")}; },
          [](const auto& records) { EXPECT_EQ(Described(records), std::vector<std::string>{"app.exe|app-group|1"}); },
          [](auto& records) {
            records.clear();
            AddApplication(records, u"app-read.exe", u"app-read");
          },
          [](const auto& list) { EXPECT_EQ(Described(list), std::vector<std::string>{"app-read.exe|app-read|1"}); })
      .Add(
          "allowUseLocalScanExclusions",
          [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.allowUseLocalScanExclusions; },
          [&] { return FieldOf(zone, zone.m_allowLocalScanExclusions); }, true, uint8_t{1})
      // Its default is on.
      .Add(
          "allowUseTrustedApps", [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.allowUseTrustedApps; },
          [&] { return FieldOf(zone, zone.m_allowTrustedApps); }, false, uint8_t{0})
      .Add(
          "allowUseLocalTrustedApps",
          [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.allowUseLocalTrustedApps; },
          [&] { return FieldOf(zone, zone.m_allowLocalTrustedApps); }, true, uint8_t{1})
      // A group list goes to the group lists of both record lists, each keeping the groups its
      // records name; its flags are written to the applications' groups, and read as those of
      // either record list (checked below).
      .AddRaw({"exclusionGroups",
               [](Settings& s, FlagPair flags) {
                 // The three groups are named by the scan exclusion, application and local
                 // exclusion rows above. Only the first two may stay in the policy group lists.
                 auto& groups = s.scanExclusionsAndTrustedZone.exclusionGroups;
                 groups.QXPOLV_Val = {Group(u"Scan group", u"scan-group"), Group(u"App group", u"app-group"),
                                      Group(u"Local group", u"local-group")};
                 SetFlags(groups, flags);
               },
               [&](FlagPair flags) {
                 // Each list keeps the group its own record names. Local group goes to neither
                 // list, because only a local record names it.
                 EXPECT_EQ(GroupNames(zone.m_scanExclusionGroups), std::vector<std::string>{"Scan group"});
                 EXPECT_EQ(GroupNames(zone.m_trustedAppGroups), std::vector<std::string>{"App group"});
                 // The group list's flags are written on the applications' group list only.
                 ExpectMemberFlags(zone, zone.m_trustedAppGroups, flags);
               },
               [&](FlagPair) {
                 zone.m_scanExclusionGroups.clear();
                 AddGroup(zone.m_scanExclusionGroups, u"Scan read", u"scan-read");
                 zone.m_trustedAppGroups.clear();
                 AddGroup(zone.m_trustedAppGroups, u"App read", u"app-read");
               },
               [](const Settings& s, FlagPair) {
                 // Reading merges the scan groups first, then the applications' groups.
                 EXPECT_EQ(GroupNames(s.scanExclusionsAndTrustedZone.exclusionGroups.QXPOLV_Val),
                           (std::vector<std::string>{"Scan read", "App read"}));
               }})
      .AddRaw({"localExclusionGroups",
               [](Settings& s, FlagPair flags) {
                 auto& groups = s.scanExclusionsAndTrustedZone.localExclusionGroups;
                 // App group is named only by a policy application, so it must not stay in the
                 // local lists.
                 groups.QXPOLV_Val = {Group(u"Local app group", u"local-app-group"),
                                      Group(u"Local group", u"local-group"), Group(u"App group", u"app-group")};
                 SetFlags(groups, flags);
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(GroupNames(zone.m_localScanExclusionGroups), std::vector<std::string>{"Local group"});
                 EXPECT_EQ(GroupNames(zone.m_localTrustedAppGroups), std::vector<std::string>{"Local app group"});
                 ExpectMemberFlags(zone, zone.m_localTrustedAppGroups, flags);
               },
               [&](FlagPair) {
                 zone.m_localScanExclusionGroups.clear();
                 AddGroup(zone.m_localScanExclusionGroups, u"Local read", u"local-read");
                 zone.m_localTrustedAppGroups.clear();
                 AddGroup(zone.m_localTrustedAppGroups, u"Local app read", u"local-app-read");
               },
               [](const Settings& s, FlagPair) {
                 // The local merge also puts the scan groups before the applications' groups.
                 EXPECT_EQ(GroupNames(s.scanExclusionsAndTrustedZone.localExclusionGroups.QXPOLV_Val),
                           (std::vector<std::string>{"Local read", "Local app read"}));
               }})
      .Add(
          "certificateStorage.use",
          [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.certificateStorage.use; },
          [&] { return FieldOf(manager, manager.m_useCertificateStorage); }, true, uint8_t{1})
      .AddWith(
          "certificateStorage.name",
          [](auto& s) -> auto& { return s.scanExclusionsAndTrustedZone.certificateStorage.name; },
          [&] { return FieldOf(manager, manager.m_certificateStorageName); },
          [](auto& name) { name = u"Trusted Root"; }, [](const auto& name) { EXPECT_EQ(Narrow(name), "Trusted Root"); },
          [](auto& name) { name = u"Read Root"; }, [](const auto& name) { EXPECT_EQ(Narrow(name), "Read Root"); });
  // The merged flags of two record lists, which is how a group list's flags are read.
  const auto either = [](const auto& first, const auto& second) {
    return FlagPair{first.QXPOLV_Mnd || second.QXPOLV_Mnd, first.QXPOLV_ValLck || second.QXPOLV_ValLck};
  };
  // Besides the table's own checks, each read checks the group lists' flags against the OR of
  // their record lists.
  table.Check([&](const Settings& s) { Apply(s); },
              [&] {
                Settings read = Get();
                const auto& lists = read.scanExclusionsAndTrustedZone;
                ExpectFlags(lists.exclusionGroups, either(lists.scanExclusions, lists.trustedApplications));
                ExpectFlags(lists.localExclusionGroups,
                            either(lists.localScanExclusions, lists.localTrustedApplications));
                return read;
              });
}

// With settings of the manager's class in the zone profile, both directions fail in the settings
// helper: the read at one check and the apply at another.
TEST_F(TrustedZoneConverter, SettingsOfAnotherClassFailTheHelpersChecks) {
  namespace helper = compatibility_layer::detail;
  AddSettings<cAppManagerSettings>(zone_profile);
  ExpectCheckFailure([&] { Get(); }, helper::settings_helper_file, 97);
  ExpectCheckFailure([&] { Apply({}); }, helper::settings_helper_file, 88);
}

class TrustedZoneDispatch : public SettingsRoundTripTest {
 protected:
  // Creates a settings object of T in the profile and returns it typed. A failed create is
  // reported but does not stop the test.
  template <typename T>
  T& AddSettings(const char* profile) {
    cTmProfileSettings& record = store_.profiles[profile].m_settings;
    EXPECT_EQ(record.m_settingsObject.create(T::ser_id), 0);
    return *static_cast<T*>(record.m_settingsObject.get());
  }
};

// A structure the product can hold: the six threats share their flags, both packed-file
// switches those of packedFiles, stalkerware stays clear, every group is referred to and the
// group lists carry the OR of their record lists' flags.
Exclusions::Settings Representable() {
  Exclusions::Settings s;
  for (auto* threat : {&s.threats.virusesAndWorms, &s.threats.trojans, &s.threats.maliciousTools,
                       &s.threats.adware, &s.threats.autoDialers, &s.threats.other})
    *threat = {threat != &s.threats.adware, true, false};
  // The two packed switches share one flag pair as well.
  s.threats.packedFiles = {true, false, true};
  s.threats.multiPackedFiles = {true, false, true};
  auto& zone = s.scanExclusionsAndTrustedZone;
  // The group ids g1 and g2 are the tags of this exclusion and of the application below. The
  // untagged exclusion belongs to no group.
  zone.scanExclusions = {{Exclusion(u"c:\\data", u"g1"), Exclusion(u"d:\\", u"")}, true, false};
  Exclusions::TrustedApplicationSettings application = Application(u"app.exe", u"g2");
  application.excludeNet.enabled = true;
  application.excludeNet.hosts.push_back(tq_qor::ParseHostAddress(u"10.1.2.3"));
  application.excludeNet.ports.push_back(8080);
  application.excludeBehavior = true;
  application.useProcessFilePath = true;
  zone.trustedApplications = {{application}, false, true};
  // Mandatory and locked both on: the OR of the scan exclusions' mandatory and the applications'
  // locked.
  zone.exclusionGroups = {{Group(u"One", u"g1"), Group(u"Two", u"g2")}, true, true};
  zone.allowUseLocalScanExclusions = {false, true, true};
  zone.localScanExclusions = {{Exclusion(u"e:\\", u"", false)}, false, false};
  zone.allowUseLocalTrustedApps = {true, false, false};
  zone.localTrustedApplications = {{Application(u"local.exe", u"")}, true, true};
  // No local record has a tag, so the local group list is empty. Its flags are the OR of the local
  // exclusions' none and the local applications' both.
  zone.localExclusionGroups = {{}, true, true};
  zone.allowUseTrustedApps = {true, true, false};
  zone.certificateStorage.use = {true, false, true};
  zone.certificateStorage.name = {u"Root", true, false};
  auto& edr = zone.edrExclusionsSettings;
  edr.processRules.optimizeTelemetry = {true, true, true};
  auto& process = edr.processRules.rules.QXPOLV_Val.emplace_back();
  process.process.path = "c:\\tool.exe";
  process.useRuleInDnsLookupEvents = true;
  edr.processRules.rules.QXPOLV_Mnd = true;
  auto& device = edr.deviceRules.QXPOLV_Val.emplace_back();
  device.deviceOperationType = 1;
  device.isSystemDrive = 2;
  device.deviceName = "usb";
  edr.deviceRules.QXPOLV_ValLck = true;
  // Two file rules with the same hash, which the product keeps as two.
  edr.fileRules.QXPOLV_Val.emplace_back().file.md5 = Bytes({0xDE, 0xAD});
  edr.fileRules.QXPOLV_Val.emplace_back().file.md5 = Bytes({0xDE, 0xAD});
  return s;
}

TEST_F(TrustedZoneDispatch, TheDispatchAppliesAndReadsTheWholeStructure) {
  AddSettings<cTrustedZoneTaskSettings>(zone_profile);
  AddSettings<cAppManagerSettings>(manager_profile);
  auto& product = AddSettings<cProductSettings>(product_profile);
  // Product fields outside the trusted zone structure, which the apply must leave unchanged.
  product.m_limitTraffic = 1;
  product.m_compatibleWithRemoteAdministrationTool = 7;
  product.m_incidents.m_changeCounter = 5;
  // A zero result means the dump folder was stored.
  ASSERT_EQ(tq_qor::ToTollenString(qor::string16_t(u"c:\\dumps"), product.m_dumpFolder), 0);

  dremo_settings_compatibility::SettingsManager manager = RealManager(4);
  const qor::any_struct_t applied = Holding(0x9bcb0c27, Representable());
  // The dispatch under the structure's id writes three profiles, and reading back through the
  // manager must give the same JSON as was applied.
  const auto profiles = manager.ApplySettings(applied, store_);
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(store_.written, (std::vector<std::string>{zone_profile, manager_profile, product_profile}));
  EXPECT_EQ(Json(manager.GetSettings(0x9bcb0c27, store_)), Json(applied));
  // The apply records its writes but saves nothing.
  EXPECT_EQ(store_.saves, 0u);

  EXPECT_EQ(product.m_limitTraffic, 1u);
  EXPECT_EQ(product.m_compatibleWithRemoteAdministrationTool, 7u);
  EXPECT_EQ(product.m_incidents.m_changeCounter, 5u);
  EXPECT_EQ(Narrow(tq_qor::ToQorString(product.m_dumpFolder)), "c:\\dumps");
  // The product's mask bit for limitTraffic stays clear after the apply.
  EXPECT_FALSE(product.m_mandatoryMask.Test(product.GetFieldIndex(&product.m_limitTraffic)));
}

}  // namespace
