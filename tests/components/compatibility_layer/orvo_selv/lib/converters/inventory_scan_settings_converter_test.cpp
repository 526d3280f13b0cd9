/*
 * Tests a converter that moves inventory-scan settings, as policy values with mandatory and locked
 * flags, into a product profile record and reads them back. The fixture makes the record on demand
 * in a store and wraps the converter's apply and read calls for one profile, so each test can
 * write settings, inspect or edit the product fields and their mask bits, and read back. Helpers
 * build scan objects, principals and enum policy values, and Changed moves every member off its
 * default so whole round trips can be compared as JSON. Tests cover the per-field mapping, shared
 * flags, list lengths, enum tables, allocation failures and the dispatch and task routes.
 */
#include "converters/inventory_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "allocation_sweep.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "distinct_field_table.h"
#include "enum_table_check.h"
#include "hostenv/win32_controls.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace inv = dsc::orvo::InventoryScan;
using Converter = dsc::orvo::InventoryScanSettingsConverter;

// Identifier passed to Holding to wrap a settings structure; the JSON comparisons and the dispatch
// test use it.
constexpr uint32_t settings_id = 0xa23d5680;
// Serves both as the key of the store's profile record and as the fixture profile's name, so
// Product and the converter reach the same record.
constexpr char profile_name[] = "Inventory_Scan";
// Compared with an Outcome's file to tell failures raised inside the converter from those raised
// in the identifier conversion.
constexpr char converter_file[] = "components/compatibility_layer/orvo_selv/lib/converters/inventory_scan_settings_converter";

// Copies the characters by data and size, so the result has the same length as the input.
qor::string16_t Text(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }

// A failed conversion is recorded as a test failure, but the blob is returned anyway so the caller
// carries on.
qor::blob_t SidBlob(const std::u16string& text) {
  qor::blob_t sid;
  EXPECT_EQ(dsc::ConvertStringSidToBlob(Text(text), sid), 0);
  return sid;
}

// The type is the settings-side enum number, not the product's. Recursive is set for any type but
// 0 and predefined only for type 3; the four flags go in the order executables, libraries,
// scripts, installer packages.
inv::ScanObjectWithFlags Object(uint32_t type, const std::u16string& path, bool exe, bool dll, bool scripts, bool msi) {
  inv::ScanObjectWithFlags object;
  object.enabled = true;
  object.type = static_cast<decltype(object.type)>(type);
  object.path = Text(path);
  object.recursive = type != 0;
  object.predefined = type == 3;
  object.scanFlags = {exe, dll, scripts, msi};
  return object;
}

// An empty identifier text leaves the sid at its default, which gives a principal that carries
// only a login.
inv::Principal Principal(const std::u16string& sid, const std::u16string& login) {
  inv::Principal principal;
  if (!sid.empty()) principal.sid = SidBlob(sid);
  principal.login = Text(login);
  return principal;
}

// Builds an enum policy value from a raw number so tests can use numbers straight from the enum
// tables.
template <typename E>
dsc::PolicyValue<E> Enum(uint32_t value, bool mandatory, bool locked) {
  dsc::PolicyValue<E> policy;
  policy.QXPOLV_Val = value;
  policy.QXPOLV_Mnd = mandatory;
  policy.QXPOLV_ValLck = locked;
  return policy;
}

// Every member away from its starting value, the flags mixed.
inv::Settings Changed() {
  inv::Settings settings;
  auto& objects = settings.scanObjectsWithFlags;
  objects.QXPOLV_Val.push_back(Object(2, u"C:\\Program Files", false, true, true, false));
  objects.QXPOLV_Val.push_back(Object(0, u"D:\\tools", true, false, false, true));
  // Type 3 makes this object predefined, so the product's type flag is 1 for the third record.
  objects.QXPOLV_Val.push_back(Object(3, u"", true, true, true, true));
  objects.QXPOLV_Mnd = true;
  // Each brace triple is value, mandatory, locked, in the order the Enum helper sets them.
  settings.scanUnchanged = {true, false, true};
  settings.useTimeLimit = {true, true, false};
  // The time limit carries the same flags as its switch, because reading gives the value the
  // switch's flags; other flags would break the JSON round trip.
  settings.timeLimit = {45, true, false};
  settings.scanArchived = {true, true, true};
  settings.scanSfx = {true, false, false};
  settings.useSizeLimit = {false, false, true};
  // As with the time limit, the size value copies its switch's flags, here locked only.
  settings.sizeLimit = {300, false, true};
  settings.useIndividualScanFlags = {true, true, false};
  settings.useExclusions = {true, false, true};
  inv::Exclusion exclusion;
  exclusion.isRecursive = false;
  exclusion.path = u"C:\\Windows\\Temp";
  settings.exclusions.QXPOLV_Val.push_back(exclusion);
  // Only the locked flag is set, so the product's exclusion bits read as not mandatory, locked.
  settings.exclusions.QXPOLV_ValLck = true;

  inv::RulesGeneration& rules = settings.rulesGeneration;
  rules.createAllowingRulesFromRunningProcesses = {true, true, false};
  // The trailing space is kept to show the prefix text is stored unchanged.
  rules.rulesPrefix = {u"Inventory ", false, true};
  rules.rulesSettings.mainCriterion = Enum<inv::Criterion>(2, true, true);
  rules.rulesSettings.useCertificateThumbprint = {false, true, false};
  rules.rulesSettings.reserveCriterion = Enum<inv::Criterion>(0, false, true);
  // The principals read back with the flags of the main criterion.
  rules.rulesSettings.principals = {{}, true, true};
  // Identifier-only principals come first because reading lists identifiers before logins.
  rules.rulesSettings.principals.QXPOLV_Val.push_back(Principal(u"S-1-5-32-544", u""));
  // A login-only principal reads back with this identifier, so writing it here lets the JSON round
  // trip match.
  rules.rulesSettings.principals.QXPOLV_Val.push_back(Principal(u"S-1-0-0", u"ACME\\ann"));
  rules.rulesSettings.forceAddFilePath = {true, false, false};
  rules.addAllowingRulesToEacSettings = {true, false, true};
  // Mandatory but not locked, a flag mix no other enum here uses.
  rules.mergeStrategy = Enum<inv::RulesMergeStrategy>(1, true, false);
  rules.writeRulesToFile = {false, true, true};
  rules.addProtectedDeviceDetailsToFilename = {false, false, false};
  // Mandatory only, and later checked against the task profile to show which record took a write.
  rules.filename = {u"C:\\rules.xml", true, false};
  return settings;
}

// store_, host_, Json, Holding and RunOperation come from the base test; the members here tie them
// to the converter and to one profile.
class InventoryScanConverter : public SettingsRoundTripTest {
 protected:
  // Creates the settings object the first time and returns the same object on later calls until
  // the record is reset. Tests call it before Apply so the converter finds an object of the right
  // kind.
  cStructA4659C2A& Product() {
    cTmProfileSettings& record = store_.profiles[profile_name].m_settings;
    if (!record.m_settingsObject) {
      EXPECT_EQ(record.m_settingsObject.create(cStructA4659C2A::ser_id), 0);
    }
    return *static_cast<cStructA4659C2A*>(record.m_settingsObject.get());
  }

  // Reads the whole structure from the store for the fixture profile.
  inv::Settings Read() { return Converter::GetSettings(converter_, store_, profile_); }
  // Only the profile's name is passed when writing, while reading takes the whole profile.
  void Apply(const inv::Settings& settings) { Converter::ApplySettings(converter_, settings, store_, profile_.name); }
  // Wraps the settings with the fixed identifier so two structures compare as text.
  std::string Json(const inv::Settings& settings) { return SettingsRoundTripTest::Json(Holding(settings_id, settings)); }

  template <typename S, typename M>
  static std::pair<bool, bool> Bits(const S& structure, const M& member) {
    return {structure.TestPolicyBit(structure.m_mandatoryMask, &member),
            structure.TestPolicyBit(structure.m_lockedMask, &member)};
  }

  // Built from the host's services, which the base test sets up before this member.
  Converter converter_{host_.services()};
  const dsc::ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("inventory"), true, false};
};

using Flags = std::pair<bool, bool>;

TEST_F(InventoryScanConverter, EveryMemberReachesItsProductFieldAndReadsBackWithItsFlags) {
  cStructA4659C2A& product = Product();
  const inv::Settings settings = Changed();
  Apply(settings);

  ASSERT_EQ(product.m_scanObjects.count(), 3u);
  const cScanObject& first = product.m_scanObjects[0];
  // The settings-side type 2 is stored as 12, one entry of the scan-object type table.
  EXPECT_EQ(first.m_objectType, 12u) << "scan-object type 2 is the product's 12";
  EXPECT_EQ(Text(first.m_path), u"C:\\Program Files");
  EXPECT_EQ(first.m_enabled, 1u);
  EXPECT_EQ(first.m_recursive, 1u);
  // The product's type flag holds the predefined switch: 0 here, 1 for the third object.
  EXPECT_EQ(first.m_typeFlag, 0u) << "not predefined";
  EXPECT_EQ(product.m_scanObjects[2].m_typeFlag, 1u);
  // One flags record is written per scan object, in the same order.
  ASSERT_EQ(product.m_scanFlags.count(), 3u);
  const cStruct526E23EB& flags = product.m_scanFlags[0];
  // The first object asked for libraries and scripts only, so the words read 0, 1, 1, 0.
  EXPECT_EQ(std::vector<uint32_t>({flags.m_scanExecutables, flags.m_scanLibraries, flags.m_scanScripts,
                                   flags.m_scanInstallers}),
            std::vector<uint32_t>({0, 1, 1, 0}));
  EXPECT_EQ(product.m_scanArchives, 1u);
  EXPECT_EQ(product.m_scanSfx, 1u);
  EXPECT_EQ(product.m_scanUnchanged, 1u);
  EXPECT_EQ(product.m_useIndividualScanFlags, 1u);
  ASSERT_EQ(product.m_exclusions.count(), 1u);
  EXPECT_EQ(product.m_exclusions[0].m_recursive, 0u);
  EXPECT_EQ(Text(product.m_exclusions[0].m_path), u"C:\\Windows\\Temp");
  // The scan-object list's flags come from the list's own policy value: mandatory set, locked not.
  EXPECT_EQ(Bits(product, product.m_scanObjects), Flags(true, false));
  EXPECT_EQ(Bits(product, product.m_exclusions), Flags(false, true));
  EXPECT_EQ(Bits(product, product.m_scanArchives), Flags(true, true));

  // The rule generation keeps its bits in the part's own masks.
  const cStructFFA120F6& rules = product.m_rules;
  EXPECT_EQ(rules.m_mainCriterion, 2u);
  EXPECT_EQ(rules.m_reserveCriterion, 0u);
  EXPECT_EQ(rules.m_mergeStrategy, 1u);
  EXPECT_EQ(rules.m_useCertificateThumbprint, 0u);
  EXPECT_EQ(rules.m_writeRulesToFile, 0u);
  EXPECT_EQ(Text(rules.m_rulesPrefix), u"Inventory ");
  EXPECT_EQ(Text(rules.m_fileName), u"C:\\rules.xml");
  EXPECT_EQ(Bits(rules, rules.m_mainCriterion), Flags(true, true));
  EXPECT_EQ(Bits(rules, rules.m_rulesPrefix), Flags(false, true));
  // The principals were given both flags in Changed, but their member's bits stay clear.
  EXPECT_EQ(Bits(rules, rules.m_principalSids), Flags(false, false)) << "the principals' flags are not written";
  // The member's address lies in the nested part, so the outer masks hold no bit for it.
  EXPECT_EQ(Bits(product, product.m_rules.m_mainCriterion), Flags(false, false))
      << "the holder's masks do not take the part's bits";

  // The whole structure survives a write and a read, including principals and limit values that
  // keep no flags of their own.
  EXPECT_EQ(Json(Read()), Json(settings));
  EXPECT_EQ(Json(Read()), Json(Read())) << "reading twice gives the same";
}

// A limit's switch and value as one row: both take the switch's flags.
DistinctFieldTable<inv::Settings>::RawRow LimitRow(const char* name, dsc::PolicyValue<qor::bool_t> inv::Settings::*use,
                                                   dsc::PolicyValue<int32_t> inv::Settings::*limit,
                                                   cStructA4659C2A& product, uint32_t& on, uint32_t& value, int32_t n) {
  return {name,
          [use, limit, n](inv::Settings& s, FlagPair flags) {
            s.*use = {true, flags.mandatory, flags.locked};
            s.*limit = {n, !flags.mandatory, !flags.locked};
          },
          [&product, &on, &value, n](FlagPair flags) {
            EXPECT_EQ(on, 1u);
            EXPECT_EQ(value, static_cast<uint32_t>(n));
            // Both the switch and the value must carry the switch's flags.
            ExpectMemberFlags(product, on, flags);
            ExpectMemberFlags(product, value, flags);
          },
          [&product, &on, &value, n](FlagPair flags) {
            on = 1;
            // One more than the written number, so the read check cannot pass on a stale value.
            value = static_cast<uint32_t>(n + 1);
            SetMemberBits(product, on, flags);
            // The value's own bits are set to the opposite, so the read check shows that both come
            // from the switch.
            SetMemberBits(product, value, {!flags.mandatory, !flags.locked});
          },
          [use, limit, n](const inv::Settings& s, FlagPair flags) {
            EXPECT_TRUE((s.*use).QXPOLV_Val);
            ExpectFlags(s.*use, flags);
            EXPECT_EQ((s.*limit).QXPOLV_Val, n + 1);
            // The read limit takes the switch's flags.
            ExpectFlags(s.*limit, flags);
          }};
}

TEST_F(InventoryScanConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cStructA4659C2A& product = Product();
  cStructFFA120F6& rules = product.m_rules;
  // These helpers return closures that set or check a settings string or a product string, so one
  // text can feed a table row.
  const auto text = [](std::u16string value) { return [value](qor::string16_t& field) { field = Text(value); }; };
  const auto expectText = [](std::u16string value) {
    return [value](const qor::string16_t& field) { EXPECT_EQ(std::u16string(field.data(), field.size()), value); };
  };
  const auto productText = [](std::u16string value) {
    return [value](cStringObj& field) { field = cStringObj(value.c_str()); };
  };
  const auto expectProductText = [](std::u16string value) {
    return [value](const cStringObj& field) { EXPECT_EQ(std::u16string(field.c_str(), field.length()), value); };
  };
  // Each row writes a member with a set of flags, checks the product, edits the product and checks
  // what is read back; Check then drives every row through Apply and Read.
  DistinctFieldTable<inv::Settings> table;
  table
      .AddWith(
          "scanObjectsWithFlags", [](auto& s) -> auto& { return s.scanObjectsWithFlags; },
          [&] { return FieldOf(product, product.m_scanObjects); },
          [](auto& objects) {
            objects.clear();
            // Types 2 and 4 are stored as 12 and 2 by the scan-object table.
            objects.push_back(Object(2, u"C:\\a", true, false, true, false));
            objects.push_back(Object(4, u"C:\\b", true, true, false, false));
            // Overrides the helper's defaults so recursion and predefined each differ from what
            // the type would give.
            objects[0].recursive = false;
            objects[0].predefined = true;
            objects[1].recursive = true;
            objects[1].predefined = false;
          },
          [&product](const cVector<cScanObject>& objects) {
            ASSERT_EQ(objects.count(), 2u);
            EXPECT_EQ(objects[0].m_objectType, 12u);
            EXPECT_EQ(objects[1].m_objectType, 2u);
            EXPECT_EQ(Text(objects[0].m_path), u"C:\\a");
            EXPECT_EQ(Text(objects[1].m_path), u"C:\\b");
            EXPECT_EQ(std::vector<uint32_t>({objects[0].m_enabled, objects[0].m_recursive, objects[0].m_typeFlag}),
                      std::vector<uint32_t>({1, 0, 1}));
            EXPECT_EQ(std::vector<uint32_t>({objects[1].m_enabled, objects[1].m_recursive, objects[1].m_typeFlag}),
                      std::vector<uint32_t>({1, 1, 0}));
            // The flags list is checked on the product, since FieldOf names only the scan objects.
            ASSERT_EQ(product.m_scanFlags.count(), 2u);
            const cStruct526E23EB& a = product.m_scanFlags[0];
            const cStruct526E23EB& b = product.m_scanFlags[1];
            EXPECT_EQ(std::vector<uint32_t>({a.m_scanExecutables, a.m_scanLibraries, a.m_scanScripts, a.m_scanInstallers}),
                      std::vector<uint32_t>({1, 0, 1, 0}));
            EXPECT_EQ(std::vector<uint32_t>({b.m_scanExecutables, b.m_scanLibraries, b.m_scanScripts, b.m_scanInstallers}),
                      std::vector<uint32_t>({1, 1, 0, 0}));
          },
          [&product](cVector<cScanObject>& objects) {
            ASSERT_EQ(objects.resize(1), 0);
            // Product type 8 reads back as settings type 5.
            objects[0].m_objectType = 8;
            objects[0].m_path = cStringObj(u"D:\\read");
            // Disabled, to show the enabled word is read rather than assumed.
            objects[0].m_enabled = 0;
            objects[0].m_recursive = 1;
            objects[0].m_typeFlag = 0;
            // The flags list is cut to one record to match the single object; reading fails when
            // the two counts differ.
            ASSERT_EQ(product.m_scanFlags.resize(1), 0);
            cStruct526E23EB& flags = product.m_scanFlags[0];
            flags.m_scanExecutables = 0;
            flags.m_scanLibraries = 1;
            flags.m_scanScripts = 1;
            flags.m_scanInstallers = 0;
          },
          [](const auto& objects) {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(static_cast<uint32_t>(objects[0].type), 5u);
            EXPECT_EQ(std::u16string(objects[0].path.c_str()), u"D:\\read");
            EXPECT_FALSE(objects[0].enabled);
            EXPECT_TRUE(objects[0].recursive);
            EXPECT_FALSE(objects[0].predefined);
            const inv::ScanFlags& flags = objects[0].scanFlags;
            EXPECT_EQ(std::vector<bool>({flags.scanExe, flags.scanDll, flags.scanScripts, flags.scanMsi}),
                      std::vector<bool>({false, true, true, false}));
          })
      .Add(
          "scanUnchanged", [](auto& s) -> auto& { return s.scanUnchanged; },
          [&] { return FieldOf(product, product.m_scanUnchanged); }, true, 1u)
      .AddRaw(LimitRow("useTimeLimit and timeLimit", &inv::Settings::useTimeLimit, &inv::Settings::timeLimit, product,
                       product.m_timeLimitOn, product.m_timeLimit, 45))
      .Add(
          "scanArchived", [](auto& s) -> auto& { return s.scanArchived; },
          [&] { return FieldOf(product, product.m_scanArchives); }, true, uint8_t{1})
      .Add(
          "scanSfx", [](auto& s) -> auto& { return s.scanSfx; }, [&] { return FieldOf(product, product.m_scanSfx); },
          true, 1u)
      .AddRaw(LimitRow("useSizeLimit and sizeLimit", &inv::Settings::useSizeLimit, &inv::Settings::sizeLimit, product,
                       product.m_sizeLimitOn, product.m_sizeLimit, 300))
      .Add(
          "useIndividualScanFlags", [](auto& s) -> auto& { return s.useIndividualScanFlags; },
          [&] { return FieldOf(product, product.m_useIndividualScanFlags); }, true, 1u)
      // Written into both switches, read from the first.
      .AddRaw({"useExclusions",
               [](inv::Settings& s, FlagPair flags) {
                 s.useExclusions = {true, flags.mandatory, flags.locked};
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(product.m_useExclusions, 1u);
                 EXPECT_EQ(product.m_useExclusionsCopy, 1u);
                 ExpectMemberFlags(product, product.m_useExclusions, flags);
                 ExpectMemberFlags(product, product.m_useExclusionsCopy, flags);
               },
               [&](FlagPair flags) {
                 product.m_useExclusions = 1;
                 // The copy is cleared and given opposite bits, so a correct read shows that only
                 // the first switch counts.
                 product.m_useExclusionsCopy = 0;
                 SetMemberBits(product, product.m_useExclusions, flags);
                 SetMemberBits(product, product.m_useExclusionsCopy, {!flags.mandatory, !flags.locked});
               },
               [](const inv::Settings& s, FlagPair flags) {
                 EXPECT_TRUE(s.useExclusions.QXPOLV_Val);
                 ExpectFlags(s.useExclusions, flags);
               }})
      .AddWith(
          "exclusions", [](auto& s) -> auto& { return s.exclusions; },
          [&] { return FieldOf(product, product.m_exclusions); },
          [](auto& exclusions) {
            inv::Exclusion exclusion;
            exclusion.isRecursive = true;
            exclusion.path = u"C:\\Temp";
            exclusions.clear();
            exclusions.push_back(exclusion);
          },
          [](const cVector<cStructF0700>& exclusions) {
            ASSERT_EQ(exclusions.count(), 1u);
            EXPECT_EQ(exclusions[0].m_recursive, 1u);
            EXPECT_EQ(Text(exclusions[0].m_path), u"C:\\Temp");
          },
          [](cVector<cStructF0700>& exclusions) {
            ASSERT_EQ(exclusions.resize(1), 0);
            exclusions[0].m_recursive = 1;
            exclusions[0].m_path = cStringObj(u"D:\\Cache");
          },
          [](const auto& exclusions) {
            ASSERT_EQ(exclusions.size(), 1u);
            EXPECT_TRUE(exclusions[0].isRecursive);
            EXPECT_EQ(std::u16string(exclusions[0].path.c_str()), u"D:\\Cache");
          })
      .Add(
          "createAllowingRulesFromRunningProcesses",
          [](auto& s) -> auto& { return s.rulesGeneration.createAllowingRulesFromRunningProcesses; },
          [&] { return FieldOf(rules, rules.m_createRulesFromRunningProcesses); }, true, 1u)
      .AddWith(
          "rulesPrefix", [](auto& s) -> auto& { return s.rulesGeneration.rulesPrefix; },
          [&] { return FieldOf(rules, rules.m_rulesPrefix); }, text(u"Written "), expectProductText(u"Written "),
          productText(u"Read "), expectText(u"Read "))
      // The principals carry the flags of the main criterion and keep none of their own.
      .AddRaw({"mainCriterion and principals",
               [](inv::Settings& s, FlagPair flags) {
                 inv::RulesSettings& settings = s.rulesGeneration.rulesSettings;
                 settings.mainCriterion = Enum<inv::Criterion>(2, flags.mandatory, flags.locked);
                 // The principals take the main criterion's flags, so both are written with the
                 // same pair.
                 settings.principals = {{}, flags.mandatory, flags.locked};
                 settings.principals.QXPOLV_Val.push_back(Principal(u"S-1-5-32-544", u""));
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(rules.m_mainCriterion, 2u);
                 ExpectMemberFlags(rules, rules.m_mainCriterion, flags);
                 ASSERT_EQ(rules.m_principalSids.count(), 1u);
                 EXPECT_EQ(Text(rules.m_principalSids[0]), u"S-1-5-32-544");
                 // An identifier-only principal adds nothing to the logins list.
                 EXPECT_TRUE(rules.m_principalLogins.empty());
               },
               [&](FlagPair flags) {
                 rules.m_mainCriterion = 1;
                 SetMemberBits(rules, rules.m_mainCriterion, flags);
                 ASSERT_EQ(rules.m_principalSids.resize(1), 0);
                 // Stored as identifier text; reading turns it into a blob, compared with a
                 // converted blob below.
                 rules.m_principalSids[0] = cStringObj(u"S-1-5-18");
               },
               [](const inv::Settings& s, FlagPair flags) {
                 const inv::RulesSettings& settings = s.rulesGeneration.rulesSettings;
                 EXPECT_EQ(static_cast<uint32_t>(settings.mainCriterion.QXPOLV_Val), 1u);
                 ExpectFlags(settings.mainCriterion, flags);
                 ASSERT_EQ(settings.principals.QXPOLV_Val.size(), 1u);
                 EXPECT_EQ(settings.principals.QXPOLV_Val[0].sid, SidBlob(u"S-1-5-18"));
                 // The principals read back with the main criterion's flags.
                 ExpectFlags(settings.principals, flags);
               }})
      .Add(
          "reserveCriterion", [](auto& s) -> auto& { return s.rulesGeneration.rulesSettings.reserveCriterion; },
          [&] { return FieldOf(rules, rules.m_reserveCriterion); }, 2u, 2u)
      .Add(
          "useCertificateThumbprint",
          [](auto& s) -> auto& { return s.rulesGeneration.rulesSettings.useCertificateThumbprint; },
          [&] { return FieldOf(rules, rules.m_useCertificateThumbprint); }, false, 0u)
      .Add(
          "forceAddFilePath", [](auto& s) -> auto& { return s.rulesGeneration.rulesSettings.forceAddFilePath; },
          [&] { return FieldOf(rules, rules.m_forceAddFilePath); }, true, 1u)
      .Add(
          "addAllowingRulesToEacSettings",
          [](auto& s) -> auto& { return s.rulesGeneration.addAllowingRulesToEacSettings; },
          [&] { return FieldOf(rules, rules.m_addRulesToApplicationControl); }, true, 1u)
      .Add(
          "writeRulesToFile", [](auto& s) -> auto& { return s.rulesGeneration.writeRulesToFile; },
          [&] { return FieldOf(rules, rules.m_writeRulesToFile); }, false, 0u)
      .Add(
          "addProtectedDeviceDetailsToFilename",
          [](auto& s) -> auto& { return s.rulesGeneration.addProtectedDeviceDetailsToFilename; },
          [&] { return FieldOf(rules, rules.m_addDeviceDetailsToFileName); }, false, 0u)
      .AddWith(
          "filename", [](auto& s) -> auto& { return s.rulesGeneration.filename; },
          [&] { return FieldOf(rules, rules.m_fileName); }, text(u"C:\\rules.xml"), expectProductText(u"C:\\rules.xml"),
          productText(u"D:\\read.xml"), expectText(u"D:\\read.xml"))
      .Add(
          "mergeStrategy", [](auto& s) -> auto& { return s.rulesGeneration.mergeStrategy; },
          [&] { return FieldOf(rules, rules.m_mergeStrategy); }, 1u, 1u);
  // Rows are written and read one at a time through the fixture's own calls.
  table.Check([&](const inv::Settings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(InventoryScanConverter, PrincipalsAreKeptAsIdentifierTextsAndLogins) {
  cStructFFA120F6& rules = Product().m_rules;
  inv::Settings settings;
  auto& principals = settings.rulesGeneration.rulesSettings.principals.QXPOLV_Val;
  // A principal with both an identifier and a login is stored by its login alone.
  principals.push_back(Principal(u"S-1-5-21-1-2-3-1001", u"ACME\\bob"));
  principals.push_back(Principal(u"S-1-5-18", u""));
  // A login with no identifier text.
  principals.push_back(Principal(u"", u"ann"));
  Apply(settings);
  // Only the identifier-only principal lands in the identifier list.
  ASSERT_EQ(rules.m_principalSids.count(), 1u);
  EXPECT_EQ(Text(rules.m_principalSids[0]), u"S-1-5-18");
  ASSERT_EQ(rules.m_principalLogins.count(), 2u);
  EXPECT_EQ(Text(rules.m_principalLogins[0]), u"ACME\\bob") << "a login keeps only the login";
  EXPECT_EQ(Text(rules.m_principalLogins[1]), u"ann");

  // Identifiers first, then logins, each login with the null identifier.
  qor::types::vector_t<inv::Principal> back;
  back.push_back(Principal(u"S-1-5-18", u""));
  back.push_back(Principal(u"S-1-0-0", u"ACME\\bob"));
  back.push_back(Principal(u"S-1-0-0", u"ann"));
  const inv::Settings read = Read();
  // Starts from the read result and replaces only the principals, so the comparison looks at
  // nothing else.
  inv::Settings expected = read;
  expected.rulesGeneration.rulesSettings.principals.QXPOLV_Val = back;
  EXPECT_EQ(Json(read), Json(expected));

  // A principal with neither fails in the identifier conversion and changes neither list; so
  // does an identifier text the system refuses, on reading.
  inv::Settings empty = settings;
  // A default principal has neither an identifier nor a login.
  empty.rulesGeneration.rulesSettings.principals.QXPOLV_Val.push_back(inv::Principal());
  // RunOperation reports where a failure was raised instead of letting it end the test.
  const Outcome refused = RunOperation([&] { Apply(empty); });
  EXPECT_EQ(refused.file, "sid_conversion");
  EXPECT_EQ(refused.line, 22);
  // The earlier lists survive, so the failure comes before either list is written.
  EXPECT_EQ(rules.m_principalSids.count(), 1u);
  EXPECT_EQ(rules.m_principalLogins.count(), 2u);
  // An identifier text that will not convert makes reading fail in the identifier conversion too.
  rules.m_principalSids[0] = cStringObj(u"not an identifier");
  const Outcome unreadable = RunOperation([&] { Read(); });
  EXPECT_EQ(unreadable.file, "sid_conversion");
  EXPECT_EQ(unreadable.line, 15);
}

TEST_F(InventoryScanConverter, EachLimitsSwitchAndValueShareTheSwitchsBits) {
  cStructA4659C2A& product = Product();
  // Binds each limit's two product words by reference and its two settings members by pointer, so
  // one loop covers both limits.
  struct Limit {
    const char* name;
    uint32_t& on;
    uint32_t& value;
    dsc::PolicyValue<qor::bool_t> inv::Settings::*use;
    dsc::PolicyValue<int32_t> inv::Settings::*limit;
  };
  const Limit limits[] = {
      {"time", product.m_timeLimitOn, product.m_timeLimit, &inv::Settings::useTimeLimit, &inv::Settings::timeLimit},
      {"size", product.m_sizeLimitOn, product.m_sizeLimit, &inv::Settings::useSizeLimit, &inv::Settings::sizeLimit},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.name);
    inv::Settings settings;
    // The switch is off and mandatory; the value is locked only.
    settings.*limit.use = {false, true, false};
    settings.*limit.limit = {30, false, true};
    Apply(settings);
    // A switch that is off still lets the value be written.
    EXPECT_EQ(limit.on, 0u);
    EXPECT_EQ(limit.value, 30u);
    // Both words take the switch's flags, mandatory and not locked.
    EXPECT_EQ(Bits(product, limit.on), Flags(true, false));
    EXPECT_EQ(Bits(product, limit.value), Flags(true, false)) << "the value's own flags are not used";
    const inv::Settings read = Read();
    EXPECT_FALSE((read.*limit.use).QXPOLV_Val);
    EXPECT_EQ((read.*limit.limit).QXPOLV_Val, 30);
    // The read value gets the switch's flags, not the locked-only flags it was written with.
    EXPECT_TRUE((read.*limit.limit).QXPOLV_Mnd);
    EXPECT_FALSE((read.*limit.limit).QXPOLV_ValLck);

    // Writes through the reference straight into the product word.
    limit.on = 5;
    EXPECT_TRUE((Read().*limit.use).QXPOLV_Val) << "any switch but 0 uses the limit";
  }
}

TEST_F(InventoryScanConverter, UseExclusionsGoesIntoBothSwitchesAndReadsTheFirst) {
  cStructA4659C2A& product = Product();
  inv::Settings settings;
  settings.useExclusions = {true, true, true};
  Apply(settings);
  // One switch in the settings fills both product words with the same value and bits.
  EXPECT_EQ(product.m_useExclusions, 1u);
  EXPECT_EQ(product.m_useExclusionsCopy, 1u);
  EXPECT_EQ(Bits(product, product.m_useExclusions), Flags(true, true));
  EXPECT_EQ(Bits(product, product.m_useExclusionsCopy), Flags(true, true));

  settings.useExclusions = {false, false, false};
  Apply(settings);
  // Writing false clears the copy and its bits again.
  EXPECT_EQ(product.m_useExclusionsCopy, 0u);
  EXPECT_EQ(Bits(product, product.m_useExclusionsCopy), Flags(false, false));

  // Only the first switch is read: a set copy with a clear first switch still reads false.
  product.m_useExclusionsCopy = 1;
  EXPECT_FALSE(Read().useExclusions.QXPOLV_Val);
  product.m_useExclusions = 1;
  product.m_useExclusionsCopy = 0;
  EXPECT_TRUE(Read().useExclusions.QXPOLV_Val);
}

TEST_F(InventoryScanConverter, TheScanFlagsListFollowsTheScanObjects) {
  cStructA4659C2A& product = Product();
  inv::Settings settings = Changed();
  Apply(settings);
  // A shorter list drops the surplus records.
  settings.scanObjectsWithFlags.QXPOLV_Val.resize(1);
  Apply(settings);
  EXPECT_EQ(product.m_scanFlags.count(), 1u);
  EXPECT_EQ(Json(Read()), Json(settings));

  // Three objects with two flag records cannot be read.
  ASSERT_EQ(product.m_scanObjects.resize(3), 0);
  ASSERT_EQ(product.m_scanFlags.resize(2), 0);
  const Outcome mismatch = RunOperation([&] { Read(); });
  EXPECT_EQ(mismatch.file, converter_file);
  EXPECT_EQ(mismatch.line, 70);
}

TEST_F(InventoryScanConverter, WrittenRecordsStartFromTheRecordDefaults) {
  cStructA4659C2A& product = Product();
  // One object and one flags record, so the write reuses one record and adds another.
  ASSERT_EQ(product.m_scanObjects.resize(1), 0);
  ASSERT_EQ(product.m_scanFlags.resize(1), 0);
  cScanObject& old = product.m_scanObjects[0];
  // The old record holds values opposite to the record defaults.
  old.m_followSymLinks = 0;
  old.m_word68 = 0;
  old.m_noEnvExpand = 1;
  inv::Settings settings;
  settings.scanObjectsWithFlags.QXPOLV_Val.push_back(Object(1, u"E:\\", false, false, false, false));
  settings.scanObjectsWithFlags.QXPOLV_Val.push_back(Object(1, u"F:\\", false, false, false, false));
  Apply(settings);
  for (const cScanObject& object : product.m_scanObjects) {
    // Both records show the defaults, so the write rebuilds each record from a fresh default
    // rather than editing the old one.
    EXPECT_EQ(object.m_followSymLinks, 1u) << "the word at 48";
    EXPECT_EQ(object.m_word68, 1u);
    EXPECT_EQ(object.m_noEnvExpand, 0u);
  }
  // A new scan flags record starts as executables and installer packages; the write then sets
  // all four words.
  const cStruct526E23EB started;
  EXPECT_EQ(std::vector<uint32_t>({started.m_scanExecutables, started.m_scanLibraries, started.m_scanScripts,
                                   started.m_scanInstallers}),
            std::vector<uint32_t>({1, 0, 0, 1}));
  // The new second record started with installers on, but the written object turned them off.
  EXPECT_EQ(product.m_scanFlags[1].m_scanInstallers, 0u);
}

TEST_F(InventoryScanConverter, TheThreeEnumTablesHoldInBothDirections) {
  cStructA4659C2A& product = Product();
  // One object and one flags record keep the list counts equal, so Read does not fail.
  ASSERT_EQ(product.m_scanObjects.resize(1), 0);
  ASSERT_EQ(product.m_scanFlags.resize(1), 0);
  cStructFFA120F6& rules = product.m_rules;
  // Each read helper hands ReadHolding the product field and a reader of the settings value; each
  // write helper applies one settings value and returns the product field it lands in.
  const auto readType = [&](uint32_t value) {
    return ReadHolding(product.m_scanObjects[0].m_objectType, value,
                       [&] { return static_cast<uint32_t>(Read().scanObjectsWithFlags.QXPOLV_Val[0].type); });
  };
  const auto writeType = [&](uint32_t value) {
    inv::Settings settings;
    settings.scanObjectsWithFlags.QXPOLV_Val.push_back(Object(value, u"", true, true, true, true));
    Apply(settings);
    return product.m_scanObjects[0].m_objectType;
  };
  const auto readCriterion = [&](uint32_t value) {
    return ReadHolding(rules.m_mainCriterion, value, [&] {
      return static_cast<uint32_t>(Read().rulesGeneration.rulesSettings.mainCriterion.QXPOLV_Val);
    });
  };
  const auto writeCriterion = [&](uint32_t value) {
    inv::Settings settings;
    settings.rulesGeneration.rulesSettings.mainCriterion = Enum<inv::Criterion>(value, false, false);
    Apply(settings);
    return rules.m_mainCriterion;
  };
  const auto readStrategy = [&](uint32_t value) {
    return ReadHolding(rules.m_mergeStrategy, value,
                       [&] { return static_cast<uint32_t>(Read().rulesGeneration.mergeStrategy.QXPOLV_Val); });
  };
  const auto writeStrategy = [&](uint32_t value) {
    inv::Settings settings;
    settings.rulesGeneration.mergeStrategy = Enum<inv::RulesMergeStrategy>(value, false, false);
    Apply(settings);
    return rules.m_mergeStrategy;
  };
  // Pairs are product value then settings value, e.g. {12, 2} stores settings type 2 as 12; the
  // last two pairs are crossed, 9 with 7 and 10 with 6.
  const EnumTableCase tables[] = {
      {"scan object type",
       {{0, 0}, {1, 1}, {12, 2}, {3, 3}, {2, 4}, {8, 5}, {9, 7}, {10, 6}},
       readType,
       writeType,
       4,
       "unsigned int -> enum dremo_settings_compatibility::orvo::InventoryScan::ScanObjectType",
       8,
       "enum dremo_settings_compatibility::orvo::InventoryScan::ScanObjectType -> unsigned int"},
      {"criterion",
       {{0, 0}, {1, 1}, {2, 2}},
       readCriterion,
       writeCriterion,
       3,
       "unsigned int -> enum dremo_settings_compatibility::orvo::InventoryScan::Criterion",
       3,
       "enum dremo_settings_compatibility::orvo::InventoryScan::Criterion -> unsigned int"},
      {"merge strategy",
       {{0, 0}, {1, 1}, {2, 2}},
       readStrategy,
       writeStrategy,
       3,
       "unsigned int -> enum dremo_settings_compatibility::orvo::InventoryScan::RulesMergeStrategy",
       3,
       "enum dremo_settings_compatibility::orvo::InventoryScan::RulesMergeStrategy -> unsigned int"},
  };
  // Each table is checked both ways with its own helpers.
  for (const EnumTableCase& table : tables) ExpectEnumTable(table);
}

TEST_F(InventoryScanConverter, AScanFlagsListTheHeapCannotResizeFailsBeforeItsRecordsAreWritten) {
  inv::Settings before;
  before.scanObjectsWithFlags.QXPOLV_Val.push_back(Object(1, u"C:\\", false, false, false, false));
  inv::Settings settings = Changed();
  // Each block the write asks for is refused in turn; a refusal while the scan objects are
  // built keeps the old objects, one while the flags list grows keeps the old flags.
  bool flagsRefused = false;
  const auto apply = [&] {
    bool listRefused = false;
    const Outcome outcome = RunOperation([&] {
      // A refusal that comes out as a thrown bad_alloc is caught and noted, not left to end the
      // run.
      try {
        Apply(settings);
      } catch (const std::bad_alloc&) {
        listRefused = true;
      }
    });
    return std::make_pair(outcome, listRefused);
  };
  // Runs the setup and the write once per block the write asks for, refusing that block, and then
  // calls the check with the point and the result.
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(),
      [&] {
        // A new record each time: one that a run grew would take the next run's lists without a
        // new block.
        store_.profiles[profile_name].m_settings.m_settingsObject.reset();
        Product();
        // Writes one object with all flags off, so the old flags record reads 0 for executables.
        Apply(before);
      },
      apply,
      [&](const allocation_sweep::Point& point, const std::pair<Outcome, bool>& ended) {
        const auto& [outcome, listRefused] = ended;
        const cStructA4659C2A& product = Product();
        // A run with nothing refused must round-trip the whole structure.
        if (outcome.ok && !listRefused) {
          EXPECT_EQ(Json(Read()), Json(settings));
          return;
        }
        if (outcome.file == converter_file) {
          flagsRefused = true;
          // A refusal while the flags list grows is reported at this place in the converter, with
          // this result code.
          EXPECT_EQ(outcome.line, 262);
          EXPECT_EQ(outcome.result, qor::make_result(0x80000041));
          // The three scan objects are already in place when the flags list fails to grow.
          EXPECT_EQ(product.m_scanObjects.count(), 3u) << "the objects were written before";
          ASSERT_EQ(product.m_scanFlags.count(), 1u);
          EXPECT_EQ(product.m_scanFlags[0].m_scanExecutables, 0u) << "the old record is untouched";
        } else if (product.m_scanObjects.count() == 1) {
          EXPECT_TRUE(point.leaves_no_block());
        }
      });
  // The run with nothing refused finishes and throws no bad_alloc.
  EXPECT_TRUE(good.outcome.first.ok);
  EXPECT_FALSE(good.outcome.second);
  EXPECT_TRUE(flagsRefused);
}

TEST_F(InventoryScanConverter, TheDispatchAndTheTaskRoutesApplyAndReadTheWholeStructure) {
  Product();
  const qor::any_struct_t applied = Holding(settings_id, Changed());
  // Applies and reads Changed through the dispatch route with these arguments and expects the same
  // structure back.
  ExpectDispatchRoundTrip(applied, {2, 3, 6}, store_);

  // A second profile record for the task route, so its write has an object of the right kind.
  ASSERT_EQ(store_.profiles["InventoryTask"].m_settings.m_settingsObject.create(cStructA4659C2A::ser_id), 0);
  inv::Settings task = Changed();
  // A different filename tells the task's write apart from the main profile's contents.
  task.rulesGeneration.filename.QXPOLV_Val = u"task.xml";
  const qor::any_struct_t taskSettings = Holding(settings_id, task);
  EXPECT_EQ(SettingsRoundTripTest::Json(TaskRoundTrip(taskSettings, "InventoryTask", "inventory")),
            SettingsRoundTripTest::Json(taskSettings));
  // The main profile still holds Changed's filename, so the task route wrote only its own record.
  EXPECT_EQ(Read().rulesGeneration.filename.QXPOLV_Val, qor::string16_t(u"C:\\rules.xml"))
      << "the task's own profile took the settings";
}

}  // namespace
