/*
 * Checks the converter that moves file antivirus settings between the policy form
 * (FileAv::Settings, where each value carries mandatory and locked flags) and the product's
 * profiles. Those profiles are File_Monitoring, which holds cOASSettings, and an optional
 * TrustedZoneTask. A fixture builds a profile store with the monitoring settings already in place.
 * Each test then applies policy settings, reads them back through GetSettings, or calls the
 * per-entry WriteScanObject and ReadScanObject directly. Converter failures surface as
 * qor::CheckFailedException, and the tests compare its reported source line and message exactly,
 * so moving or rewording a check in the converter changes these expectations.
 */
#include "converters/file_antivirus_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "catalogue_host.h"
#include "distinct_field_table.h"
#include "enum_table_check.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "scan_entry_enums.h"

namespace {

using dremo_settings_compatibility::PolicyValue;
using dremo_settings_compatibility::orvo::FileAntivirusSettingsConverter;
namespace FileAv = dremo_settings_compatibility::orvo::FileAv;

// CheckFailure expects every caught exception to report this path, so a check raised from any
// other source file fails that expectation even when its line and message match.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/file_antivirus_settings_converter";

// Keeps only the low byte of each UTF-16 unit, so it compares texts faithfully only while they are
// ASCII, as the paths and messages in these tests are.
std::string Narrow(const qor::string16_t& text) {
  std::string out;
  for (const char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

// Runs `call` and answers the line and message of the qor::CheckFailedException it throws.
template <typename Call>
std::optional<std::pair<int32_t, std::string>> CheckFailure(Call&& call) {
  // Any other exception type escapes to the test. A call that returns normally yields nullopt,
  // which callers reject with ASSERT_TRUE before they use the pair.
  try {
    call();
  } catch (const qor::CheckFailedException& e) {
    // The file check runs inside the catch, so a wrong file is reported as a test failure but the
    // line and message are still returned for the caller's own checks.
    EXPECT_STREQ(e.file(), source_file);
    return std::make_pair(e.line(), Narrow(e.message()));
  }
  return std::nullopt;
}

// Compares the value and both flags of one policy field. The expected parameter takes the field's
// own value type, so a literal such as 3u converts to it instead of taking part in deduction.
template <typename T>
void ExpectPolicy(const PolicyValue<T>& value, decltype(value.QXPOLV_Val) expected, bool mandatory, bool locked) {
  EXPECT_EQ(value.QXPOLV_Val, expected);
  EXPECT_EQ(value.QXPOLV_Mnd, mandatory);
  EXPECT_EQ(value.QXPOLV_ValLck, locked);
}

// Fills one policy field. The cast lets a plain literal such as 3u or true feed fields of any
// value type, including qor::bool_t.
template <typename T, typename V>
void SetPolicy(PolicyValue<T>& target, V value, bool mandatory, bool locked) {
  target.QXPOLV_Val = static_cast<decltype(target.QXPOLV_Val)>(value);
  target.QXPOLV_Mnd = mandatory;
  target.QXPOLV_ValLck = locked;
}

// A scan object with many members set away from their defaults and a mixed set of detected types,
// so a member that is dropped or swapped on either side of the round trip shows up as a
// difference.
FileAv::ScanObject SampleObject() {
  FileAv::ScanObject object;
  object.enabled = true;
  object.type = 5;
  object.path = qor::string16_t(u"C:\\data");
  object.recursive = true;
  object.noEnvExpand = true;
  object.followSymLinks = false;
  FileAv::ScanObjectSettings& s = object.settings;
  s.scanAction = 1;
  s.deleteCompoundFiles = true;
  s.scanFilter = 2;
  // Limits are {enabled, number} pairs. The time limit 90 and the size limits 12 and 33 must come
  // back unchanged after the trip through the product entry.
  s.timeLimit = {true, 90};
  s.usePelmor = false;
  s.useDastrel = true;
  s.scanUnchangedObjects = true;
  s.postponeSizeLimit = {true, 12};
  s.compoundFilesSizeLimit = {true, 33};
  // Ordinary-archive mode 2 is kept only because scanUnchangedObjects is true; without it the
  // converter reads the mode back as 1, as the archive-mode test shows.
  s.ordinaryArchivesScanMode = 2;
  s.installationPackagesScanMode = 1;
  s.officeArchivesScanMode = 0;
  s.scanEmailFormats = true;
  // The eight switches follow the order virusesAndWorms, trojans, maliciousTools, adware,
  // autoDialers, other, packedFiles, multiPackedFiles, which is the order ExpectSameObject also
  // uses.
  s.detectedObjectTypes = {false, true, false, true, true, true, false, true};
  s.useLocalDetectedObjectTypes = true;
  return object;
}

// Compares every member of two scan objects one at a time, so a failure names the exact member
// that differs.
void ExpectSameObject(const FileAv::ScanObject& a, const FileAv::ScanObject& b) {
  EXPECT_EQ(a.enabled, b.enabled);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(Narrow(a.path), Narrow(b.path));
  EXPECT_EQ(a.recursive, b.recursive);
  EXPECT_EQ(a.noEnvExpand, b.noEnvExpand);
  EXPECT_EQ(a.followSymLinks, b.followSymLinks);
  const FileAv::ScanObjectSettings& x = a.settings;
  const FileAv::ScanObjectSettings& y = b.settings;
  EXPECT_EQ(x.scanAction, y.scanAction);
  EXPECT_EQ(x.deleteCompoundFiles, y.deleteCompoundFiles);
  EXPECT_EQ(x.scanFilter, y.scanFilter);
  EXPECT_EQ(x.timeLimit.enabled, y.timeLimit.enabled);
  EXPECT_EQ(x.timeLimit.maxTime, y.timeLimit.maxTime);
  EXPECT_EQ(x.usePelmor, y.usePelmor);
  EXPECT_EQ(x.useDastrel, y.useDastrel);
  EXPECT_EQ(x.scanUnchangedObjects, y.scanUnchangedObjects);
  EXPECT_EQ(x.postponeSizeLimit.enabled, y.postponeSizeLimit.enabled);
  EXPECT_EQ(x.postponeSizeLimit.minFileSize, y.postponeSizeLimit.minFileSize);
  EXPECT_EQ(x.compoundFilesSizeLimit.enabled, y.compoundFilesSizeLimit.enabled);
  EXPECT_EQ(x.compoundFilesSizeLimit.maxFileSize, y.compoundFilesSizeLimit.maxFileSize);
  EXPECT_EQ(x.ordinaryArchivesScanMode, y.ordinaryArchivesScanMode);
  EXPECT_EQ(x.installationPackagesScanMode, y.installationPackagesScanMode);
  EXPECT_EQ(x.officeArchivesScanMode, y.officeArchivesScanMode);
  EXPECT_EQ(x.scanEmailFormats, y.scanEmailFormats);
  const auto& t = x.detectedObjectTypes;
  const auto& u = y.detectedObjectTypes;
  // The detected types are gathered into vectors so that one expectation covers all eight and
  // prints both sets on a mismatch.
  EXPECT_EQ((std::vector<bool>{t.virusesAndWorms, t.trojans, t.maliciousTools, t.adware, t.autoDialers, t.other,
                               t.packedFiles, t.multiPackedFiles}),
            (std::vector<bool>{u.virusesAndWorms, u.trojans, u.maliciousTools, u.adware, u.autoDialers, u.other,
                               u.packedFiles, u.multiPackedFiles}));
  EXPECT_EQ(x.useLocalDetectedObjectTypes, y.useLocalDetectedObjectTypes);
}

// Gives every test a profile store whose File_Monitoring profile already holds cOASSettings. oas_
// points into that profile's settings object, so it is only meaningful while that object is not
// recreated.
class FileAntivirusConverter : public ProductStructuresTest {
 protected:
  FileAntivirusConverter() {
    // Every create and resize in these tests is checked against 0, the success result.
    EXPECT_EQ(monitoring_.m_settings.m_settingsObject.create(cOASSettings::ser_id), 0);
    oas_ = static_cast<cOASSettings*>(monitoring_.m_settings.m_settingsObject.get());
    // 10 is the product value that the heuristic-level table maps to policy level 2. With it set,
    // tests that never touch the level can still call Get, which rejects levels without a row,
    // such as 5.
    oas_->m_heuristicLevel = 10;
  }

  // Adds the TrustedZoneTask profile that carries launchCriticalAreaScan. Until it exists, Apply
  // writes only File_Monitoring and Get reads that switch as false with no flags.
  cTrustedZoneTaskSettings& AddTrustedZone() {
    cTmProfileInfo& zone = store_.profiles["TrustedZoneTask"];
    EXPECT_EQ(zone.m_settings.m_settingsObject.create(cTrustedZoneTaskSettings::ser_id), 0);
    return *static_cast<cTrustedZoneTaskSettings*>(zone.m_settings.m_settingsObject.get());
  }

  // Both pass the fixture's converter and store, so whatever Apply leaves in the store is what the
  // next Get reads.
  FileAv::Settings Get() { return FileAntivirusSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const FileAv::Settings& settings) {
    FileAntivirusSettingsConverter::ApplySettings(converter_, settings, store_);
  }

  // Member order matters: host_ must be built before converter_, which takes its services, and
  // store_ before monitoring_, which refers into its profile map.
  CatalogueHost host_{locator_, provider_};
  FileAntivirusSettingsConverter converter_{host_.services()};
  ProfileStore store_;
  cTmProfileInfo& monitoring_ = store_.profiles["File_Monitoring"];
  cOASSettings* oas_ = nullptr;
};

// Applies one full settings set under each of the four flag combinations, checks the product
// members with derived values, then reads everything back with the same flags.
TEST_F(FileAntivirusConverter, EveryFieldRoundTripsWithBothFlags) {
  AddTrustedZone();
  for (const bool mandatory : {false, true})
    for (const bool locked : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mandatory " << mandatory << ", locked " << locked);
      FileAv::Settings in;
      SetPolicy(in.enabled, true, mandatory, locked);
      SetPolicy(in.level, 3u, mandatory, locked);
      SetPolicy(in.scanMode, 2u, mandatory, locked);
      in.scanScope.QXPOLV_Val.push_back(SampleObject());
      // A default-constructed second object checks that zero and false values survive the trip,
      // not only the sample's values.
      in.scanScope.QXPOLV_Val.push_back(FileAv::ScanObject());
      in.scanScope.QXPOLV_Mnd = mandatory;
      in.scanScope.QXPOLV_ValLck = locked;
      SetPolicy(in.heuristicEnabled, true, mandatory, locked);
      SetPolicy(in.heuristicLevel, 1u, mandatory, locked);
      SetPolicy(in.blockNetworkAccess, true, mandatory, locked);
      SetPolicy(in.blockNetworkAccessPeriod, 7u, mandatory, locked);
      SetPolicy(in.excludeOpenForBackup, true, mandatory, locked);
      SetPolicy(in.terminateContainerForUncurableObjects, false, mandatory, locked);
      SetPolicy(in.excludeOpenFromContainerTrustedLayer, true, mandatory, locked);
      SetPolicy(in.launchCriticalAreaScan, true, mandatory, locked);
      Apply(in);

      // Worked values: policy scanMode 2 becomes product 3. heuristicLevel 1 becomes 3 in both
      // heuristic members. A period of 7 minutes is stored as 7 * 60 = 420 seconds. The container
      // switches false and true give the word 2.
      EXPECT_EQ(oas_->m_scanMode, 3u);
      EXPECT_EQ(oas_->m_heuristicLevel, 3u);
      EXPECT_EQ(oas_->m_secondHeuristicLevel, 3u);
      EXPECT_EQ(oas_->m_secondHeuristicOn, 1u);
      EXPECT_EQ(oas_->m_blockNetworkAccessPeriod, 420u);
      EXPECT_EQ(oas_->m_containerFlags, 2u);

      const FileAv::Settings out = Get();
      ExpectPolicy<qor::bool_t>(out.enabled, true, mandatory, locked);
      ExpectPolicy(out.level, 3u, mandatory, locked);
      ExpectPolicy(out.scanMode, 2u, mandatory, locked);
      ExpectPolicy<qor::bool_t>(out.heuristicEnabled, true, mandatory, locked);
      ExpectPolicy(out.heuristicLevel, 1u, mandatory, locked);
      ExpectPolicy<qor::bool_t>(out.blockNetworkAccess, true, mandatory, locked);
      ExpectPolicy(out.blockNetworkAccessPeriod, 7u, mandatory, locked);
      ExpectPolicy<qor::bool_t>(out.excludeOpenForBackup, true, mandatory, locked);
      ExpectPolicy<qor::bool_t>(out.terminateContainerForUncurableObjects, false, mandatory, locked);
      ExpectPolicy<qor::bool_t>(out.excludeOpenFromContainerTrustedLayer, true, mandatory, locked);
      ExpectPolicy<qor::bool_t>(out.launchCriticalAreaScan, true, mandatory, locked);
      EXPECT_EQ(out.scanScope.QXPOLV_Mnd, mandatory);
      EXPECT_EQ(out.scanScope.QXPOLV_ValLck, locked);
      ASSERT_EQ(out.scanScope.QXPOLV_Val.size(), 2u);
      ExpectSameObject(out.scanScope.QXPOLV_Val[0], in.scanScope.QXPOLV_Val[0]);
      ExpectSameObject(out.scanScope.QXPOLV_Val[1], in.scanScope.QXPOLV_Val[1]);
    }
  // Each of the four Apply calls writes File_Monitoring and then TrustedZoneTask, and Get writes
  // nothing, which gives eight names in that order.
  EXPECT_EQ(store_.written, (std::vector<std::string>{"File_Monitoring", "TrustedZoneTask", "File_Monitoring",
                                                       "TrustedZoneTask", "File_Monitoring", "TrustedZoneTask",
                                                       "File_Monitoring", "TrustedZoneTask"}));
}

// Scan object k of a distinct-value table: its numbers and texts its own, and its thirteen
// switches set by the bits of their position + 1, so that any two differ in one of four objects.
FileAv::ScanObject DistinctObject(uint32_t k) {
  // Example: switch 0 (i + 1 = 0b0001) is on only for k = 0, and switch 2 (0b0011) for k = 0 and
  // 1. Because i + 1 runs from 1 to 13, no switch is off for all four k.
  const auto on = [k](uint32_t i) { return ((i + 1) >> (k % 4) & 1) != 0; };
  // Types start at 1, so no distinct object uses type 0. k = 3 picks type 4, the only one that
  // sets the product's type flag.
  constexpr uint32_t types[] = {1, 2, 3, 4};
  FileAv::ScanObject object;
  object.enabled = on(0);
  object.type = types[k % 4];
  // The digit k keeps each path distinct. It stays a single character because the tests call this
  // with k up to 7 only.
  object.path = qor::string16_t((u"C:\\data" + std::u16string(1, u'0' + k)).c_str());
  object.recursive = on(1);
  object.noEnvExpand = on(2);
  object.followSymLinks = on(3);
  FileAv::ScanObjectSettings& s = object.settings;
  // k % 4 covers actions 0 to 3, the ones ExpectProductEntry has tables for; scanFilter k % 3
  // covers filters 0 to 2.
  s.scanAction = k % 4;
  s.deleteCompoundFiles = on(4);
  s.scanFilter = k % 3;
  // Numbers add k, so objects 4 to 7, which repeat the switch patterns of 0 to 3, still differ
  // from them in every limit and in the path.
  s.timeLimit = {on(5), static_cast<int32_t>(90 + k)};
  s.usePelmor = on(6);
  s.useDastrel = on(7);
  s.scanUnchangedObjects = on(8);
  s.postponeSizeLimit = {on(9), static_cast<int32_t>(12 + k)};
  s.compoundFilesSizeLimit = {on(10), static_cast<int32_t>(33 + k)};
  // Depth needs unchanged objects scanned.
  s.ordinaryArchivesScanMode = s.scanUnchangedObjects ? 2 : 1;
  s.installationPackagesScanMode = s.scanUnchangedObjects ? 1 : 0;
  s.officeArchivesScanMode = s.scanUnchangedObjects ? 0 : 1;
  s.scanEmailFormats = on(11);
  // Each detected type is paired with its opposite, so every object has four types on and four
  // off, and no object has all on or all off.
  s.detectedObjectTypes = {on(0), !on(0), on(1), !on(1), on(2), !on(2), on(3), !on(3)};
  s.useLocalDetectedObjectTypes = on(12);
  return object;
}

// The product's members of the entry, each by its own rule.
void ExpectProductEntry(const cScanObjectEntry& entry, const FileAv::ScanObject& object) {
  // Product switches are compared as unsigned 1 or 0.
  const auto word = [](bool on) { return on ? 1u : 0u; };
  const FileAv::ScanObjectSettings& s = object.settings;
  const cScanObject& target = entry.m_object;
  EXPECT_EQ(target.m_enabled, word(object.enabled));
  // Indexed by policy type: types 1 to 4 of the distinct objects become product codes 12, 3, 2 and
  // 8, which match rows of the enum-table test.
  constexpr uint32_t product_types[] = {0, 12, 3, 2, 8};
  EXPECT_EQ(target.m_objectType, product_types[object.type]);
  EXPECT_EQ(Narrow(qor::string16_t(target.m_path.c_str())), Narrow(object.path));
  EXPECT_EQ(target.m_recursive, word(object.recursive));
  EXPECT_EQ(target.m_noEnvExpand, word(object.noEnvExpand));
  EXPECT_EQ(target.m_followSymLinks, word(object.followSymLinks));
  EXPECT_EQ(target.m_typeFlag, word(object.type == 4));
  const cScanSettings& settings = entry.m_settings;
  // Indexed by scanAction 0 to 3. Actions 0 to 2 use action mode 4 with first and second action
  // words 1 and 1, 1 and 0, or 0 and 1. Action 3 uses mode 0 with DontBlockDetectDangerMask 4 and
  // leaves both action words 0.
  constexpr uint32_t first[] = {1, 1, 0, 0}, second[] = {1, 0, 1, 0}, modes[] = {4, 4, 4, 0}, masks[] = {0, 0, 0, 4};
  EXPECT_EQ(settings.m_firstAction, first[s.scanAction]);
  EXPECT_EQ(settings.m_secondAction, second[s.scanAction]);
  EXPECT_EQ(settings.m_actionMode, modes[s.scanAction]);
  EXPECT_EQ(entry.m_options.DontBlockDetectDangerMask, masks[s.scanAction]);
  EXPECT_EQ(settings.m_deleteCompoundFiles, word(s.deleteCompoundFiles));
  // Policy filter 0 becomes product 1, 1 becomes 0, and 2 stays 2.
  constexpr uint32_t filters[] = {1, 0, 2};
  EXPECT_EQ(settings.m_scanFilter, filters[s.scanFilter]);
  EXPECT_EQ(settings.m_timeLimitOn, word(s.timeLimit.enabled));
  EXPECT_EQ(settings.m_timeLimit, s.timeLimit.maxTime);
  EXPECT_EQ(settings.m_useQuickpass, word(s.usePelmor));
  EXPECT_EQ(settings.m_useSteadmark, word(s.useDastrel));
  EXPECT_EQ(settings.m_scanUnchangedObjects, word(s.scanUnchangedObjects));
  EXPECT_EQ(entry.m_options.m_postponeSizeLimitOn, word(s.postponeSizeLimit.enabled));
  // The policy keeps minFileSize signed and the product member is unsigned, hence the cast for the
  // comparison.
  EXPECT_EQ(entry.m_options.m_postponeSizeLimit, static_cast<uint32_t>(s.postponeSizeLimit.minFileSize));
  EXPECT_EQ(settings.m_sizeLimitOn, word(s.compoundFilesSizeLimit.enabled));
  EXPECT_EQ(settings.m_sizeLimit, s.compoundFilesSizeLimit.maxFileSize);
  // Any non-zero archive mode turns on scanning of that format. Only mode 2 of ordinary archives
  // adds deep checking, which lives in the separately created options record.
  EXPECT_EQ(settings.m_scanArchives, word(s.ordinaryArchivesScanMode != 0));
  EXPECT_EQ(settings.m_scanInstallPackages, word(s.installationPackagesScanMode != 0));
  EXPECT_EQ(settings.m_scanOfficeFormats, word(s.officeArchivesScanMode != 0));
  // If the options record is missing, ASSERT returns from this helper, so the dereference below
  // never runs on null.
  ASSERT_TRUE(settings.m_archiveOptions);
  EXPECT_EQ(settings.m_archiveOptions->m_deepCheckArchives, word(s.ordinaryArchivesScanMode == 2));
  EXPECT_EQ(settings.m_scanEmailFormats, word(s.scanEmailFormats));
  EXPECT_EQ(settings.m_useLocalDetectedTypes, word(s.useLocalDetectedObjectTypes));
  // useLocalDetectedObjectTypes is stored twice, in the settings and in the options, and
  // ReadScanObject rejects an entry where the two differ.
  EXPECT_EQ(entry.m_options.m_useLocalDetectedTypes, word(s.useLocalDetectedObjectTypes));
}

// Every field gets its own value and its own flags, so a value or flag written into, or read from,
// the wrong product member shows up as a mismatch.
TEST_F(FileAntivirusConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cTrustedZoneTaskSettings& zone = AddTrustedZone();
  cOASSettings& oas = *oas_;
  cTmProfileSettings& record = monitoring_.m_settings;
  // Each Add names a policy field, its product member, and a policy value with its product
  // counterpart. AddRaw and AddWith take four callbacks instead: fill the policy, check the
  // product after Apply, seed the product, and check the policy after Get.
  DistinctFieldTable<FileAv::Settings> table;
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
          true, 1u)
      .Add(
          "level", [](auto& s) -> auto& { return s.level; }, [&] { return FieldOf(record, record.m_level); }, 3u,
          int32_t{3})
      .Add(
          "scanMode", [](auto& s) -> auto& { return s.scanMode; }, [&] { return FieldOf(oas, oas.m_scanMode); }, 2u, 3u)
      // The period in minutes is kept in seconds and carries the flags of the switch.
      .AddRaw({"blockNetworkAccess and blockNetworkAccessPeriod",
               [](FileAv::Settings& s, FlagPair flags) {
                 // Written as 7 minutes and checked as 420 seconds. On the read side, 600 seconds
                 // read back as 10 minutes.
                 SetPolicy(s.blockNetworkAccess, true, flags.mandatory, flags.locked);
                 SetPolicy(s.blockNetworkAccessPeriod, 7u, flags.mandatory, flags.locked);
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(oas.m_blockNetworkAccess, 1u);
                 EXPECT_EQ(oas.m_blockNetworkAccessPeriod, 420u);
                 ExpectMemberFlags(oas, oas.m_blockNetworkAccess, flags);
                 ExpectMemberFlags(oas, oas.m_blockNetworkAccessPeriod, flags);
               },
               [&](FlagPair flags) {
                 oas.m_blockNetworkAccess = 1;
                 oas.m_blockNetworkAccessPeriod = 600;
                 SetMemberBits(oas, oas.m_blockNetworkAccess, flags);
                 // The period's own flags are seeded opposite to the switch's, yet the read
                 // expects the switch's flags, which shows the period's flags are taken from the
                 // switch.
                 SetMemberBits(oas, oas.m_blockNetworkAccessPeriod, {!flags.mandatory, !flags.locked});
               },
               [](const FileAv::Settings& s, FlagPair flags) {
                 ExpectPolicy<qor::bool_t>(s.blockNetworkAccess, true, flags.mandatory, flags.locked);
                 ExpectPolicy(s.blockNetworkAccessPeriod, 10u, flags.mandatory, flags.locked);
               }})
      // Both heuristic switches and levels are written, the first of each read.
      .AddRaw({"heuristicEnabled",
               [](FileAv::Settings& s, FlagPair flags) {
                 SetPolicy(s.heuristicEnabled, true, flags.mandatory, flags.locked);
               },
               [&](FlagPair flags) {
                 // Writing true sets both heuristic switches, each carrying the same flags.
                 EXPECT_EQ(oas.m_heuristicOn, 1u);
                 EXPECT_EQ(oas.m_secondHeuristicOn, 1u);
                 ExpectMemberFlags(oas, oas.m_heuristicOn, flags);
                 ExpectMemberFlags(oas, oas.m_secondHeuristicOn, flags);
               },
               [&](FlagPair flags) {
                 oas.m_heuristicOn = 1;
                 // The second switch is seeded off with opposite flags. The read still reports
                 // true with the first switch's flags, so it ignores the second.
                 oas.m_secondHeuristicOn = 0;
                 SetMemberBits(oas, oas.m_heuristicOn, flags);
                 SetMemberBits(oas, oas.m_secondHeuristicOn, {!flags.mandatory, !flags.locked});
               },
               [](const FileAv::Settings& s, FlagPair flags) {
                 ExpectPolicy<qor::bool_t>(s.heuristicEnabled, true, flags.mandatory, flags.locked);
               }})
      .AddRaw(
          {"heuristicLevel",
           [](FileAv::Settings& s, FlagPair flags) { SetPolicy(s.heuristicLevel, 2u, flags.mandatory, flags.locked); },
           [&](FlagPair flags) {
             // Policy level 2 writes product 10 to the first level and 5 to the second, rows of
             // the two heuristic-level tables.
             EXPECT_EQ(oas.m_heuristicLevel, 10u);
             EXPECT_EQ(oas.m_secondHeuristicLevel, 5u);
             ExpectMemberFlags(oas, oas.m_heuristicLevel, flags);
             ExpectMemberFlags(oas, oas.m_secondHeuristicLevel, flags);
           },
           [&](FlagPair flags) {
             // Product 3 reads as policy level 1; the second level's 5 and its opposite flags do
             // not affect the read.
             oas.m_heuristicLevel = 3;
             oas.m_secondHeuristicLevel = 5;
             SetMemberBits(oas, oas.m_heuristicLevel, flags);
             SetMemberBits(oas, oas.m_secondHeuristicLevel, {!flags.mandatory, !flags.locked});
           },
           [](const FileAv::Settings& s, FlagPair flags) {
             ExpectPolicy(s.heuristicLevel, 1u, flags.mandatory, flags.locked);
           }})
      .Add(
          "excludeOpenForBackup", [](auto& s) -> auto& { return s.excludeOpenForBackup; },
          [&] { return FieldOf(oas, oas.m_excludeOpenedForBackup); }, true, 1u)
      // Both container switches are bits of one product word with one pair of flags.
      .AddRaw(
          {"terminateContainerForUncurableObjects and excludeOpenFromContainerTrustedLayer",
           [](FileAv::Settings& s, FlagPair flags) {
             SetPolicy(s.terminateContainerForUncurableObjects, false, flags.mandatory, flags.locked);
             SetPolicy(s.excludeOpenFromContainerTrustedLayer, true, flags.mandatory, flags.locked);
           },
           [&](FlagPair flags) {
             // false and true write the word 2, and a seeded 4 reads as true and false, so
             // terminate is the 4 bit of this word and exclude the 2 bit.
             EXPECT_EQ(oas.m_containerFlags, 2u);
             ExpectMemberFlags(oas, oas.m_containerFlags, flags);
           },
           [&](FlagPair flags) {
             oas.m_containerFlags = 4;
             SetMemberBits(oas, oas.m_containerFlags, flags);
           },
           [](const FileAv::Settings& s, FlagPair flags) {
             ExpectPolicy<qor::bool_t>(s.terminateContainerForUncurableObjects, true, flags.mandatory, flags.locked);
             ExpectPolicy<qor::bool_t>(s.excludeOpenFromContainerTrustedLayer, false, flags.mandatory, flags.locked);
           }})
      // The read side is filled through the converter's own entry writer, which the write side
      // checks member by member.
      .AddWith(
          "scanScope", [](auto& s) -> auto& { return s.scanScope; }, [&] { return FieldOf(oas, oas.m_scanObjects); },
          [](auto& scope) {
            // Clearing first keeps exactly the four objects 0 to 3 in the written scope.
            scope.clear();
            for (uint32_t k = 0; k < 4; ++k) scope.push_back(DistinctObject(k));
          },
          [](const cVector<cScanObjectEntry>& scope) {
            ASSERT_EQ(scope.count(), 4u);
            for (uint32_t k = 0; k < 4; ++k) {
              SCOPED_TRACE(k);
              ExpectProductEntry(scope[k], DistinctObject(k));
            }
          },
          [](cVector<cScanObjectEntry>& scope) {
            // The seed writes objects 4 to 7, whose values differ from what the write side used,
            // so a read that merely echoed the written policy would fail.
            ASSERT_EQ(scope.resize(4), 0);
            for (uint32_t k = 0; k < 4; ++k)
              FileAntivirusSettingsConverter::WriteScanObject(DistinctObject(4 + k), scope[k]);
          },
          [](const auto& scope) {
            ASSERT_EQ(scope.size(), 4u);
            for (uint32_t k = 0; k < 4; ++k) {
              SCOPED_TRACE(k);
              ExpectSameObject(scope[k], DistinctObject(4 + k));
            }
          })
      .Add(
          "launchCriticalAreaScan", [](auto& s) -> auto& { return s.launchCriticalAreaScan; },
          [&] { return FieldOf(zone, zone.m_launchCriticalAreaScan); }, true, uint8_t{1});
  // Every row runs through the fixture's Apply and Get, so rows share the one product state that
  // the seeds prepare.
  table.Check([&](const FileAv::Settings& s) { Apply(s); }, [&] { return Get(); });
}

// One hand-made entry state for ReadScanObject: the override, action mode, danger mask and both
// action words. It ends with either the expected scanAction or, when action is empty, the reported
// line and message of the expected check failure.
struct ActionCase {
  uint32_t override;
  uint32_t mode;
  uint32_t mask;
  uint32_t first;
  uint32_t second;
  std::optional<uint32_t> action;
  int32_t line;
  const char* message;
};

TEST_F(FileAntivirusConverter, ScanActionsReadByModeMaskAndActionFlags) {
  // Mode 0 reads from the mask: 15 gives action 4, 4 gives action 3, and other masks fail. Mode 1
  // with first 1 and second 0 gives 5 and needs mask 0. Mode 4 needs mask 0 and reads the words as
  // zero or non-zero: both set give 0, first only (7 counts) gives 1, second only gives 2, neither
  // fails. Mode 2 is refused, and override 0 fails before any of these.
  const ActionCase cases[] = {
      {0, 4, 0, 1, 1, std::nullopt, 92, "dontBlockDetectDangerMaskOverride disabled"},
      {1, 0, 15, 0, 0, 4, 0, ""},
      {1, 0, 4, 1, 1, 3, 0, ""},
      {1, 0, 0, 0, 0, std::nullopt, 100, "DontBlockDetectDangerMask expected Low (4), got 0"},
      {1, 1, 0, 1, 0, 5, 0, ""},
      {1, 1, 4, 0, 0, std::nullopt, 105, "DontBlockDetectDangerMask expected Unknown (0), got 4"},
      {1, 4, 15, 1, 1, std::nullopt, 110, "DontBlockDetectDangerMask expected Unknown (0), got 15"},
      {1, 4, 0, 1, 1, 0, 0, ""},
      {1, 4, 0, 7, 0, 1, 0, ""},
      {1, 4, 0, 0, 1, 2, 0, ""},
      {1, 4, 0, 0, 0, std::nullopt, 115, ""},
      {1, 2, 0, 1, 1, std::nullopt, 121, "unexpected scan action: 2"},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "override " << c.override << ", mode " << c.mode << ", mask " << c.mask
                                    << ", flags " << c.first << c.second);
    cScanObjectEntry entry;
    // The write fills every member the read checks, so only the five members set next differ from
    // a valid entry.
    ASSERT_NO_THROW(FileAntivirusSettingsConverter::WriteScanObject(FileAv::ScanObject(), entry));
    entry.m_options.dontBlockDetectDangerMaskOverride = c.override;
    entry.m_settings.m_actionMode = c.mode;
    entry.m_options.DontBlockDetectDangerMask = c.mask;
    entry.m_settings.m_firstAction = c.first;
    entry.m_settings.m_secondAction = c.second;
    if (c.action) {
      EXPECT_EQ(FileAntivirusSettingsConverter::ReadScanObject(entry).settings.scanAction, *c.action);
    } else {
      const auto failure = CheckFailure([&] { FileAntivirusSettingsConverter::ReadScanObject(entry); });
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->first, c.line);
      EXPECT_EQ(failure->second, c.message);
    }
  }
}

// Writes each action from 0 to 5 and reads it back unchanged; each write sets the mask override to
// 1, which the read requires.
TEST_F(FileAntivirusConverter, ScanActionsZeroToFiveWriteWhatReadsBackAndSixIsRefused) {
  for (uint32_t action = 0; action <= 5; ++action) {
    SCOPED_TRACE(action);
    FileAv::ScanObject object;
    object.settings.scanAction = action;
    cScanObjectEntry entry;
    FileAntivirusSettingsConverter::WriteScanObject(object, entry);
    EXPECT_EQ(entry.m_options.dontBlockDetectDangerMaskOverride, 1u);
    EXPECT_EQ(FileAntivirusSettingsConverter::ReadScanObject(entry).settings.scanAction, action);
  }
  FileAv::Settings settings;
  settings.scanScope.QXPOLV_Val.push_back(FileAv::ScanObject());
  settings.scanScope.QXPOLV_Val[0].settings.scanAction = 6;
  // Action 6 makes Apply fail with the converter's message, and the product's list of scan objects
  // stays empty, so no partial list is left behind.
  const auto failure = CheckFailure([&] { Apply(settings); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->second, "unexpected scan action: 6");
  EXPECT_TRUE(oas_->m_scanObjects.empty());
}

TEST_F(FileAntivirusConverter, ArchiveModesNeedUnchangedObjectsAndTheOptionsRecordForDepth) {
  struct Case {
    uint32_t mode;
    bool unchanged;
    uint32_t expected;
  };
  // Mode 2 survives only when unchanged objects are scanned; without them it reads back as 1,
  // while 0 and 1 come back as written.
  for (const Case c : {Case{0, true, 0}, Case{1, true, 1}, Case{2, true, 2}, Case{2, false, 1}, Case{1, false, 1}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", unchanged " << c.unchanged);
    FileAv::ScanObject object;
    object.settings.scanUnchangedObjects = c.unchanged;
    object.settings.ordinaryArchivesScanMode = c.mode;
    object.settings.installationPackagesScanMode = c.mode;
    object.settings.officeArchivesScanMode = c.mode;
    cScanObjectEntry entry;
    FileAntivirusSettingsConverter::WriteScanObject(object, entry);
    ASSERT_TRUE(entry.m_settings.m_archiveOptions);
    // The reserved word of a freshly written options record is 0.
    EXPECT_EQ(entry.m_settings.m_archiveOptions->m_reserved, 0u);
    const FileAv::ScanObjectSettings read = FileAntivirusSettingsConverter::ReadScanObject(entry).settings;
    EXPECT_EQ(read.ordinaryArchivesScanMode, c.expected);
    EXPECT_EQ(read.installationPackagesScanMode, c.expected);
    EXPECT_EQ(read.officeArchivesScanMode, c.expected);

    // Without the options record a scanned format reads shallow.
    entry.m_settings.m_archiveOptions.reset();
    // With the record reset, modes 1 and 2 both read as 1 and mode 0 as 0, since depth can be
    // known only from the record.
    EXPECT_EQ(FileAntivirusSettingsConverter::ReadScanObject(entry).settings.ordinaryArchivesScanMode,
              c.mode == 0 ? 0u : 1u);
  }
}

// Detected types travel as a list of excluded product codes. For this mix the write produces
// exactly 2 and 5, and packedFiles goes to its own member, m_packedFiles, not into the list.
TEST_F(FileAntivirusConverter, DetectedObjectTypesAreTheExcludedCodes) {
  FileAv::ScanObject object;
  object.settings.detectedObjectTypes = {true, false, true, true, false, true, true, false};
  cScanObjectEntry entry;
  FileAntivirusSettingsConverter::WriteScanObject(object, entry);
  EXPECT_EQ(std::vector<uint32_t>(entry.m_options.m_excludedDetectTypes.begin(),
                                  entry.m_options.m_excludedDetectTypes.end()),
            (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(entry.m_settings.m_packedFiles, 1u);

  // Appending a code the converter has no row for makes the read fail with a message naming that
  // code.
  ASSERT_EQ(entry.m_options.m_excludedDetectTypes.push_back(7), 0);
  const auto failure = CheckFailure([&] { FileAntivirusSettingsConverter::ReadScanObject(entry); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->first, 250);
  EXPECT_EQ(failure->second, "unknown detect type: 7");
}

// Each case writes a valid entry, then breaks one member that must be set or must agree with
// another, and expects ReadScanObject to fail at that check with its message.
TEST_F(FileAntivirusConverter, EntriesOutOfStepFailAtTheirLines) {
  struct Case {
    void (*spoil)(cScanObjectEntry&);
    int32_t line;
    const char* message;
  };
  const Case cases[] = {
      {[](cScanObjectEntry& e) { e.m_options.postponeSizeLimitOverride = 0; }, 350, "postponeSizeLimitOverride disabled"},
      {[](cScanObjectEntry& e) { e.m_settings.m_scanEmailFormatsCopy = 0; }, 361, ""},
      {[](cScanObjectEntry& e) { e.m_options.m_useLocalDetectedTypes = 0; }, 368, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FileAv::ScanObject object;
    // Both switches are turned on so that the copies spoiled below start as 1, and setting them to
    // 0 is a real change.
    object.settings.scanEmailFormats = true;
    object.settings.useLocalDetectedObjectTypes = true;
    cScanObjectEntry entry;
    FileAntivirusSettingsConverter::WriteScanObject(object, entry);
    c.spoil(entry);
    const auto failure = CheckFailure([&] { FileAntivirusSettingsConverter::ReadScanObject(entry); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->first, c.line);
    EXPECT_EQ(failure->second, c.message);
  }
}

// The product keeps seconds and the policy keeps minutes: 119 seconds read as 1 minute because the
// division drops the remainder.
TEST_F(FileAntivirusConverter, ThePeriodTravelsInWholeMinutesWithTheFlagsOfBlockNetworkAccess) {
  oas_->m_blockNetworkAccessPeriod = 119;
  EXPECT_EQ(Get().blockNetworkAccessPeriod.QXPOLV_Val, 1u);

  FileAv::Settings settings;
  // The switch carries mandatory and the period carries locked. After the round trip the period
  // reports the switch's flags, true and false.
  SetPolicy(settings.blockNetworkAccess, false, true, false);
  SetPolicy(settings.blockNetworkAccessPeriod, 1u, false, true);
  Apply(settings);
  EXPECT_EQ(oas_->m_blockNetworkAccessPeriod, 60u);
  ExpectPolicy(Get().blockNetworkAccessPeriod, 1u, true, false);

  // 0x4444445 minutes are more seconds than 32 bits hold.
  settings.blockNetworkAccessPeriod.QXPOLV_Val = 0x4444445;
  // 0x4444445 is 71582789 minutes, and 71582789 * 60 = 4294967340, which is above 4294967295, so
  // Apply fails and the stored 60 seconds stay untouched.
  const auto failure = CheckFailure([&] { Apply(settings); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->second, "blockNetworkAccessPeriod out of range: 71582789");
  EXPECT_EQ(oas_->m_blockNetworkAccessPeriod, 60u);
  // 0x4444444 minutes times 60 is 4294967280, which is 0xFFFFFFF0 and still fits in 32 bits.
  settings.blockNetworkAccessPeriod.QXPOLV_Val = 0x4444444;
  Apply(settings);
  EXPECT_EQ(oas_->m_blockNetworkAccessPeriod, 0xFFFFFFF0u);
}

// Both switches share one word and one pair of flags. 0x11 gains the 4 bit from terminate and
// keeps the 2 bit clear for exclude, giving 0x15. The flags end as those of exclude, which is
// written second.
TEST_F(FileAntivirusConverter, ContainerFlagsTakeTheFlagsOfTheSecondWrite) {
  oas_->m_containerFlags = 0x11;
  FileAv::Settings settings;
  SetPolicy(settings.terminateContainerForUncurableObjects, true, true, true);
  SetPolicy(settings.excludeOpenFromContainerTrustedLayer, false, false, false);
  Apply(settings);
  EXPECT_EQ(oas_->m_containerFlags, 0x15u);
  const FileAv::Settings read = Get();
  ExpectPolicy<qor::bool_t>(read.terminateContainerForUncurableObjects, true, false, false);
  ExpectPolicy<qor::bool_t>(read.excludeOpenFromContainerTrustedLayer, false, false, false);
}

// Apply empties the older list m_aScanObjects, marks it mandatory but not locked, and traces its
// non-empty state once. A second Apply finds it empty and adds no trace, yet keeps it mandatory.
TEST_F(FileAntivirusConverter, TheOlderScanObjectListIsEmptiedTracedOnceAndMarkedMandatory) {
  ASSERT_NE(oas_->m_aScanObjects.append(), nullptr);
  ASSERT_NE(oas_->m_aScanObjects.append(), nullptr);
  Apply(FileAv::Settings());
  EXPECT_TRUE(oas_->m_aScanObjects.empty());
  EXPECT_TRUE(oas_->TestPolicyBit(oas_->m_mandatoryMask, &oas_->m_aScanObjects));
  EXPECT_FALSE(oas_->TestPolicyBit(oas_->m_lockedMask, &oas_->m_aScanObjects));
  const std::vector<std::string> expected = {
      "[dremo_settings_compatibility::orvo::FileAntivirusSettingsConverter::ApplySettings] cOASSettings::m_aScanObjects "
      "is not empty"};
  EXPECT_EQ(host_.tracer->texts(300), expected);

  Apply(FileAv::Settings());
  EXPECT_EQ(host_.tracer->texts(300), expected);
  EXPECT_TRUE(oas_->TestPolicyBit(oas_->m_mandatoryMask, &oas_->m_aScanObjects));
}

// Without the TrustedZoneTask profile, Apply skips it. With the profile, Apply writes the switch,
// sets m_allowLocalScanExclusions to 0, and the read gets the value and flags back.
TEST_F(FileAntivirusConverter, TheCriticalAreaScanNeedsTheTrustedZoneProfile) {
  FileAv::Settings settings;
  SetPolicy(settings.launchCriticalAreaScan, true, true, true);
  Apply(settings);
  EXPECT_EQ(store_.written, std::vector<std::string>{"File_Monitoring"});
  ExpectPolicy<qor::bool_t>(Get().launchCriticalAreaScan, false, false, false);

  cTrustedZoneTaskSettings& zone = AddTrustedZone();
  Apply(settings);
  EXPECT_EQ(zone.m_launchCriticalAreaScan, 1u);
  EXPECT_EQ(zone.m_allowLocalScanExclusions, 0u);
  ExpectPolicy<qor::bool_t>(Get().launchCriticalAreaScan, true, true, true);

  // Settings of another type in the profile fail the helper's checks.
  ASSERT_EQ(store_.profiles["TrustedZoneTask"].m_settings.m_settingsObject.create(cAmsiSettings::ser_id), 0);
  // Get and Apply each fail at their own check, both raised from the converter's file.
  for (const bool apply : {false, true}) {
    try {
      if (apply)
        Apply(settings);
      else
        Get();
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(e.line(), apply ? 88 : 97);
    }
  }
}

// The wrong settings type and a missing settings object both fail Get at the same check; Apply
// fails at a different check.
TEST_F(FileAntivirusConverter, SettingsOfAnotherTypeFailTheStructureCheck) {
  ASSERT_EQ(monitoring_.m_settings.m_settingsObject.create(cODSSettings::ser_id), 0);
  EXPECT_EQ(CheckFailure([&] { Get(); })->first, 285);
  EXPECT_EQ(CheckFailure([&] { Apply(FileAv::Settings()); })->first, 401);
  monitoring_.m_settings.m_settingsObject.reset();
  EXPECT_EQ(CheckFailure([&] { Get(); })->first, 285);
}

TEST_F(FileAntivirusConverter, ArchiveOptionsThatTheRootHasNoMemoryForFailTheWriteAsLackOfMemory) {
  // Each block the write asks for fails in turn, the one of the options record among them:
  // every such write fails as lack of memory, never as the check of the missing record (line
  // 470, which would tell the host a bad policy), and a write that succeeds holds the record.
  struct Ended {
    int32_t checkLine = 0;
    bool outOfMemory = false;
    bool withOptions = false;
  };
  // Each write starts from a fresh entry and records how it ended and whether the options record
  // was left in place.
  const auto write = [] {
    Ended ended;
    cScanObjectEntry entry;
    try {
      FileAntivirusSettingsConverter::WriteScanObject(FileAv::ScanObject(), entry);
    } catch (const qor::CheckFailedException& e) {
      ended.checkLine = e.line();
    } catch (const std::bad_alloc&) {
      ended.outOfMemory = true;
    }
    ended.withOptions = static_cast<bool>(entry.m_settings.m_archiveOptions);
    return ended;
  };
  unsigned failedWrites = 0;
  // The callback sees the outcome of each run in which one allocation fails; good holds the
  // outcome of the run that succeeded.
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(), [] {}, write, [&](const allocation_sweep::Point&, const Ended& ended) {
        EXPECT_EQ(ended.checkLine, 0);
        if (!ended.outOfMemory) {
          EXPECT_TRUE(ended.withOptions);
          return;
        }
        ++failedWrites;
      });
  EXPECT_EQ(good.outcome.checkLine, 0);
  EXPECT_FALSE(good.outcome.outOfMemory);
  EXPECT_TRUE(good.outcome.withOptions);
  // At least one injected failure must reach the write, or the sweep would show nothing about
  // failing allocations.
  EXPECT_GT(failedWrites, 0u);
}

// The root's creation of archive options answers a chosen failure while the object lives.
class ArchiveOptionsRefused {
 public:
  // table_ starts as a copy of the root's current primary table, so every entry other than
  // CreateStructure keeps its behaviour.
  ArchiveOptionsRefused(tollen::Root* root, tollen::error_t refusal) : root_(root), table_(*root->primary) {
    original_ = root->primary;
    refusal_ = refusal;
    // Create is a plain function pointer and cannot capture, so it reaches the saved table and the
    // refusal through the static members. Two live instances would therefore share them.
    table_.CreateStructure = &Create;
    root_->primary = &table_;
  }
  // Restores the root's table. Copying is deleted so that no second destructor restores it again.
  ~ArchiveOptionsRefused() { root_->primary = original_; }
  ArchiveOptionsRefused(const ArchiveOptionsRefused&) = delete;
  ArchiveOptionsRefused& operator=(const ArchiveOptionsRefused&) = delete;

 private:
  static tollen::error_t Create(tollen::Root* root, uint32_t serId, cSerStruct** holder) {
    // Only the archive options structure is refused; every other creation goes to the saved table.
    return serId == cArchiveScanOptions::ser_id ? refusal_ : original_->CreateStructure(root, serId, holder);
  }

  static inline const tollen::PrimaryTable* original_ = nullptr;
  static inline tollen::error_t refusal_ = 0;
  tollen::Root* root_;
  tollen::PrimaryTable table_;
};

// Archive options that the root refuses for another reason than memory fail the write at its
// check, also over a record that the entry holds from an earlier write: writing into that one
// would keep its words.
TEST_F(FileAntivirusConverter, ArchiveOptionsThatTheRootRefusesFailTheWriteAtItsCheck) {
  cScanObjectEntry entry;
  ASSERT_EQ(entry.m_settings.m_archiveOptions.create(cArchiveScanOptions::ser_id), 0);
  entry.m_settings.m_archiveOptions->m_reserved = 7;
  // The refusal given here is not a lack of memory, so the write must stop at its check instead of
  // writing into the record the entry already holds.
  const ArchiveOptionsRefused refused(root_.root(), static_cast<tollen::error_t>(0x80000046));
  const auto failure = CheckFailure([&] { FileAntivirusSettingsConverter::WriteScanObject(SampleObject(), entry); });
  ASSERT_TRUE(failure.has_value());
  // This is the same check that the lack-of-memory sweep requires the write never to reach.
  EXPECT_EQ(failure->first, 470);
}

TEST_F(FileAntivirusConverter, AnUnknownHeuristicLevelFailsTheReadNamingItsTypes) {
  // 5 is not a row of the heuristic-level table, so Get fails, and the message names the value and
  // both types of the conversion.
  oas_->m_heuristicLevel = 5;
  try {
    Get();
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(Narrow(e.message()),
              "Unsupported value \"5\" for conversion[unsigned int -> enum "
              "dremo_settings_compatibility::orvo::FileAv::HeuristicLevel]");
  }
}

TEST_F(FileAntivirusConverter, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  using Entry = ScanEntryEnums<FileAntivirusSettingsConverter, FileAv::ScanObject>;
  // Applies default settings with one field changed through set, and returns the product settings
  // that resulted.
  const auto applied = [&](void (*set)(FileAv::Settings&, uint32_t), uint32_t value) -> cOASSettings& {
    FileAv::Settings settings;
    set(settings, value);
    Apply(settings);
    return *oas_;
  };
  // Each pair holds a product value and its policy value: read takes the product value and returns
  // the policy one, and write does the reverse. Each direction's failing value and the type names
  // its message must carry follow, where given.
  const EnumTableCase cases[] = {
      {"scan mode",
       {{6, 0}, {0, 1}, {2, 3}, {3, 2}},
       [&](uint32_t p) {
         return ReadHolding(oas_->m_scanMode, p, [&] { return static_cast<uint32_t>(Get().scanMode.QXPOLV_Val); });
       },
       [&](uint32_t c) {
         return static_cast<uint32_t>(
             applied([](FileAv::Settings& s, uint32_t v) { s.scanMode.QXPOLV_Val = v; }, c).m_scanMode);
       },
       1, "enum enWorkingMode -> enum dremo_settings_compatibility::orvo::FileAv::ScanMode", 4,
       "enum dremo_settings_compatibility::orvo::FileAv::ScanMode -> enum enWorkingMode"},
      {"scan object type",
       {{0, 0}, {1, 7}, {2, 3}, {3, 2}, {7, 8}, {8, 4}, {9, 6}, {10, 5}, {12, 1}, {18, 11}, {33, 9}, {34, 10}},
       Entry::ReadType,
       Entry::WriteType,
       4, "unsigned int -> enum dremo_settings_compatibility::orvo::FileAv::ScanObjectType", 12,
       "enum dremo_settings_compatibility::orvo::FileAv::ScanObjectType -> unsigned int"},
      {"scan filter",
       {{0, 1}, {1, 0}, {2, 2}},
       Entry::ReadFilter,
       Entry::WriteFilter,
       3, "enum enScanFilter -> enum dremo_settings_compatibility::orvo::FileAv::ScanFilter", 3,
       "enum dremo_settings_compatibility::orvo::FileAv::ScanFilter -> enum enScanFilter"},
      {"heuristic level",
       {{10, 2}, {3, 1}, {1, 0}},
       [&](uint32_t p) {
         return ReadHolding(oas_->m_heuristicLevel, p,
                            [&] { return static_cast<uint32_t>(Get().heuristicLevel.QXPOLV_Val); });
       },
       [&](uint32_t c) {
         return applied([](FileAv::Settings& s, uint32_t v) { s.heuristicLevel.QXPOLV_Val = v; }, c).m_heuristicLevel;
       },
       0, "unsigned int -> enum dremo_settings_compatibility::orvo::FileAv::HeuristicLevel", 3,
       "enum dremo_settings_compatibility::orvo::FileAv::HeuristicLevel -> unsigned int"},
      {"second heuristic level",
       {{5, 2}, {3, 1}, {1, 0}},
       nullptr,
       [&](uint32_t c) {
         return applied([](FileAv::Settings& s, uint32_t v) { s.heuristicLevel.QXPOLV_Val = v; }, c)
             .m_secondHeuristicLevel;
       },
       0, nullptr, 0, nullptr},
  };
  for (const EnumTableCase& table : cases) ExpectEnumTable(table);
}

}  // namespace
