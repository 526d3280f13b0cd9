// The scan and prevention records as the catalogue writes them: file anti-virus, on-demand
// scan of objects, context scan, AMSI, behaviour detection, exploit prevention, prevention
// rules and the remediation engine.
#include <gtest/gtest.h>

#include <new>
#include <string_view>
#include <vector>

#include "allocation_sweep.h"
#include "hostenv/win32_controls.h"
#include "record_support.h"
#include "schema/structures.h"

namespace {

namespace orvo = dremo_settings_compatibility::orvo;
using schema_test::DescriptorOf;
using schema_test::FieldNames;
using schema_test::FieldOf;
using schema_test::RecordDefaults;

// Each RecordDefaults row names a record by serId and lists the members whose default is not zero.
// Dotted names such as "timeLimit.maxTime" reach into nested members, and a third list, where
// given, names members by name alone. HasDefaults checks a default instance against the row. An
// empty list, as for 0xa2494903, means every member is zero, false or empty.
TEST(ScanPreventionRecords, StartWithTheCatalogueDefaults) {
  // Both scans' detected object types: every kind but "other".
  const schema_test::Members detected_object_types = {
      {"virusesAndWorms", 1}, {"trojans", 1},     {"maliciousTools", 1},   {"adware", 1},
      {"autoDialers", 1},     {"packedFiles", 1}, {"multiPackedFiles", 1},
  };
  // The object-type list is used three times. Twice it is a record's own row, once for each scan's
  // object types. For the on-demand settings row, Under prefixes every name, so {"trojans", 1}
  // becomes {"detectedObjectTypes.trojans", 1}, and Joined merges that with the row's other
  // members. The file anti-virus settings row names detectedObjectTypes only in its third list.
  // The rows at 0x058d1281 and 0xb1e9ab7e carry the same two values.
  const std::vector<RecordDefaults> records = {
      // File anti-virus.
      {0xa33d34e0,
       {{"blockNetworkAccessPeriod", 1},
        {"terminateContainerForUncurableObjects", 1},
        {"excludeOpenFromContainerTrustedLayer", 1}}},
      {0x5d80b2aa, {{"followSymLinks", 1}}, {"settings"}},
      {0x4e6778fc,
       {{"scanAction", 5},
        {"scanFilter", 1},
        {"timeLimit.enabled", 1},
        {"timeLimit.maxTime", 60},
        {"usePelmor", 1},
        {"useDastrel", 1},
        {"compoundFilesSizeLimit.enabled", 1},
        {"compoundFilesSizeLimit.maxFileSize", 8},
        {"installationPackagesScanMode", 1},
        {"officeArchivesScanMode", 1}},
       {"detectedObjectTypes"}},
      {0x058d1281, {{"enabled", 1}, {"maxTime", 60}}},
      {0xa2494903, {}},
      {0x01377d49, {{"enabled", 1}, {"maxFileSize", 8}}},
      {0xb9a91673, detected_object_types},
      {0xb1e9ab7e, {{"enabled", 1}, {"maxTime", 60}}},  // the policy value of FileAv::TimeLimit
      // On-demand scan of objects.
      {0x09cd4838, {{"heuristicEnabled", 1}}},
      {0x4dd26a5a, {{"type", 19}}, {"settings"}},
      {0x08861fea, schema_test::Joined({{{"scanAction", 2},
                                         {"timeLimit.maxTime", 60},
                                         {"usePelmor", 1},
                                         {"useDastrel", 1},
                                         {"scanUnchangedObjects", 1},
                                         {"compoundFilesSizeLimit.maxFileSize", 8},
                                         {"ordinaryArchivesScanMode", 2},
                                         {"installationPackagesScanMode", 2},
                                         {"officeArchivesScanMode", 2}},
                                        schema_test::Under("detectedObjectTypes.", detected_object_types)})},
      {0x8d2fb81b, {{"maxTime", 60}}},
      {0xe1078ea7, {{"maxFileSize", 8}}},
      {0x4d3b4245, detected_object_types},
      // Context scan.
      {0x05260a14,
       {{"heuristicLevel", 2},
        {"heuristicOnlyLevel", 2},
        {"compoundFilesSettings.ordinaryArchivesScanMode", 2},
        {"compoundFilesSettings.installationPackagesScanMode", 2},
        {"compoundFilesSettings.officeArchivesScanMode", 2}}},
      {0xd8cc3d5a, {{"ordinaryArchivesScanMode", 2}, {"installationPackagesScanMode", 2}, {"officeArchivesScanMode", 2}}},
      {0x171d4746, {}},
      {0xe8ecab58, {}},
      // AMSI.
      {0x1af8644c,
       {{"enabled", 1},
        {"workMode", 1},
        {"action", 1},
        {"scanOfficeFiles", 1},
        {"doNotUnpackArchivesWhenBig", 1},
        {"doNotUnpackArchivesWhenBiggerThanMb", 8},
        {"useDastrel", 1}}},
      // Behaviour detection.
      {0xf7c41cb3,
       {{"enabled", 1},
        {"action", 3},
        {"localProtection", 1},
        {"sfAntiCryptor.action", 3},
        {"sfAntiCryptor.blockSessionTimeout", 60}}},
      {0x0a635881, {{"action", 3}, {"blockSessionTimeout", 60}}},
      {0xe3234dc8, {{"enabled", 1}}},
      // Exploit prevention, prevention rules, remediation engine.
      {0xae3bd2ca, {{"useProtectedProcessesList", 1}}, {"protectedProcesses"}},
      {0x912332e6, {{"enabled", 1}}},
      {0x6ba438ad, {{"workMode", 1}}},
      {0x4af6dac7, {{"objectType", 7}, {"enabled", 1}}},
      {0x609e877e, {}},
  };
  // EXPECT rather than ASSERT lets every row be checked in one run, and the serId streamed in hex
  // tells which row failed.
  for (const RecordDefaults& record : records) {
    EXPECT_TRUE(schema_test::HasDefaults(record)) << std::hex << record.serId;
  }
}

TEST(ScanPreventionRecords, ProtectThirtyOneProcessesByDefault) {
  // This is the order the default list holds, not alphabetical: "iexplore.exe" and "infopath.exe"
  // come before "firefox.exe", and "onenotem.exe" comes after "outlook.exe". Entries must
  // therefore be checked by position.
  const std::u16string_view expected[] = {
      u"acrord32.exe", u"browser.exe",  u"brosec.exe",      u"cscript.exe",         u"excel.exe",
      u"iexplore.exe", u"infopath.exe", u"firefox.exe",     u"foxitreader.exe",     u"javacpl.exe",
      u"java-rmi.exe", u"jjs.exe",      u"jp2launcher.exe", u"jusched.exe",         u"lync.exe",
      u"msaccess.exe", u"mshta.exe",    u"mspub.exe",       u"onenoteim.exe",       u"opera.exe",
      u"outlook.exe",  u"onenotem.exe", u"plugin-container.exe", u"powerpnt.exe",   u"powershell.exe",
      u"RdrCEF.exe",   u"skype.exe",    u"skypepm.exe",     u"sway.exe",            u"winword.exe",
      u"wscript.exe",
  };
  const orvo::ExploitPrevention::Settings settings;
  const auto& processes = settings.protectedProcesses.QXPOLV_Val;
  // ASSERT stops the test on a wrong count, so the loop below never indexes expected, which has
  // exactly 31 entries, past its end.
  ASSERT_EQ(processes.size(), 31u);
  EXPECT_EQ(processes.front().name, u"acrord32.exe");
  EXPECT_EQ(processes.back().name, u"wscript.exe");
  for (size_t i = 0; i < processes.size(); ++i) {
    // The stored name is viewed through data() and size(), so the comparison goes by length and
    // content.
    EXPECT_EQ(std::u16string_view(processes[i].name.data(), processes[i].name.size()), expected[i]) << i;
    EXPECT_TRUE(processes[i].enabled) << i;
  }
  // The list itself is neither mandatory nor locked, since both flags of its policy value stay
  // false. Meanwhile useProtectedProcessesList is on and system-process memory protection is off.
  EXPECT_FALSE(settings.protectedProcesses.QXPOLV_Mnd || settings.protectedProcesses.QXPOLV_ValLck);
  EXPECT_TRUE(settings.useProtectedProcessesList.QXPOLV_Val);
  EXPECT_FALSE(settings.enableSystemProcessesMemoryProtection.QXPOLV_Val);
}

// The one default of these records that allocates: a failure at any of its allocations
// leaves nothing behind.
TEST(ScanPreventionRecords, ProtectedProcessesDefaultCleansUpAfterAFailedAllocation) {
  // The live-block difference, taken while one default settings object is alive, measures how many
  // heap blocks it holds. The inner scope destroys that object before the sweep starts.
  const int64_t before = hostenv::win32::heap_live_blocks();
  int64_t blocks = 0;
  {
    const orvo::ExploitPrevention::Settings settings;
    blocks = hostenv::win32::heap_live_blocks() - before;
  }
  // More than one block means there are several allocation points to fail, the list and its names.
  // The sweep below therefore also fails allocations after others have already succeeded.
  ASSERT_GT(blocks, 1) << "the names and the list come from the heap";
  // construct turns std::bad_alloc into false, so an injected failure becomes a result for the
  // sweep instead of an exception leaving the test. Any other exception still escapes.
  const auto construct = [] {
    try {
      const orvo::ExploitPrevention::Settings settings;
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  // The last callback runs for each allocation point the sweep fails, and leaves_no_block must
  // hold at each one. A failure at the first, a middle or the last allocation must all release
  // what the constructor had already taken.
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, [] {}, construct,
      [](const allocation_sweep::Point& point, bool) { EXPECT_TRUE(point.leaves_no_block()); });
  EXPECT_TRUE(good.outcome);
}

// Settings and record types are spelled with double underscores between scopes, while policy-value
// wrappers keep the C++ template spelling with "::". NamesAre compares each serId's descriptor
// name with the string given.
TEST(ScanPreventionRecords, CarryTheirSchemaNames) {
  const schema_test::RecordName expected[] = {
      {0xa33d34e0, "dremo_settings_compatibility__orvo__FileAv__Settings"},
      {0x09cd4838, "dremo_settings_compatibility__orvo__ObjectsScan__Settings"},
      {0x05260a14, "dremo_settings_compatibility__orvo__ContextScan__Settings"},
      {0x1af8644c, "dremo_settings_compatibility__orvo__AMSI__Settings"},
      {0xf7c41cb3, "dremo_settings_compatibility__orvo__BehaviourDetection__Settings"},
      {0xae3bd2ca, "dremo_settings_compatibility__orvo__ExploitPrevention__Settings"},
      {0x6ba438ad, "dremo_settings_compatibility__orvo__Prevention__Settings"},
      {0x609e877e, "dremo_settings_compatibility__orvo__RemediationEngine__Settings"},
      {0x912332e6, "dremo_settings_compatibility__orvo__ExploitPrevention__ProtectedProcess"},
      {0x86a56a81, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::FileAv::HeuristicLevel>"},
      {0xc0768171,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::ExploitPrevention::"
       "ProtectedProcess>>"},
      {0x603cb476, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Prevention::ObjectType>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(expected));

  // Each row gives a component and two counts that CountsAre checks. RemediationEngine is the only
  // row whose second count is zero.
  const schema_test::ComponentCounts counts[] = {
      {"FileAv", 7, 12},           {"ObjectsScan", 6, 10},     {"ContextScan", 4, 7},
      {"AMSI", 1, 2},              {"BehaviourDetection", 3, 4}, {"ExploitPrevention", 2, 2},
      {"Prevention", 2, 3},        {"RemediationEngine", 1, 0},
  };
  EXPECT_TRUE(schema_test::CountsAre(counts));
}

TEST(ScanPreventionRecords, SpellTheirFieldsAsTheCatalogue) {
  using names = std::vector<std::string_view>;
  // Names are compared whole and in declaration order, so a field added, removed or moved anywhere
  // fails here. A field with a zero default, such as deleteCompoundFiles, shows up only in this
  // list and not among the defaults above.
  EXPECT_EQ(FieldNames(0x4e6778fc),
            (names{"scanAction", "deleteCompoundFiles", "scanFilter", "timeLimit", "usePelmor", "useDastrel",
                   "scanUnchangedObjects", "postponeSizeLimit", "compoundFilesSizeLimit", "ordinaryArchivesScanMode",
                   "installationPackagesScanMode", "officeArchivesScanMode", "scanEmailFormats", "detectedObjectTypes",
                   "useLocalDetectedObjectTypes"}));
  // The records at 0x5d80b2aa and 0x4dd26a5a share enabled, type, path, recursive and settings.
  // Only the first adds noEnvExpand and followSymLinks, and its followSymLinks defaults to 1,
  // while the second's type defaults to 19.
  EXPECT_EQ(FieldNames(0x5d80b2aa),
            (names{"enabled", "type", "path", "recursive", "noEnvExpand", "followSymLinks", "settings"}));
  EXPECT_EQ(FieldNames(0x4dd26a5a), (names{"enabled", "type", "path", "recursive", "settings"}));
  // scanArchives and scanInstallPackages appear here but not in the AMSI defaults above, so their
  // defaults are zero.
  EXPECT_EQ(FieldNames(0x1af8644c),
            (names{"enabled", "workMode", "action", "scanArchives", "scanInstallPackages", "scanOfficeFiles",
                   "doNotUnpackArchivesWhenBig", "doNotUnpackArchivesWhenBiggerThanMb", "useDastrel"}));
  EXPECT_EQ(FieldNames(0x4af6dac7), (names{"ruleName", "objectType", "md5", "sha256", "pathMask", "enabled"}));
}

TEST(ScanPreventionRecords, DescribeEnumerationsAndSignedLimits) {
  // An enumeration, and a policy value over one, is described by the 32-bit unsigned code with no
  // flags. The signed int32_t maxTime uses the same code and differs only by the 0x1000 flag.
  // Nested records carry the nested descriptor's serId as their code. Vectors carry the element's
  // code plus the vector flag, so sha256 reads as a vector of uint8.
  const schema_test::FieldKind expected[] = {
      {0x5d80b2aa, "type", qor::type_codes::uint32, 0},          // an enumeration as its 32-bit value
      {0x058d1281, "maxTime", qor::type_codes::uint32, 0x1000},  // int32_t
      {0x86a56a81, "QXPOLV_Val", qor::type_codes::uint32, 0},    // policy value of an enumeration
      {0xa33d34e0, "scanScope", 0x93e9b74c, qor::field_flags::nested_structure},
      {0xae3bd2ca, "protectedProcesses", 0xc0768171, qor::field_flags::nested_structure},
      {0x08861fea, "excludeFilesList", qor::type_codes::string16, qor::field_flags::vector},
      {0x4af6dac7, "sha256", qor::type_codes::uint8, qor::field_flags::vector},
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
  // The RunAs password in the shared records is the counterpart that is marked sensitive.
  EXPECT_FALSE(schema_test::IsSensitive(0x4af6dac7, "sha256")) << "a digest that names a file is no secret";
}

}  // namespace
