// The task settings records as the catalogue writes them: table rows, names, field kinds,
// defaults, sensitive fields, and the policy values registered over their structures and
// enumerations.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace orvo = dremo_settings_compatibility::orvo;
using qor::FieldDescriptor;
using qor::StructDescriptor;
using schema_test::FieldNames;
using schema_test::FieldOf;
using schema_test::Joined;
using schema_test::Members;
using schema_test::Under;

// Looks up a serId in the main table and throws invalid_argument when it is absent, so a missing
// record fails the calling test through an exception instead of a null dereference; every
// descriptor check in this file goes through it.
const StructDescriptor& descriptor(uint32_t serId) {
  const StructDescriptor* const found = schema::MainTable().Find(serId);
  if (found == nullptr) throw std::invalid_argument("not in the main table");
  return *found;
}

// Feature field names of the Orvo edition's product features in field order, 36 of them; the
// field-order test compares them with the descriptor, and the defaults tests derive their expected
// members from them.
const std::vector<std::string_view> orvo_features = {
    "WholeProduct",
    "CoreAndAnvivirusScanner",
    "FileThreatProtection",
    "YELT",
    "ExploitPrevention",
    "RemediationEngine",
    "ProactiveDefense",
    "Firewall",
    "NetworkThreatProtection",
    "DeviceControl",
    "ApplicationControl",
    "DremoConnector",
    "BehaviorDetection",
    "FullScanTask",
    "CriticalAreasScanTask",
    "Updater",
    "AntiApt",
    "AmsiIoav",
    "EdrTarvel",
    "LogInspector",
    "SystemIntegrityMonitor",
    "StandaloneAMBRIK",
    "StandaloneMDR",
    "SiemTelemetry",
    "StandaloneSiemTelemetry",
    "MDRFull",
    "OrvoForNetworks",
    "OrvoPlcFeature",
    "PortableScanner",
    "StandaloneOrvoForNetworks",
    "PerformanceCounters",
    "SnmpSupport",
    "Sigma",
    "StandaloneSigma",
    "BadUsbAttackPrevention",
    "BitlockerDiskEncryption",
};

// The Selv edition lists the Orvo edition's features without the Orvo-only ones, in the same order.
std::vector<std::string_view> selv_features() {
  // The set only decides membership while the order comes from orvo_features, so removing these
  // six names leaves 36 - 6 = 30 features in the Orvo order.
  const std::set<std::string_view> orvo_only = {"OrvoForNetworks",           "OrvoPlcFeature", "PortableScanner",
                                                "StandaloneOrvoForNetworks", "Sigma",          "StandaloneSigma"};
  std::vector<std::string_view> features;
  for (const auto name : orvo_features) {
    if (orvo_only.count(name) == 0) features.push_back(name);
  }
  return features;
}

// Builds the expected defaults for a feature list by pairing each name with 0xFFFFFFFF, the same
// value the default-construction test reads from the product feature members.
Members all_features_unset(const std::vector<std::string_view>& features) {
  Members members;
  for (const auto name : features) members.emplace(std::string(name), 0xFFFFFFFF);
  return members;
}

TEST(TaskSettingsRecords, StandInTheMainTableOnly) {
  // Each entry pairs a serId with the descriptor name, which spells the namespace path of the
  // class with double underscores between the parts.
  const struct {
    uint32_t serId;
    const char* name;
  } structures[] = {
      {0xfb5602ca, "dremo_settings_compatibility__orvo__IocScanTask__Settings"},
      {0xdd53540f, "dremo_settings_compatibility__orvo__IocScanTask__ProcessItem"},
      {0xc312bf4c, "dremo_settings_compatibility__orvo__IocScanTask__FileItem"},
      {0x5e1e3722, "dremo_settings_compatibility__orvo__IocScanTask__RegistryItem"},
      {0x80cff6e5, "dremo_settings_compatibility__orvo__IocScanTask__EventLogItem"},
      {0x4e198ad7, "dremo_settings_compatibility__orvo__IocScanTask__RemediationActions"},
      {0x043f9e4a, "dremo_settings_compatibility__orvo__IocScanTask__HistoricalScan"},
      {0x4e7946b1, "dremo_settings_compatibility__orvo__ModifyInstallationOrvo__Settings"},
      {0xc5a683ac, "dremo_settings_compatibility__orvo__ModifyInstallationOrvo__ProductFeatures"},
      {0xce277ba5, "dremo_settings_compatibility__orvo__ModifyInstallationOrvo__PasswordProtectionSettings"},
      {0xe585cffb, "dremo_settings_compatibility__orvo__ModifyInstallationSelv__Settings"},
      {0x0bcccfd3, "dremo_settings_compatibility__orvo__ModifyInstallationSelv__ProductFeatures"},
      {0x811a6481, "dremo_settings_compatibility__orvo__ModifyInstallationSelv__PasswordProtectionSettings"},
      {0xa23d5680, "dremo_settings_compatibility__orvo__InventoryScan__Settings"},
      {0x5bcb09b5, "dremo_settings_compatibility__orvo__InventoryScan__ScanObjectWithFlags"},
      {0x9bc1d879, "dremo_settings_compatibility__orvo__InventoryScan__ScanObject"},
      {0x646b31d7, "dremo_settings_compatibility__orvo__InventoryScan__ScanFlags"},
      {0x31d59570, "dremo_settings_compatibility__orvo__InventoryScan__RulesGeneration"},
      {0x62ce2ee0, "dremo_settings_compatibility__orvo__InventoryScan__RulesSettings"},
      {0x265141b2, "dremo_settings_compatibility__orvo__InventoryScan__Principal"},
      {0x0b00a585, "dremo_settings_compatibility__orvo__InventoryScan__Exclusion"},
      {0x20cb9910, "dremo_settings_compatibility__orvo__OvalScanTask__OvalScanTaskSettings"},
      {0xb9c45637, "dremo_settings_compatibility__orvo__OvalScanTask__Package"},
      {0xabf14ec0, "dremo_settings_compatibility__orvo__OvalScanTask__Definition"},
      {0xff7718de, "dremo_settings_compatibility__orvo__OvalScanTask__Directive"},
      {0x0a318de1, "dremo_settings_compatibility__orvo__Updater__Settings"},
      {0xdbde443d, "dremo_settings_compatibility__orvo__Updater__PerModeSettings"},
      {0x199d757f, "dremo_settings_compatibility__orvo__Updater__UpdaterSource"},
      {0x212f4182, "dremo_settings_compatibility__orvo__QuarantineFile__Settings"},
      {0x6595d830, "dremo_settings_compatibility__orvo__QuarantineFile__QuarantineFileInfo"},
      {0xeb121ca5, "dremo_settings_compatibility__orvo__QuarantineFile__QuarantineFileId"},
      {0x98648e1f, "dremo_settings_compatibility__orvo__GetFile__Settings"},
      {0xda5e7266, "dremo_settings_compatibility__orvo__GetFile__GetFileInfo"},
      {0x21f754f0, "dremo_settings_compatibility__orvo__GetFile__GetFileId"},
      {0xf8feb72a, "dremo_settings_compatibility__orvo__KillProcess__Settings"},
      {0x1e55606e, "dremo_settings_compatibility__orvo__KillProcess__FileId"},
      {0x44dcec50, "dremo_settings_compatibility__orvo__DeleteFile__Settings"},
      {0xc218a202, "dremo_settings_compatibility__orvo__DeleteFile__FileId"},
      {0x8070507b, "dremo_settings_compatibility__orvo__RunProgram__Settings"},
      {0xf3975576, "dremo_settings_compatibility__orvo__DremoServerBinding__Settings"},
      {0xa00fd8b5, "dremo_settings_compatibility__orvo__IntegrityCheck__Settings"},
      {0xecd2a91b, "dremo_settings_compatibility__orvo__RollbackUpdate__Settings"},
  };
  // descriptor() throws for an id missing from the main table; the second check reports its
  // failure with the structure's name so the failing entry can be found.
  for (const auto& s : structures) {
    EXPECT_STREQ(descriptor(s.serId).name, s.name);
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(s.serId)) << s.name;
  }
}

// The registry entries over the task structures and enumerations: name, and how the value is
// described (an enumeration is a 32-bit value, a structure is held by value).
TEST(TaskSettingsRecords, RegisterTheirPolicyValues) {
  // Each entry gives the instance serId, its full C++ name, and the code and flags words expected
  // on the value field; in this table the code is the held structure's serId or 0x12 for an
  // enumeration, and the flags are 0x20010000 with a structure, 0x12000 with a vector of
  // structures, 0x2000 with a vector of enumerations and 0 with a single enumeration.
  const struct {
    uint32_t serId;
    const char* name;
    uint32_t value_code;
    uint32_t value_flags;
  } instances[] = {
      {0x499c05f8, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DeleteFile::FileId>",
       0xc218a202, 0x20010000},
      {0x42150575,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DeleteFile::HashType>", 0x12, 0},
      {0x338625bf,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DremoServerBinding::BindingType>",
       0x12, 0},
      {0x1acc793e, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::GetFile::GetFileId>",
       0x21f754f0, 0x20010000},
      {0xd1d14b7f,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::GetFile::"
       "GetFileInfo>>",
       0xda5e7266, 0x12000},
      {0x2c21c1aa, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::GetFile::HashType>",
       0x12, 0},
      {0x4e4dc7a4,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::GetFile::InitiatorType>", 0x12,
       0},
      {0x20a9f157,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::GetFile::ObjectAddedBy>", 0x12,
       0},
      {0xcf5c9d38,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::InventoryScan::Criterion>", 0x12,
       0},
      {0x41c569ad,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::InventoryScan::"
       "Exclusion>>",
       0x0b00a585, 0x12000},
      {0x76a5c2a9,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::InventoryScan::"
       "Principal>>",
       0x265141b2, 0x12000},
      {0xccf7bab0,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::InventoryScan::RulesGeneration>",
       0x31d59570, 0x20010000},
      {0x5a9b1bd4,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::InventoryScan::"
       "RulesMergeStrategy>",
       0x12, 0},
      {0x7bf0bcc8,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::InventoryScan::RulesSettings>",
       0x62ce2ee0, 0x20010000},
      {0x2921d9e7,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::InventoryScan::ScanFlags>",
       0x646b31d7, 0x20010000},
      {0x4014e7ab,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::InventoryScan::ScanObjectType>",
       0x12, 0},
      {0xb80f9785,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::InventoryScan::"
       "ScanObjectWithFlags>>",
       0x5bcb09b5, 0x12000},
      {0xb07daca3,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IocScanTask::EventLogItem>",
       0x80cff6e5, 0x20010000},
      {0x1aa617f5,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IocScanTask::FileItem>",
       0xc312bf4c, 0x20010000},
      {0xa95d5d04,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IocScanTask::HistoricalScan>",
       0x043f9e4a, 0x20010000},
      {0xabbd0529,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::IocScanTask::"
       "IocScannerActions>>",
       0x12, 0x2000},
      {0xa190bb64,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IocScanTask::ProcessItem>",
       0xdd53540f, 0x20010000},
      {0xb5a32a71,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IocScanTask::RegistryItem>",
       0x5e1e3722, 0x20010000},
      {0xbd73210a,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IocScanTask::RemediationActions>",
       0x4e198ad7, 0x20010000},
      {0xd2a88963, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::KillProcess::FileId>",
       0x1e55606e, 0x20010000},
      {0x34ae029b,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::KillProcess::HashType>", 0x12, 0},
      {0x145b5bad,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationOrvo::"
       "ActionType>",
       0x12, 0},
      {0xadc3fdb2,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationOrvo::"
       "PasswordProtectionSettings>",
       0xce277ba5, 0x20010000},
      {0x417cf128,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationOrvo::"
       "ProductFeatures>",
       0xc5a683ac, 0x20010000},
      {0xe2ff6175,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationOrvo::"
       "RealTimeProtectionMode>",
       0x12, 0},
      {0x371cce25,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationSelv::"
       "ActionType>",
       0x12, 0},
      {0x918f247c,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationSelv::"
       "PasswordProtectionSettings>",
       0x811a6481, 0x20010000},
      {0x8108f7c9,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationSelv::"
       "ProductFeatures>",
       0x0bcccfd3, 0x20010000},
      {0xeb6e87c2,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ModifyInstallationSelv::"
       "RealTimeProtectionMode>",
       0x12, 0},
      {0xfb1349ec,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::OvalScanTask::"
       "Definition>>",
       0xabf14ec0, 0x12000},
      {0xac3cc9df,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::OvalScanTask::DefinitionClass>",
       0x12, 0},
      {0x8d69a306,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::OvalScanTask::"
       "Directive>>",
       0xff7718de, 0x12000},
      {0x8cea7149,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::OvalScanTask::"
       "Package>>",
       0xb9c45637, 0x12000},
      {0xee416df5,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::OvalScanTask::ScanMode>", 0x12,
       0},
      {0xb88705e7,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::QuarantineFile::HashType>", 0x12,
       0},
      {0xdfd94cc1,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::QuarantineFile::InitiatorType>",
       0x12, 0},
      {0xb13d7a32,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::QuarantineFile::ObjectAddedBy>",
       0x12, 0},
      {0x4456bc92,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::QuarantineFile::"
       "QuarantineFileId>",
       0xeb121ca5, 0x20010000},
      {0x0f2f2797,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::QuarantineFile::"
       "QuarantineFileInfo>>",
       0x6595d830, 0x12000},
      {0x694167f4,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Updater::PerModeSettings>",
       0xdbde443d, 0x20010000},
      {0x7c882862,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Updater::RetranslationModeType>",
       0x12, 0},
      {0x558614d4,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::Updater::"
       "UpdaterSource>>",
       0x199d757f, 0x12000},
      {0x339287ac,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Updater::UpdaterSourceType>",
       0x12, 0},
  };
  for (const auto& pv : instances) {
    const StructDescriptor& d = descriptor(pv.serId);
    EXPECT_STREQ(d.name, pv.name);
    // Every policy value has exactly these three fields in this order, so fields[0] is the value
    // and fields[1] and fields[2] are the two flags.
    EXPECT_EQ(FieldNames(pv.serId), (std::vector<std::string_view>{"QXPOLV_Val", "QXPOLV_Mnd", "QXPOLV_ValLck"}))
        << pv.name;
    EXPECT_EQ(d.fields[0].code, pv.value_code) << pv.name;
    EXPECT_EQ(d.fields[0].flags, pv.value_flags) << pv.name;
    // Both flag fields carry the code 0x26 whatever the type of the value.
    EXPECT_EQ(d.fields[1].code, 0x26u) << pv.name;
    EXPECT_EQ(d.fields[2].code, 0x26u) << pv.name;

    // A default instance holds the default of its value, flags cleared.
    const Members expected = pv.value_flags == 0x20010000 ? schema_test::DefaultMembers(pv.value_code) : Members{};
    EXPECT_TRUE(schema_test::HasDefaults({pv.serId, expected})) << pv.name;

    // 0x145b5bad is the one instance expected in two rows of the main table; every other instance
    // is expected in exactly one.
    EXPECT_EQ(schema_test::RowsListing(schema::MainTable(), pv.serId), pv.serId == 0x145b5bad ? 2u : 1u) << pv.name;
  }
}

// Every default of this group that is not zero, false or empty, structure by structure.
TEST(TaskSettingsRecords, DefaultsAreThoseOfTheCatalogue) {
  // ScanningDepth is the one negative default here, -86400; the default-construction test reads
  // the same value from the class.
  const Members historical_scan = {{"ScanningDepth", -86400}};
  const Members orvo_features_unset = all_features_unset(orvo_features);
  const Members selv_features_unset = all_features_unset(selv_features());
  const Members real_time_protection = {{"runRealTimeProtection", 1}, {"realTimeProtectionMode", 2}};
  const Members scan_flags = {{"scanExe", 1}, {"scanMsi", 1}};
  const Members rules_settings = {{"useCertificateThumbprint", 1}, {"reserveCriterion", 1}};
  // Under puts a member list beneath a field prefix and Joined merges lists, so rules_generation
  // holds, for example, rulesSettings.useCertificateThumbprint set to 1 next to its own three
  // members.
  const Members rules_generation =
      Joined({Under("rulesSettings.", rules_settings),
              {{"mergeStrategy", 2}, {"writeRulesToFile", 1}, {"addProtectedDeviceDetailsToFilename", 1}}});
  const Members per_mode = {{"updateBases", 1}, {"memoryRequeriedForDiskIoOptimization", 640}};
  const Members object_added_by = {{"objectAddedBy", 1}};

  // Each entry is a serId and its expected non-zero defaults, with {} meaning every member is
  // zero, false or empty; a structure nested in another appears through its prefix, so 0xa23d5680
  // carries rules_generation, which in turn carries rules_settings.
  const schema_test::RecordDefaults expected[] = {
      {0xfb5602ca, Under("HistoricalScan.", historical_scan)},
      {0xdd53540f, {}},
      {0xc312bf4c, {}},
      {0x5e1e3722, {}},
      {0x80cff6e5, {}},
      {0x4e198ad7, {}},
      {0x043f9e4a, historical_scan},
      {0x4e7946b1, Joined({Under("productFeatures.", orvo_features_unset), real_time_protection})},
      {0xc5a683ac, orvo_features_unset},
      {0xce277ba5, {}},
      {0xe585cffb, Joined({Under("productFeatures.", selv_features_unset), real_time_protection})},
      {0x0bcccfd3, selv_features_unset},
      {0x811a6481, {}},
      {0xa23d5680, Under("rulesGeneration.", rules_generation)},
      {0x5bcb09b5, Under("scanFlags.", scan_flags)},
      {0x9bc1d879, {}},
      {0x646b31d7, scan_flags},
      {0x31d59570, rules_generation},
      {0x62ce2ee0, rules_settings},
      {0x265141b2, {}},
      {0x0b00a585, {{"isRecursive", 1}}},
      {0x20cb9910, {}},
      {0xb9c45637, {}},
      {0xabf14ec0, {}},
      {0xff7718de, {{"includeTrueDefinition", 1}}},
      {0x0a318de1, Joined({Under("local.", per_mode), Under("mobile.", per_mode)})},
      {0xdbde443d, per_mode},
      {0x199d757f, {{"type", 3}}},
      {0x212f4182, object_added_by},
      {0x6595d830, {{"deleteOriginalFile", 1}}},
      {0xeb121ca5, {}},
      {0x98648e1f, object_added_by},
      {0xda5e7266, {}},
      {0x21f754f0, {}},
      {0xf8feb72a, {}},
      {0x1e55606e, {}},
      {0x44dcec50, {}},
      {0xc218a202, {}},
      {0x8070507b, {}},
      {0xf3975576, {}},
      {0xa00fd8b5, {}},
      {0xecd2a91b, {}},
  };
  // The size checks guard the feature lists themselves, since a name dropped from a list would
  // also drop out of the expected defaults built from it.
  for (const auto& e : expected) EXPECT_TRUE(schema_test::HasDefaults(e));
  EXPECT_EQ(orvo_features_unset.size(), 36u);
  EXPECT_EQ(selv_features_unset.size(), 30u);
}

TEST(TaskSettingsRecords, DefaultConstructionAgrees) {
  // Default construction of the classes must give the values the catalogue records, read straight
  // from the members, with the flags still cleared.
  const orvo::IocScanTask::HistoricalScan scan;
  EXPECT_EQ(scan.ScanningDepth.QXPOLV_Val, -86400);
  EXPECT_FALSE(scan.UseHistoricalScan.QXPOLV_Val);
  EXPECT_FALSE(scan.ScanningDepth.QXPOLV_Mnd || scan.ScanningDepth.QXPOLV_ValLck);

  const orvo::ModifyInstallationOrvo::Settings orvo_edition;
  // Two features, one of them the last in the list, spot-check the unset value 0xFFFFFFFF in the
  // class.
  EXPECT_EQ(orvo_edition.productFeatures.CoreAndAnvivirusScanner.QXPOLV_Val, 0xFFFFFFFFu);
  EXPECT_EQ(orvo_edition.productFeatures.BitlockerDiskEncryption.QXPOLV_Val, 0xFFFFFFFFu);
  EXPECT_TRUE(orvo_edition.runRealTimeProtection.QXPOLV_Val);
  EXPECT_EQ(orvo_edition.realTimeProtectionMode.QXPOLV_Val, 2u);

  const orvo::Updater::Settings updater;
  EXPECT_TRUE(updater.mobile.updateBases.QXPOLV_Val);
  EXPECT_EQ(updater.local.memoryRequeriedForDiskIoOptimization.QXPOLV_Val, 640u);

  const orvo::InventoryScan::ScanObjectWithFlags object;
  EXPECT_TRUE(object.scanFlags.scanExe && object.scanFlags.scanMsi);
  EXPECT_FALSE(object.enabled);
}

TEST(TaskSettingsRecords, ListTheirFieldsInOrder) {
  using names = std::vector<std::string_view>;
  // Both feature lists must match the descriptor fields one for one and in order, so reordering
  // either side fails here.
  EXPECT_EQ(FieldNames(0xc5a683ac), orvo_features);
  EXPECT_EQ(FieldNames(0x0bcccfd3), selv_features());
  EXPECT_EQ(FieldNames(0xfb5602ca),
            (names{"UseProcessItem",        "UseFileItem",       "UseRegistryItem", "UseVolumeItem",
                   "UseServiceItem",        "UseEventLogItem",   "UseUserItem",     "UsePortItem",
                   "UseArpEntryItem",       "UseSystemInfoItem", "UseDnsEntryItem", "UseUrlHistoryItem",
                   "UseHistoryNetworkItem", "ProcessItem",       "FileItem",        "RegistryItem",
                   "EventLogItem",          "IocData",           "Remediation",     "HistoricalScan",
                   "AutoGenerated",         "UseEmailItem",      "UseRouteItem"}));
  EXPECT_EQ(FieldNames(0xdbde443d),
            (names{"sources", "useRegion", "region", "updateBases", "downloadUpdatesOfApplicationModules",
                   "installOnlyApprovedUpdates", "copyUpdatesToFolder", "retranslationMode", "copyUpdatesToFolderPath",
                   "useDiskIoOptimization", "memoryRequeriedForDiskIoOptimization"}));
  EXPECT_EQ(FieldNames(0x20cb9910), (names{"packages", "scan_mode", "definitions", "useDirectives", "directives"}));
  EXPECT_EQ(FieldNames(0xf3975576),
            (names{"type", "passwordHash", "passwordSalt", "prevMasterPassword", "passwordDynamicHash", "iterations"}));
  // The unnamed first field that holds the base structure is listed as "(base)".
  EXPECT_EQ(FieldNames(0x5bcb09b5), (names{"(base)", "scanFlags"}));
}

// Code and flags words of fields that show each kind of member; policy-value fields name
// their instance.
TEST(TaskSettingsRecords, DescribeEachKindOfMember) {
  // Each entry gives a structure serId, a field name and the expected code and flags words; where
  // the code names a policy-value instance, the trailing comment names it. 0xc7954d84 is shared by
  // timeLimit and pid, both int32_t values.
  const schema_test::FieldKind expected[] = {
      {0xfb5602ca, "UseProcessItem", 0xa0fc73cf, 0x20010000},  // PolicyValue<bool_t>
      {0xfb5602ca, "ProcessItem", 0xdd53540f, 0x20010000},     // held by value
      {0xfb5602ca, "IocData", 0xeb1704a4, 0x20010000},         // PolicyValue<qor::blob_t>
      {0x043f9e4a, "ScanningDepth", 0x2a1e9d28, 0x20010000},   // PolicyValue<int64_t>
      {0x4e198ad7, "Actions", 0xabbd0529, 0x20010000},         // vector of enumeration values
      {0xc312bf4c, "Excludes", 0x36e148c6, 0x20010000},        // PolicyValue<qor::vector_t<qor::string16_t>>
      {0x80cff6e5, "DateTime", 0x4f9ab936, 0x20010000},        // PolicyValue<uint64_t>, not a datetime_t
      {0x4e7946b1, "realTimeProtectionMode", 0xe2ff6175, 0x20010000},
      {0xc5a683ac, "WholeProduct", 0x145b5bad, 0x20010000},
      {0x0bcccfd3, "WholeProduct", 0x371cce25, 0x20010000},
      {0xa23d5680, "scanObjectsWithFlags", 0xb80f9785, 0x20010000},
      {0xa23d5680, "timeLimit", 0xc7954d84, 0x20010000},  // PolicyValue<int32_t>
      {0xf8feb72a, "pid", 0xc7954d84, 0x20010000},
      {0x8070507b, "image", 0xdc9db86b, 0x20010000},  // PolicyValue<qor::string8_t>
      {0x9bc1d879, "type", 0x12, 0},                  // enumeration as a 32-bit value
      {0x265141b2, "sid", 0x0f, 0x2000},
      {0xeb121ca5, "md5FileHash", 0x0f, 0x2000},
      {0xff7718de, "definitionClass", 0x12, 0},
      {0x6595d830, "fileId", 0xeb121ca5, 0x20010000},
      {0x0a318de1, "mobile", 0xdbde443d, 0x20010000},
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
  // The signed values of the policy values these fields use.
  EXPECT_EQ(descriptor(0x2a1e9d28).fields[0].flags, 0x1000u);
  EXPECT_EQ(descriptor(0xc7954d84).fields[0].flags, 0x1000u);
}

TEST(TaskSettingsRecords, ScanObjectWithFlagsStartsAfterItsBase) {
  const StructDescriptor& with_flags = descriptor(0x5bcb09b5);
  // The base is held as an unnamed field at offset 0, and its nested descriptor is the ScanObject
  // descriptor in size.
  const FieldDescriptor& base = with_flags.fields[0];
  EXPECT_EQ(base.code, 0x9bc1d879u);
  EXPECT_EQ(base.flags, 0x20040080u);
  EXPECT_EQ(base.name, nullptr);
  EXPECT_EQ(base.offset, 0u);
  EXPECT_EQ(base.nested()->size, descriptor(0x9bc1d879).size);
  // scanFlags starts exactly at the end of the base, and fields[2] is the terminator, so the
  // structure has exactly two fields.
  EXPECT_EQ(with_flags.fields[1].offset, descriptor(0x9bc1d879).size);
  EXPECT_TRUE(with_flags.fields[2].is_terminator());
}

// Settings without fields are still structures of their own: size 1, created, copied, moved.
TEST(TaskSettingsRecords, FieldlessSettingsAreFullStructures) {
  // The counting allocator lets the final live_blocks check show that each Create was matched by a
  // Free.
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  for (const uint32_t serId : {0xa00fd8b5u, 0xecd2a91bu}) {
    const StructDescriptor& d = descriptor(serId);
    SCOPED_TRACE(d.name);
    // Even without fields the size is 1, since a C++ object always occupies at least one byte.
    EXPECT_EQ(d.size, 1u);
    EXPECT_TRUE(d.fields[0].is_terminator());
    // The terminator, here the only entry, has the flags word 0xFFFFFFFF.
    EXPECT_EQ(d.fields[0].flags, 0xFFFFFFFFu);
    void* const created = d.typeOps->Create(nullptr, allocator.get());
    ASSERT_NE(created, nullptr);
    // The second Create takes the first instance as its source and builds a copy of it.
    void* const copy = d.typeOps->Create(created, allocator.get());
    ASSERT_NE(copy, nullptr);
    d.typeOps->CopyAssign(created, copy);
    // MoveAssign reports success as a bool, and true is expected even with nothing to move.
    EXPECT_TRUE(d.typeOps->MoveAssign(created, copy));
    // Each instance is destroyed before its block goes back to the allocator, which holds the
    // memory separately from the object's lifetime.
    d.typeOps->Destroy(copy);
    d.typeOps->Destroy(created);
    allocator->Free(copy);
    allocator->Free(created);
  }
  // The two fieldless settings still get type operations of their own and do not share one set.
  EXPECT_NE(descriptor(0xa00fd8b5).typeOps, descriptor(0xecd2a91b).typeOps);
  EXPECT_EQ(allocator->live_blocks(), 0);
}

// Passwords, password hashes and salts are secrets; hashes that identify a file are not.
TEST(TaskSettingsRecords, MarkCredentialsSensitive) {
  // SensitiveFields gives (serId, field name) pairs; the set turns each check into a count of 0 or
  // 1.
  const std::vector<std::pair<uint32_t, std::string_view>> fields = schema_test::SensitiveFields();
  const std::set<std::pair<uint32_t, std::string_view>> sensitive(fields.begin(), fields.end());
  const std::pair<uint32_t, std::string_view> secrets[] = {
      {0xf3975576, "passwordHash"},       {0xf3975576, "passwordSalt"},
      {0xf3975576, "prevMasterPassword"}, {0xf3975576, "passwordDynamicHash"},
      {0xce277ba5, "encryptedPassword"},  {0xce277ba5, "encryptedUnlockPassword"},
      {0x811a6481, "encryptedPassword"},  {0x811a6481, "encryptedUnlockPassword"},
  };
  for (const auto& secret : secrets) EXPECT_EQ(sensitive.count(secret), 1u) << secret.second;
  // File hashes, a login and an iteration count must not be marked, although some share field
  // names or structures with the secrets.
  const std::pair<uint32_t, std::string_view> not_secrets[] = {
      {0xeb121ca5, "md5FileHash"}, {0xeb121ca5, "sha256FileHash"}, {0x1e55606e, "sha256FileHash"},
      {0xc218a202, "md5FileHash"}, {0xce277ba5, "login"},          {0xf3975576, "iterations"},
  };
  for (const auto& plain : not_secrets) EXPECT_EQ(sensitive.count(plain), 0u) << plain.second;
}

TEST(TaskSettingsRecords, TraitsGiveTheSerIds) {
  // ser_id_v maps each class to its serId, and these match the descriptor ids used throughout the
  // file.
  EXPECT_EQ(schema::ser_id_v<orvo::IocScanTask::Settings>, 0xfb5602cau);
  EXPECT_EQ(schema::ser_id_v<orvo::OvalScanTask::OvalScanTaskSettings>, 0x20cb9910u);
  EXPECT_EQ(schema::ser_id_v<orvo::RollbackUpdate::Settings>, 0xecd2a91bu);
  // The two ActionType enumerations live in different namespaces and their policy values get
  // distinct ids.
  EXPECT_EQ(schema::ser_id_v<dsc::PolicyValue<orvo::ModifyInstallationOrvo::ActionType>>, 0x145b5badu);
  EXPECT_EQ(schema::ser_id_v<dsc::PolicyValue<orvo::ModifyInstallationSelv::ActionType>>, 0x371cce25u);
  EXPECT_EQ(schema::ser_id_v<dsc::PolicyValue<qor::vector_t<orvo::IocScanTask::IocScannerActions>>>, 0xabbd0529u);
  // A descriptor size equal to sizeof the class shows that the descriptor and the class agree on
  // layout size.
  EXPECT_EQ(descriptor(0xa23d5680).size, sizeof(orvo::InventoryScan::Settings));
  EXPECT_EQ(descriptor(0xb80f9785).size,
            sizeof(dsc::PolicyValue<qor::vector_t<orvo::InventoryScan::ScanObjectWithFlags>>));
}

}  // namespace
