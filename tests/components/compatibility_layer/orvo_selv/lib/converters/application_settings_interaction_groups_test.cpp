// The user interaction, task control, warnings, bases validity, event threshold, removable
// drive and compatibility status groups of the general application settings, each field with
// a value and flags of its own; the enum tables of those groups and of the syslog export.
#include <gtest/gtest.h>

#include <cstdint>

#include "converter_test_support.h"
#include "converters/application_settings_converter.h"
#include "distinct_field_table.h"
#include "enum_table_check.h"

namespace {

namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using Converter = dremo_settings_compatibility::orvo::ApplicationSettingsConverter;
using Table = DistinctFieldTable<app::Settings>;

class ApplicationSettingsInteractionGroups : public ConverterTest {
 protected:
  app::Settings Get() { return Converter::GetSettings(converter_, store_); }
  void Apply(const app::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // The switches of one member each. They alternate along the rows, so that no switch has the
  // value of the row three back, whose flags it shares.
  void AddSwitches(Table& table) {
    cProductSettings& product = product_;
    const auto add = [&](const char* name, auto compatOf, uint32_t& member, bool on) {
      table.Add(
          name, compatOf, [&] { return FieldOf(product, member); }, on, on ? 1u : 0u);
    };
    // The switch is held three times and the flags it reads are those of the first copy; read
    // here from a product whose third copy alone is on.
    table.AddWith(
        "userInteraction.enableLocalInterface", [](auto& s) -> auto& { return s.userInteraction.enableLocalInterface; },
        [&] { return FieldOf(product, product.m_localInterfaceOn); }, [](qor::bool_t& value) { value = true; },
        [&product](const uint32_t& first) {
          EXPECT_EQ(first, 1u);
          EXPECT_EQ(product.m_localInterfaceOnSecondCopy, 1u);
          EXPECT_EQ(product.m_localInterfaceOnThirdCopy, 1u);
        },
        [&product](uint32_t& first) {
          first = 0;
          product.m_localInterfaceOnSecondCopy = 0;
          product.m_localInterfaceOnThirdCopy = 1;
        },
        [](const qor::bool_t& value) { EXPECT_TRUE(value); });
    add(
        "userInteraction.useSimplifiedInterface",
        [](auto& s) -> auto& { return s.userInteraction.useSimplifiedInterface; }, product.m_simplifiedInterfaceOn,
        false);
    add(
        "userInteraction.showTrayIcon", [](auto& s) -> auto& { return s.userInteraction.showTrayIcon; },
        product.m_showTrayIcon, true);
    add(
        "userInteraction.hideActivityMonitor", [](auto& s) -> auto& { return s.userInteraction.hideActivityMonitor; },
        product.m_hideActivityMonitor, false);
    add(
        "taskControl.allowLocalTasks", [](auto& s) -> auto& { return s.taskControl.allowLocalTasks; },
        product.m_allowLocalTasks, true);
    add(
        "taskControl.allowScheduleManagement", [](auto& s) -> auto& { return s.taskControl.allowScheduleManagement; },
        product.m_allowScheduleManagement, false);
    add(
        "taskControl.allowGroupTasksDisplay", [](auto& s) -> auto& { return s.taskControl.allowGroupTasksDisplay; },
        product.m_allowGroupTasksDisplay, true);
    add(
        "taskControl.allowGroupTasksControl", [](auto& s) -> auto& { return s.taskControl.allowGroupTasksControl; },
        product.m_allowGroupTasksControl, false);
  }

  // The periods, of one member each; the product keeps the very old period first.
  void AddPeriods(Table& table) {
    cProductSettings& product = product_;
    table.Add(
        "basesValidity.oldBasesPeriod", [](auto& s) -> auto& { return s.basesValidity.oldBasesPeriod; },
        [&] { return FieldOf(product, product.m_oldBasesPeriod); }, 7u, 7u);
    table.Add(
        "basesValidity.veryOldBasesPeriod", [](auto& s) -> auto& { return s.basesValidity.veryOldBasesPeriod; },
        [&] { return FieldOf(product, product.m_veryOldBasesPeriod); }, 14u, 14u);
    table.Add(
        "eventGenerationThresholds.casNotPerformedPeriod",
        [](auto& s) -> auto& { return s.eventGenerationThresholds.casNotPerformedPeriod; },
        [&] { return FieldOf(product, product.m_scanNotPerformedPeriod); }, 30u, 30u);
  }

  // The warnings are one record inside the warnings settings: applied, the whole record takes
  // the flags of the bases problems; read, every warning those of the record's first field.
  // With one pair of flags for five switches, the table tells apart only warnings of unlike
  // values; the one-hot test below does the rest.
  void AddWarnings(Table& table) {
    cProductWarnings& warnings = product_.m_warnings;
    cWarningSettings& record = warnings.m_warnings;
    const auto add = [&](const char* name, auto compatOf, uint32_t& member, bool on) -> Table& {
      return table.Add(
          name, compatOf, [&] { return FieldOf(warnings, member, record.m_threatsUntreated); }, on, on ? 1u : 0u);
    };
    add(
        "warnings.basesProblems", [](auto& s) -> auto& { return s.warnings.basesProblems; }, record.m_basesProblems,
        true);
    add(
        "warnings.threatsUntreated", [](auto& s) -> auto& { return s.warnings.threatsUntreated; },
        record.m_threatsUntreated, false)
        .SharingFlagsOf("warnings.basesProblems");
    add(
        "warnings.rebootRequired", [](auto& s) -> auto& { return s.warnings.rebootRequired; }, record.m_rebootRequired,
        true)
        .SharingFlagsOf("warnings.basesProblems");
    add(
        "warnings.protectionProblems", [](auto& s) -> auto& { return s.warnings.protectionProblems; },
        record.m_protectionProblems, false)
        .SharingFlagsOf("warnings.basesProblems");
    add(
        "warnings.updatesAvailable", [](auto& s) -> auto& { return s.warnings.updatesAvailable; },
        record.m_updatesAvailable, true)
        .SharingFlagsOf("warnings.basesProblems");
  }

  // The removable drive record has no masks: applied, it takes the flags of the size-limit
  // switch on every field; read, every field those of its first field, the scan action.
  void AddRemovableDrives(Table& table) {
    cProductSettings& product = product_;
    cRemovableDriveScanSettings& drives = product.m_removableDriveScan;
    const char* const leader = "removableDrivesScan.driveMaxSizeLimit.enabled";
    table.Add(
        leader, [](auto& s) -> auto& { return s.removableDrivesScan.driveMaxSizeLimit.enabled; },
        [&] { return FieldOf(product, drives.m_sizeLimitOn, drives.m_scanActionOnConnection); }, true, 1u);
    table
        .Add(
            "removableDrivesScan.driveMaxSizeLimit.size",
            [](auto& s) -> auto& { return s.removableDrivesScan.driveMaxSizeLimit.size; },
            [&] { return FieldOf(product, drives.m_sizeLimit, drives.m_scanActionOnConnection); }, 4096u, 4096u)
        .SharingFlagsOf(leader);
    // The compatibility action 2 is the product's 3: a value carried unconverted shows.
    table
        .Add(
            "removableDrivesScan.onConnectScanAction",
            [](auto& s) -> auto& { return s.removableDrivesScan.onConnectScanAction; },
            [&] { return FieldOf(product, drives.m_scanActionOnConnection); }, 2u, 3u)
        .SharingFlagsOf(leader);
  }

  // The two statuses, of one member each, in the other order in the product.
  void AddCompatibilityStatuses(Table& table) {
    cProductSettings& product = product_;
    const auto add = [&](const char* name, auto compatOf, uint32_t& member, uint32_t status) {
      table.Add(
          name, compatOf, [&] { return FieldOf(product, member); }, status, status);
    };
    add(
        "hsdpStatus.statusForPolicyCompatibilityIssues",
        [](auto& s) -> auto& { return s.hsdpStatus.statusForPolicyCompatibilityIssues; },
        product.m_compatibilityStatusForPolicyIssues, 0);
    add(
        "hsdpStatus.statusForTaskCompatibilityIssues",
        [](auto& s) -> auto& { return s.hsdpStatus.statusForTaskCompatibilityIssues; },
        product.m_compatibilityStatusForTaskIssues, 1);
  }

  Table Fields() {
    Table table;
    AddSwitches(table);
    AddPeriods(table);
    AddWarnings(table);
    AddRemovableDrives(table);
    AddCompatibilityStatuses(table);
    return table;
  }

  Converter converter_{host_.services()};
  cProductSettings& product_ = AddSettings<cProductSettings>("Product");
};

TEST_F(ApplicationSettingsInteractionGroups, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // The members the table turns off start on, so that a dropped write shows by its value.
  cWarningSettings& warnings = product_.m_warnings.m_warnings;
  for (uint32_t* on :
       {&product_.m_simplifiedInterfaceOn, &product_.m_hideActivityMonitor, &product_.m_allowScheduleManagement,
        &product_.m_allowGroupTasksControl, &warnings.m_threatsUntreated, &warnings.m_protectionProblems,
        &product_.m_compatibilityStatusForPolicyIssues})
    *on = 1;
  const cRemovableDriveScanSettings& drives = product_.m_removableDriveScan;
  product_.m_removableDriveScan.m_word16 = 16;
  product_.m_removableDriveScan.m_word24 = 24;
  const Table table = Fields();
  app::Settings in;
  table.Fill(in);
  // The product's field numbers from 128 on share the bits of the first 128: the bits of the
  // two bases periods are also those of the upgrade and compatibility switches, written later,
  // which are given the periods' flags here. The periods' own flags show only when read.
  SetFlags(in.additional.upgradeWithoutReboot, table.FlagsOf("basesValidity.veryOldBasesPeriod"));
  SetFlags(in.compatibility.compatibleWithRemoteAdminTool, table.FlagsOf("basesValidity.oldBasesPeriod"));
  Apply(in);
  table.ExpectApplied();

  // Each copy of the local interface switch takes its flags; the records held whole take
  // their leader's on every word, the words the settings do not name included.
  const FlagPair local = table.FlagsOf("userInteraction.enableLocalInterface");
  ExpectMemberFlags(product_, product_.m_localInterfaceOnSecondCopy, local);
  ExpectMemberFlags(product_, product_.m_localInterfaceOnThirdCopy, local);
  const FlagPair bases = table.FlagsOf("warnings.basesProblems");
  for (const uint32_t* word : {&warnings.m_threatsUntreated, &warnings.m_rebootRequired, &warnings.m_basesProblems,
                               &warnings.m_protectionProblems, &warnings.m_updatesAvailable, &warnings.m_word28}) {
    SCOPED_TRACE(product_.m_warnings.GetFieldIndex(word));
    ExpectMemberFlags(product_.m_warnings, *word, bases);
  }
  EXPECT_EQ(warnings.m_word28, 1u);
  const FlagPair limit = table.FlagsOf("removableDrivesScan.driveMaxSizeLimit.enabled");
  for (const uint32_t* word : {&drives.m_scanActionOnConnection, &drives.m_sizeLimitOn, &drives.m_word16,
                               &drives.m_sizeLimit, &drives.m_word24}) {
    SCOPED_TRACE(product_.GetFieldIndex(word));
    ExpectMemberFlags(product_, *word, limit);
  }
  EXPECT_EQ(drives.m_word16, 16u) << "a word the settings do not name";
  EXPECT_EQ(drives.m_word24, 24u) << "a word the settings do not name";
}

TEST_F(ApplicationSettingsInteractionGroups, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const Table table = Fields();
  table.FillProduct();
  // Bits that are not the ones a field reads: the later copies of the local interface switch,
  // the warnings other than the first and the drive record's words after its first.
  const FlagPair other{false, false};
  SetMemberBits(product_, product_.m_localInterfaceOnSecondCopy, other);
  SetMemberBits(product_, product_.m_localInterfaceOnThirdCopy, {true, true});
  const cWarningSettings& warnings = product_.m_warnings.m_warnings;
  for (const uint32_t* word : {&warnings.m_rebootRequired, &warnings.m_basesProblems, &warnings.m_protectionProblems,
                               &warnings.m_updatesAvailable})
    SetMemberBits(product_.m_warnings, *word, other);
  const cRemovableDriveScanSettings& drives = product_.m_removableDriveScan;
  for (const uint32_t* word : {&drives.m_sizeLimitOn, &drives.m_sizeLimit}) SetMemberBits(product_, *word, other);
  table.ExpectRead(Get());
}

// The five warnings share one pair of flags, so each is told apart by being the only one on.
TEST_F(ApplicationSettingsInteractionGroups, EachWarningTravelsInItsOwnWord) {
  using Warning = dremo_settings_compatibility::PolicyValue<qor::bool_t> app::Warnings::*;
  const struct {
    const char* name;
    Warning field;
    uint32_t cWarningSettings::*word;
  } warnings[] = {
      {"threatsUntreated", &app::Warnings::threatsUntreated, &cWarningSettings::m_threatsUntreated},
      {"rebootRequired", &app::Warnings::rebootRequired, &cWarningSettings::m_rebootRequired},
      {"basesProblems", &app::Warnings::basesProblems, &cWarningSettings::m_basesProblems},
      {"protectionProblems", &app::Warnings::protectionProblems, &cWarningSettings::m_protectionProblems},
      {"updatesAvailable", &app::Warnings::updatesAvailable, &cWarningSettings::m_updatesAvailable},
  };
  cWarningSettings& stored = product_.m_warnings.m_warnings;
  for (const auto& on : warnings) {
    SCOPED_TRACE(on.name);
    app::Settings in;
    (in.warnings.*on.field).QXPOLV_Val = true;
    Apply(in);
    for (const auto& w : warnings) EXPECT_EQ(stored.*w.word, w.word == on.word ? 1u : 0u) << w.name;

    for (const auto& w : warnings) stored.*w.word = w.word == on.word ? 1 : 0;
    const app::Settings out = Get();
    for (const auto& w : warnings) EXPECT_EQ((out.warnings.*w.field).QXPOLV_Val, w.word == on.word) << w.name;
  }
}

TEST_F(ApplicationSettingsInteractionGroups, AnyCopyOfTheLocalInterfaceSwitchTurnsItOnWithTheFirstCopysFlags) {
  const struct {
    uint32_t first, second, third;
    bool on;
  } cases[] = {{0, 0, 0, false}, {1, 0, 0, true}, {0, 1, 0, true}, {0, 0, 1, true}, {1, 1, 1, true}};
  SetMemberBits(product_, product_.m_localInterfaceOn, {false, true});
  SetMemberBits(product_, product_.m_localInterfaceOnSecondCopy, {true, false});
  SetMemberBits(product_, product_.m_localInterfaceOnThirdCopy, {true, true});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << c.second << c.third);
    product_.m_localInterfaceOn = c.first;
    product_.m_localInterfaceOnSecondCopy = c.second;
    product_.m_localInterfaceOnThirdCopy = c.third;
    const app::Settings out = Get();
    EXPECT_EQ(out.userInteraction.enableLocalInterface.QXPOLV_Val, c.on);
    ExpectFlags(out.userInteraction.enableLocalInterface, {false, true});
  }
}

TEST_F(ApplicationSettingsInteractionGroups, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  const auto driveAction = [&](uint32_t product) {
    return ReadHolding(product_.m_removableDriveScan.m_scanActionOnConnection, product,
                       [&] { return Get().removableDrivesScan.onConnectScanAction.QXPOLV_Val; });
  };
  const auto applyDriveAction = [&](uint32_t compatibility) {
    app::Settings in;
    in.removableDrivesScan.onConnectScanAction.QXPOLV_Val = compatibility;
    Apply(in);
    return product_.m_removableDriveScan.m_scanActionOnConnection;
  };
  const char* const driveRead =
      "enum enDriveScanMode -> enum dremo_settings_compatibility::orvo::ApplicationSettings::DriveScanMode";
  const char* const driveWrite =
      "enum dremo_settings_compatibility::orvo::ApplicationSettings::DriveScanMode -> enum enDriveScanMode";
  const char* const statusRead =
      "unsigned int -> enum dremo_settings_compatibility::orvo::ApplicationSettings::HsdpStatus";
  const char* const statusWrite =
      "enum dremo_settings_compatibility::orvo::ApplicationSettings::HsdpStatus -> unsigned int";
  const EnumTableCase cases[] = {
      {"drive scan mode",
       {{0, 0}, {2, 1}, {3, 2}, {4, 4}, {5, 5}},
       driveAction,
       applyDriveAction,
       1,
       driveRead,
       3,
       driveWrite},
      {"drive scan mode beyond its last row", {}, driveAction, applyDriveAction, 6, driveRead, 6, driveWrite},
      {"policy compatibility status",
       {{0, 0}, {1, 1}, {2, 2}},
       [&](uint32_t product) {
         return ReadHolding(product_.m_compatibilityStatusForPolicyIssues, product,
                            [&] { return Get().hsdpStatus.statusForPolicyCompatibilityIssues.QXPOLV_Val; });
       },
       [&](uint32_t compatibility) {
         app::Settings in;
         in.hsdpStatus.statusForPolicyCompatibilityIssues.QXPOLV_Val = compatibility;
         Apply(in);
         return product_.m_compatibilityStatusForPolicyIssues;
       },
       3,
       statusRead,
       3,
       statusWrite},
      {"task compatibility status",
       {{0, 0}, {1, 1}, {2, 2}},
       [&](uint32_t product) {
         return ReadHolding(product_.m_compatibilityStatusForTaskIssues, product,
                            [&] { return Get().hsdpStatus.statusForTaskCompatibilityIssues.QXPOLV_Val; });
       },
       [&](uint32_t compatibility) {
         app::Settings in;
         in.hsdpStatus.statusForTaskCompatibilityIssues.QXPOLV_Val = compatibility;
         Apply(in);
         return product_.m_compatibilityStatusForTaskIssues;
       },
       3,
       statusRead,
       3,
       statusWrite},
      {"syslog protocol",
       {{0, 0}, {1, 1}},
       [&](uint32_t product) {
         return ReadHolding(product_.m_syslog.m_protocol, product,
                            [&] { return Get().syslogReports.protocol.QXPOLV_Val; });
       },
       [&](uint32_t compatibility) {
         app::Settings in;
         in.syslogReports.protocol.QXPOLV_Val = compatibility;
         Apply(in);
         return product_.m_syslog.m_protocol;
       },
       2,
       "enum enSyslogProtocolType -> enum dremo_settings_compatibility::orvo::ApplicationSettings::SyslogProtocol",
       2,
       "enum dremo_settings_compatibility::orvo::ApplicationSettings::SyslogProtocol -> enum enSyslogProtocolType"},
  };
  for (const EnumTableCase& table : cases) ExpectEnumTable(table);
}

}  // namespace
