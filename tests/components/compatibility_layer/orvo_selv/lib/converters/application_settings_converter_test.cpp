/*
 * Checks `ApplicationSettingsConverter`, which maps `app::Settings` policy values (each a value
 * with mandatory and locked flags) to a `cProductSettings` object in the "Product" profile, and
 * one field to a `cTrustedZoneTaskSettings` object in "TrustedZoneTask" when that profile exists.
 * Tables of one-to-one boolean, word and text fields drive a sweep over the flag pairs. Other
 * tests cover fields the product keeps in other shapes: whole records sharing one field's flags,
 * limit pairs, passwords, schedules, rights masks and access lists. Further tests cover enum table
 * failures and a round trip through the real settings manager. `WithEveryFlag` sets every flag by
 * rewriting the settings' JSON and parsing it back.
 */
#include "converters/application_settings_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "components/compatibility_layer/sid_conversion.h"
#include "converter_test_support.h"
#include "platform/helpers/qor_struct_from_json.h"
#include "settings_round_trip.h"

namespace {

namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using dremo_settings_compatibility::PolicyValue;
using Converter = dremo_settings_compatibility::orvo::ApplicationSettingsConverter;
using Flag = PolicyValue<qor::bool_t>;

// The type id under which the settings structure is held, serialized and parsed.
constexpr uint32_t settings_id = 0xcbf6705b;
constexpr char product_profile[] = "Product";
constexpr char trusted_zone_profile[] = "TrustedZoneTask";
// The converter's source file as check failures report it; `ExpectCheckFailure` compares against
// it together with the check's location.
const std::string source_file = ConvertersFile("application_settings_converter");

// Converts a product text to narrow form so it can be compared with plain string literals.
std::string Stored(const cStringObj& text) { return Narrow(text.ToString16()); }

// A text that tells the fields apart.
qor::string16_t FieldText(const char* name) {
  // The text is "text " followed by the name's first character, for example "text d" for
  // dumpFolder.
  const std::u16string text = std::u16string(u"text ") + static_cast<char16_t>(name[0]);
  return qor::string16_t(text.begin(), text.end());
}

void Assign(cStringObj& target, const char* text) {
  // `assign` returns 0 on success; the test stops here if it does not.
  ASSERT_EQ(target.assign(text, tollen::code_pages::narrow_text), 0);
}

// A 32-bit boolean of the product settings and the field it maps to.
struct BoolField {
  const char* name;
  std::function<Flag&(app::Settings&)> field;
  uint32_t cProductSettings::*member;
};
// Each product member here holds 1 for on and 0 for off, as
// `OneToOneFieldsTravelWithTheirMembersFlags` checks.
const BoolField bool_fields[] = {
    {"runAtSystemStartup", [](app::Settings& s) -> Flag& { return s.operatingMode.runAtSystemStartup; },
     &cProductSettings::m_runAtStartup},
    {"enableSelfDefence", [](app::Settings& s) -> Flag& { return s.selfDefense.enableSelfDefence; },
     &cProductSettings::m_selfDefense},
    {"undefendSystemProcesses", [](app::Settings& s) -> Flag& { return s.selfDefense.undefendSystemProcesses; },
     &cProductSettings::m_undefendSystemProcesses},
    {"enableExternalManagement", [](app::Settings& s) -> Flag& { return s.selfDefense.enableExternalManagement; },
     &cProductSettings::m_externalManagement},
    {"enableSecureDesktop", [](app::Settings& s) -> Flag& { return s.selfDefense.enableSecureDesktop; },
     &cProductSettings::m_secureDesktopOn},
    {"enableBatterySafeMode", [](app::Settings& s) -> Flag& { return s.performance.enableBatterySafeMode; },
     &cProductSettings::m_batterySafeModeOn},
    {"enableStopScanTasks", [](app::Settings& s) -> Flag& { return s.performance.enableStopScanTasks; },
     &cProductSettings::m_stopScanTasksOn},
    {"useCpuLimitForScanningThreads",
     [](app::Settings& s) -> Flag& { return s.performance.useCpuLimitForScanningThreads; },
     &cProductSettings::m_scanThreadsCpuLimitOn},
    {"enableDumpWriting", [](app::Settings& s) -> Flag& { return s.debugInformation.enableDumpWriting; },
     &cProductSettings::m_dumpWritingOn},
    {"enableSensitiveFilesProtection",
     [](app::Settings& s) -> Flag& { return s.debugInformation.enableSensitiveFilesProtection; },
     &cProductSettings::m_sensitiveFilesProtectionOn},
    {"enableFileTracing", [](app::Settings& s) -> Flag& { return s.additionalOrvoDebugInformation.enableFileTracing; },
     &cProductSettings::m_fileTracingOn},
    {"traceRotatedEnable",
     [](app::Settings& s) -> Flag& { return s.additionalOrvoDebugInformation.traceRotatedEnable; },
     &cProductSettings::m_rotatedTracingOn},
    {"useSimplifiedInterface", [](app::Settings& s) -> Flag& { return s.userInteraction.useSimplifiedInterface; },
     &cProductSettings::m_simplifiedInterfaceOn},
    {"showTrayIcon", [](app::Settings& s) -> Flag& { return s.userInteraction.showTrayIcon; },
     &cProductSettings::m_showTrayIcon},
    {"hideActivityMonitor", [](app::Settings& s) -> Flag& { return s.userInteraction.hideActivityMonitor; },
     &cProductSettings::m_hideActivityMonitor},
    {"allowLocalTasks", [](app::Settings& s) -> Flag& { return s.taskControl.allowLocalTasks; },
     &cProductSettings::m_allowLocalTasks},
    {"allowScheduleManagement", [](app::Settings& s) -> Flag& { return s.taskControl.allowScheduleManagement; },
     &cProductSettings::m_allowScheduleManagement},
    {"allowGroupTasksDisplay", [](app::Settings& s) -> Flag& { return s.taskControl.allowGroupTasksDisplay; },
     &cProductSettings::m_allowGroupTasksDisplay},
    {"allowGroupTasksControl", [](app::Settings& s) -> Flag& { return s.taskControl.allowGroupTasksControl; },
     &cProductSettings::m_allowGroupTasksControl},
    {"enableIdleScan", [](app::Settings& s) -> Flag& { return s.backgroundScan.enableIdleScan; },
     &cProductSettings::m_idleScanOn},
    {"upgradeWithoutReboot", [](app::Settings& s) -> Flag& { return s.additional.upgradeWithoutReboot; },
     &cProductSettings::m_upgradeWithoutReboot},
    {"compatibleWithRemoteAdminTool",
     [](app::Settings& s) -> Flag& { return s.compatibility.compatibleWithRemoteAdminTool; },
     &cProductSettings::m_compatibleWithRemoteAdministrationTool},
};

// A 32-bit number of the product settings and the field it maps to.
struct WordField {
  const char* name;
  std::function<PolicyValue<uint32_t>&(app::Settings&)> field;
  uint32_t cProductSettings::*member;
};
// Numbers copied across unchanged, in both directions.
const WordField word_fields[] = {
    {"cpuUpperLimit", [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.performance.cpuUpperLimit; },
     &cProductSettings::m_cpuUpperLimit},
    {"traceFileMaxLevel",
     [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.additionalOrvoDebugInformation.traceFileMaxLevel; },
     &cProductSettings::m_traceFileMaxLevel},
    {"traceRotatedFileSizeMb",
     [](app::Settings& s) -> PolicyValue<uint32_t>& {
       return s.additionalOrvoDebugInformation.traceRotatedFileSizeMb;
     },
     &cProductSettings::m_rotatedTraceFileSize},
    {"traceRotatedFileCount",
     [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.additionalOrvoDebugInformation.traceRotatedFileCount; },
     &cProductSettings::m_rotatedTraceFileCount},
    {"oldBasesPeriod", [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.basesValidity.oldBasesPeriod; },
     &cProductSettings::m_oldBasesPeriod},
    {"veryOldBasesPeriod",
     [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.basesValidity.veryOldBasesPeriod; },
     &cProductSettings::m_veryOldBasesPeriod},
    {"casNotPerformedPeriod",
     [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.eventGenerationThresholds.casNotPerformedPeriod; },
     &cProductSettings::m_scanNotPerformedPeriod},
    {"smtpPort", [](app::Settings& s) -> PolicyValue<uint32_t>& { return s.notifications.email.smtpPort; },
     &cProductSettings::m_smtpPort},
};

// A text of the product settings and the field it maps to.
struct TextField {
  const char* name;
  std::function<PolicyValue<qor::string16_t>&(app::Settings&)> field;
  cStringObj cProductSettings::*member;
};
// Texts copied across unchanged, in both directions, between wide settings strings and
// `cStringObj` members.
const TextField text_fields[] = {
    {"dumpFolder",
     [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.additionalOrvoDebugInformation.dumpFolder; },
     &cProductSettings::m_dumpFolder},
    {"traceFolder",
     [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.additionalOrvoDebugInformation.traceFolder; },
     &cProductSettings::m_traceFolder},
    {"mailFrom", [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.notifications.email.mailFrom; },
     &cProductSettings::m_emailSender},
    {"smtpServer", [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.notifications.email.smtpServer; },
     &cProductSettings::m_smtpServer},
    {"userAccount", [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.notifications.email.userAccount; },
     &cProductSettings::m_smtpUser},
    {"userPassword",
     [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.notifications.email.userPassword; },
     &cProductSettings::m_emailNotificationPassword},
    {"mailTo", [](app::Settings& s) -> PolicyValue<qor::string16_t>& { return s.notifications.email.mailTo; },
     &cProductSettings::m_emailRecipient},
};

class ApplicationSettingsConverterTest : public SettingsRoundTripTest {
 protected:
  // Creates a component settings object of type `T` under `profile` in the fixture's store and
  // returns it for direct inspection.
  template <typename T>
  T& AddSettings(const char* profile) {
    return AddComponentSettings<T>(store_, profile);
  }

  app::Settings Get() { return Converter::GetSettings(converter_, store_); }
  void Apply(const app::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // The settings with every policy value's flags set to `flags`.
  app::Settings WithEveryFlag(const app::Settings& settings, FlagPair flags) {
    // Flags are not set field by field; instead the whole structure goes to JSON, every flag
    // literal is rewritten there, and the text is parsed back.
    std::string text = Json(Holding(settings_id, settings));
    // For flags {true, false}, every `"QXPOLV_Mnd":false` becomes `"QXPOLV_Mnd":true`, and every
    // `"QXPOLV_ValLck":true` becomes `"QXPOLV_ValLck":false`. The match is on the exact key, colon
    // and literal with no space between, so it depends on that spacing in the JSON.
    for (const auto& [name, value] : {std::pair{"\"QXPOLV_Mnd\":", flags.mandatory},
                                      std::pair{"\"QXPOLV_ValLck\":", flags.locked}}) {
      const std::string from = std::string(name) + (value ? "false" : "true");
      const std::string to = std::string(name) + (value ? "true" : "false");
      // The search resumes at the replaced spot, which now holds `to` and no longer matches
      // `from`, so the loop always moves forward and ends.
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    }
    // Parses into a fresh holder of the same type id and returns a copy of its object.
    qor::any_struct_t holder = Hold(settings_id);
    meta::helpers::FromJson(host_.services(), qor::string8_t(text.c_str()), settings_id, holder.object());
    return *static_cast<const app::Settings*>(holder.object());
  }

  std::string JsonOf(const app::Settings& settings) { return Json(Holding(settings_id, settings)); }

  Converter converter_{host_.services()};
  // Declared after `converter_` and built at fixture construction, so every test starts with a
  // Product profile holding `cProductSettings`.
  cProductSettings& product_ = AddSettings<cProductSettings>(product_profile);
};

// Every one-to-one field under each pair of flags (the product's numbered fields beyond 128
// share the bits of the first ones, so every field carries the same pair here).
TEST_F(ApplicationSettingsConverterTest, OneToOneFieldsTravelWithTheirMembersFlags) {
  for (const FlagPair flags : flag_pairs) {
    SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked);
    app::Settings in;
    // One counter runs through all three tables. The 22 booleans take 7 to 28, alternating on,
    // off, on, and so on. The words then start at 29, so cpuUpperLimit gets 29000.
    uint32_t value = 7;
    for (const BoolField& row : bool_fields) row.field(in).QXPOLV_Val = (value++ % 2) != 0;
    for (const WordField& row : word_fields) row.field(in).QXPOLV_Val = value++ * 1000;
    for (const TextField& row : text_fields) row.field(in).QXPOLV_Val = FieldText(row.name);
    in = WithEveryFlag(in, flags);
    Apply(in);

    app::Settings out = Get();
    // Restarting at 7 reproduces the same sequence for the expectations.
    value = 7;
    for (const BoolField& row : bool_fields) {
      SCOPED_TRACE(row.name);
      const bool on = (value++ % 2) != 0;
      EXPECT_EQ(product_.*row.member, on ? 1u : 0u);
      // Checks the member's own mandatory and locked bits in the product structure.
      ExpectMemberFlags(product_, product_.*row.member, flags);
      EXPECT_EQ(row.field(out).QXPOLV_Val, on);
      ExpectFlags(row.field(out), flags);
    }
    for (const WordField& row : word_fields) {
      SCOPED_TRACE(row.name);
      const uint32_t number = value++ * 1000;
      EXPECT_EQ(product_.*row.member, number);
      ExpectMemberFlags(product_, product_.*row.member, flags);
      EXPECT_EQ(row.field(out).QXPOLV_Val, number);
      ExpectFlags(row.field(out), flags);
    }
    for (const TextField& row : text_fields) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(Stored(product_.*row.member), std::string("text ") + row.name[0]);
      ExpectMemberFlags(product_, product_.*row.member, flags);
      EXPECT_EQ(Narrow(row.field(out).QXPOLV_Val), std::string("text ") + row.name[0]);
      ExpectFlags(row.field(out), flags);
    }
  }
}

TEST_F(ApplicationSettingsConverterTest, TheConcessionOfResourcesLivesInTheTrustedZoneProfileWhenThereIsOne) {
  app::Settings in;
  // Value on, mandatory, not locked.
  in.performance.concedeResources = {true, true, false};
  Apply(in);
  // Without a trusted-zone profile only Product is written, no trusted-zone profile is created,
  // and the value reads back off.
  EXPECT_EQ(store_.written, std::vector<std::string>{product_profile});
  EXPECT_EQ(store_.profiles.count(trusted_zone_profile), 0u);
  EXPECT_FALSE(Get().performance.concedeResources.QXPOLV_Val);

  cTrustedZoneTaskSettings& trustedZone = AddSettings<cTrustedZoneTaskSettings>(trusted_zone_profile);
  Apply(in);
  EXPECT_EQ(trustedZone.m_concedeResources, 1u);
  ExpectMemberFlags(trustedZone, trustedZone.m_concedeResources, {true, false});
  // The neighbouring member's bits stay clear, so the flags go to the one member only.
  ExpectMemberFlags(trustedZone, trustedZone.m_launchCriticalAreaScan, {false, false});
  // Any nonzero word reads as on, not only 1.
  trustedZone.m_concedeResources = 2;
  const app::Settings out = Get();
  EXPECT_TRUE(out.performance.concedeResources.QXPOLV_Val);
  ExpectFlags(out.performance.concedeResources, {true, false});
}

TEST_F(ApplicationSettingsConverterTest, SettingsMissingOrOfAnotherTypeAreRefused) {
  // Puts a product-type object into the trusted-zone profile. Read and apply must each fail at
  // their own check.
  AddSettings<cProductSettings>(trusted_zone_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 389);
  ExpectCheckFailure([&] { Apply(app::Settings()); }, source_file.c_str(), 706);
  // Now the Product profile holds the wrong type too. The failures move to the checks on that
  // profile, which the read and apply reach first.
  AddSettings<cTrustedZoneTaskSettings>(product_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 374);
  ExpectCheckFailure([&] { Apply(app::Settings()); }, source_file.c_str(), 695);
}

TEST_F(ApplicationSettingsConverterTest, FieldsTheProductHoldsInOtherFormsReadAsItKeepsThem) {
  // These product words are set outside the one-to-one tables, so the test can see how each one is
  // read and kept.
  product_.m_remoteAdministrationToolsAccess = 1;
  product_.m_localInterfaceOnThirdCopy = 1;
  product_.m_batterySafeModeValue = 77;
  app::Settings in;
  in.operatingMode.enableAdvancedDisinfection.QXPOLV_Val = true;
  EXPECT_TRUE(Get().userInteraction.enableLocalInterface.QXPOLV_Val) << "any copy turns the interface on";

  // The product is expected to store 0 for this value and to read it back as off, while the flags
  // travel unchanged.
  in.selfDefense.allowAccessForRemoteAdminTools = {true, true, true};
  in.userInteraction.enableLocalInterface = {false, false, true};
  in.performance.enableBatterySafeMode = {true, true, false};
  Apply(in);
  EXPECT_EQ(product_.m_remoteAdministrationToolsAccess, 0u);
  ExpectMemberFlags(product_, product_.m_remoteAdministrationToolsAccess, {true, true});
  // All three interface copies take the same value and the same flags.
  for (const uint32_t* copy :
       {&product_.m_localInterfaceOn, &product_.m_localInterfaceOnSecondCopy, &product_.m_localInterfaceOnThirdCopy}) {
    EXPECT_EQ(*copy, 0u);
    ExpectMemberFlags(product_, *copy, {false, true});
  }
  EXPECT_EQ(product_.m_batterySafeModeOn, 1u);
  // Only the switch word is written; the value word keeps 77 but takes the switch's flags.
  EXPECT_EQ(product_.m_batterySafeModeValue, 77u) << "the pair's second word is kept";
  ExpectMemberFlags(product_, product_.m_batterySafeModeValue, {true, false});

  const app::Settings out = Get();
  EXPECT_FALSE(out.selfDefense.allowAccessForRemoteAdminTools.QXPOLV_Val);
  ExpectFlags(out.selfDefense.allowAccessForRemoteAdminTools, {true, true});
  EXPECT_FALSE(out.userInteraction.enableLocalInterface.QXPOLV_Val);
  ExpectFlags(out.userInteraction.enableLocalInterface, {false, true});
  EXPECT_TRUE(out.performance.enableBatterySafeMode.QXPOLV_Val);
  ExpectFlags(out.performance.enableBatterySafeMode, {true, false});
  EXPECT_FALSE(out.operatingMode.enableAdvancedDisinfection.QXPOLV_Val) << "never converted";
}

TEST_F(ApplicationSettingsConverterTest, RecordsHeldWholeShareTheFlagsOfTheirDesignatedField) {
  app::Settings in;
  // Each field of a whole record gets distinct flags, so the one whose flags the record takes can
  // be found on reading.
  in.warnings.threatsUntreated = {true, false, true};
  in.warnings.basesProblems = {true, true, false};
  in.warnings.updatesAvailable = {false, false, true};
  in.removableDrivesScan.onConnectScanAction = {1u, false, true};
  in.removableDrivesScan.driveMaxSizeLimit.enabled = {true, true, false};
  in.removableDrivesScan.driveMaxSizeLimit.size = {4096, false, true};
  in.remoting.serverTlsPskPort = {1000, false, true};
  in.remoting.serverSspiPort = {1001, true, false};
  in.remoting.serverTlsPskEnabled = {false, true, true};
  // Other words of the records are preset so the test can check whether the apply rebuilds the
  // record or keeps it.
  product_.m_removableDriveScan.m_word16 = 16;
  product_.m_removableDriveScan.m_word24 = 24;
  product_.m_warnings.m_warnings.m_word32 = 5;
  Apply(in);

  const cWarningSettings& warnings = product_.m_warnings.m_warnings;
  EXPECT_EQ(warnings.m_threatsUntreated, 1u);
  EXPECT_EQ(warnings.m_basesProblems, 1u);
  EXPECT_EQ(warnings.m_updatesAvailable, 0u);
  EXPECT_EQ(warnings.m_word28, 1u);
  const cRemovableDriveScanSettings& drives = product_.m_removableDriveScan;
  // The settings action 1 is stored as the product's action 2.
  EXPECT_EQ(drives.m_scanActionOnConnection, 2u);
  EXPECT_EQ(drives.m_sizeLimitOn, 1u);
  EXPECT_EQ(drives.m_sizeLimit, 4096u);
  EXPECT_EQ(drives.m_word16, 16u);
  EXPECT_EQ(drives.m_word24, 24u);
  ExpectMemberFlags(product_, drives.m_word24, {true, false});
  EXPECT_EQ(product_.m_sspiPort, 1001u);
  EXPECT_EQ(product_.m_tlsPskPort, 1000u);
  EXPECT_EQ(product_.m_tlsPskOn, 0u);
  ExpectMemberFlags(product_, product_.m_tlsPskOn, {false, true});

  const app::Settings out = Get();
  // Every warning reads back as {mandatory, not locked}, which is basesProblems' pair, although
  // threatsUntreated and updatesAvailable went in as {not mandatory, locked}.
  for (const Flag* warning : {&out.warnings.threatsUntreated, &out.warnings.rebootRequired, &out.warnings.basesProblems,
                              &out.warnings.protectionProblems, &out.warnings.updatesAvailable})
    ExpectFlags(*warning, {true, false});
  EXPECT_TRUE(out.warnings.threatsUntreated.QXPOLV_Val);
  EXPECT_FALSE(out.warnings.rebootRequired.QXPOLV_Val);
  const app::RemovableDrivesScan& scan = out.removableDrivesScan;
  EXPECT_EQ(static_cast<uint32_t>(scan.onConnectScanAction.QXPOLV_Val), 1u);
  ExpectFlags(scan.onConnectScanAction, {true, false});
  // The drive record takes driveMaxSizeLimit.enabled's pair {mandatory, not locked} for both the
  // action and the size.
  ExpectFlags(scan.driveMaxSizeLimit.size, {true, false});
  EXPECT_EQ(scan.driveMaxSizeLimit.size.QXPOLV_Val, 4096u);
  EXPECT_EQ(out.remoting.serverSspiPort.QXPOLV_Val, 1001u);
  EXPECT_EQ(out.remoting.serverTlsPskPort.QXPOLV_Val, 1000u);
  EXPECT_FALSE(out.remoting.serverTlsPskEnabled.QXPOLV_Val);
  // The remoting fields take serverTlsPskPort's pair {not mandatory, locked}: serverSspiPort went
  // in as {mandatory, not locked} and still reads back with that pair.
  ExpectFlags(out.remoting.serverSspiPort, {false, true});
  ExpectFlags(out.remoting.serverTlsPskEnabled, {false, true});
}

TEST_F(ApplicationSettingsConverterTest, EnumerationsOutsideTheirTablesFail) {
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"product drive action 1", [&] { product_.m_removableDriveScan.m_scanActionOnConnection = 1; Get(); },
       R"(Unsupported value "1" for conversion[enum enDriveScanMode -> )"
       R"(enum dremo_settings_compatibility::orvo::ApplicationSettings::DriveScanMode])"},
      {"drive action 3",
       [&] {
         app::Settings in;
         in.removableDrivesScan.onConnectScanAction.QXPOLV_Val = 3u;
         Apply(in);
       },
       R"(Unsupported value "3" for conversion[enum dremo_settings_compatibility::orvo::ApplicationSettings::)"
       R"(DriveScanMode -> enum enDriveScanMode])"},
      {"product status 3",
       [&] {
         // The cases share `product_`, so the drive action left at 1 by the first case is reset
         // here; otherwise it would fail the read before the status is reached.
         product_.m_removableDriveScan.m_scanActionOnConnection = 0;
         product_.m_compatibilityStatusForTaskIssues = 3;
         Get();
       },
       R"(Unsupported value "3" for conversion[unsigned int -> )"
       R"(enum dremo_settings_compatibility::orvo::ApplicationSettings::HsdpStatus])"},
      {"proxy authentication 4",
       [&] {
         app::Settings in;
         in.proxy.authenticationType.QXPOLV_Val = 4u;
         Apply(in);
       },
       R"(Unsupported value "4" for conversion[enum dremo_settings_compatibility::orvo::ApplicationSettings::)"
       R"(ProxyAuthenticationMode -> enum enProxyAuthenticationMode])"},
      {"product syslog format 2", [&] { product_.m_syslog.m_format = 2; Get(); },
       R"(Unsupported value "2" for conversion[enum enSyslogFormatType -> )"
       R"(enum dremo_settings_compatibility::orvo::ApplicationSettings::SyslogFormat])"},
      {"schedule type 8",
       [&] {
         app::Settings in;
         in.notifications.email.mailSchedule.type.QXPOLV_Val = 8u;
         Apply(in);
       },
       R"(Unsupported value "8" for conversion[enum dremo_settings_compatibility::orvo::ApplicationSettings::)"
       R"(ScheduleType -> enum enScheduleType])"},
  };
  // Each case must throw, and the message must name the value and the conversion it has no entry
  // in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(Narrow(e.message()), c.message);
    }
  }
}

TEST_F(ApplicationSettingsConverterTest, TheIncidentsCounterMovesWhenTheListBecomesMandatoryOrOptional) {
  app::Settings in;
  in.incidents.incidentOptions.QXPOLV_Val = {app::Incident{true, u"virus"}, app::Incident{false, u"update"}};
  const cIncidentsSettings& incidents = product_.m_incidents;
  // The counter moves only when the mandatory flag changes from the previous apply. The first
  // false matches the initial state and leaves 0. The switch to true gives 1, a repeat of true
  // stays at 1, and the switch back to false gives 2.
  for (const auto& [mandatory, counter] : {std::pair{false, 0u}, {true, 1u}, {true, 1u}, {false, 2u}}) {
    in.incidents.incidentOptions.QXPOLV_Mnd = mandatory;
    Apply(in);
    EXPECT_EQ(incidents.m_changeCounter, counter);
    // The list takes the mandatory flag given; the locked flag stays clear because it was never
    // set.
    ExpectMemberFlags(incidents, incidents.m_options, {mandatory, false});
  }
  ASSERT_EQ(incidents.m_options.count(), 2u);
  EXPECT_EQ(Stored(incidents.m_options[1].m_eventType), "update");
  const app::Settings out = Get();
  ASSERT_EQ(out.incidents.incidentOptions.QXPOLV_Val.size(), 2u);
  EXPECT_TRUE(out.incidents.incidentOptions.QXPOLV_Val[0].isIncidentable);
  EXPECT_EQ(Narrow(out.incidents.incidentOptions.QXPOLV_Val[0].eventType), "virus");
  EXPECT_FALSE(out.incidents.incidentOptions.QXPOLV_Val[1].isIncidentable);
}

// The syslog ports are texts in the settings and numbers in the product.
TEST_F(ApplicationSettingsConverterTest, SyslogPortTextsStoreTheirNumberOrTheDefault) {
  const struct {
    const char16_t* text;
    int32_t port;  // -1: the apply fails and the stored port stays
  } cases[] = {
      {u"6514", 6514}, {u"+6514", 6514}, {u"0065535", 65535}, {u"-0", 0},      {u"70000", -1},
      {u"-1", -1},     {u"99999999999", -1}, {u"abc", 514}, {u"", 514},      {u" 6514", 514},
      {u"65 14", 514}, {u"+", 514},
  };
  const cSyslogSettings& syslog = product_.m_syslog;
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // Both ports are reset before each case, so a failing apply can be seen to leave the old
    // value.
    product_.m_syslog.m_primaryPort = 1;
    product_.m_syslog.m_secondaryPort = 2;
    app::Settings in;
    in.syslogReports.primaryPort.QXPOLV_Val = c.text;
    in.syslogReports.secondaryPort.QXPOLV_Val = c.text;
    if (c.port < 0) {
      ExpectCheckFailure([&] { Apply(in); }, source_file.c_str(), 512);
      EXPECT_EQ(syslog.m_primaryPort, 1u);
      continue;
    }
    Apply(in);
    EXPECT_EQ(syslog.m_primaryPort, c.port);
    EXPECT_EQ(syslog.m_secondaryPort, c.port);
  }
  // The read formats the stored numbers back as decimal text.
  product_.m_syslog.m_primaryPort = 0;
  product_.m_syslog.m_secondaryPort = 65535;
  const app::Settings out = Get();
  EXPECT_EQ(Narrow(out.syslogReports.primaryPort.QXPOLV_Val), "0");
  EXPECT_EQ(Narrow(out.syslogReports.secondaryPort.QXPOLV_Val), "65535");
}

TEST_F(ApplicationSettingsConverterTest, LimitPairsShareTheFlagsOfTheirSwitch) {
  app::Settings in;
  in.reports.limitMaxStorePeriod.enabled = {false, true, false};
  in.reports.limitMaxStorePeriod.period = {30, false, true};
  in.backupStorage.limitThreshold.enabled = {true, false, true};
  in.backupStorage.limitThreshold.size = {500, true, false};
  Apply(in);
  const cReportsSettings& reports = product_.m_reports;
  EXPECT_EQ(reports.m_storePeriodLimitOn, 0u);
  EXPECT_EQ(reports.m_storePeriodLimit, 30u);
  // The period takes its switch's pair {mandatory, not locked}, not its own. The neighbouring
  // file-size switch keeps clear bits.
  ExpectMemberFlags(reports, reports.m_storePeriodLimit, {true, false});
  ExpectMemberFlags(reports, reports.m_fileSizeLimitOn, {false, false});
  EXPECT_EQ(product_.m_backupFreeSpaceThresholdOn, 1u);
  EXPECT_EQ(product_.m_backupFreeSpaceThreshold, 500u);
  ExpectMemberFlags(product_, product_.m_backupFreeSpaceThreshold, {false, true});

  const app::Settings out = Get();
  EXPECT_FALSE(out.reports.limitMaxStorePeriod.enabled.QXPOLV_Val);
  // On reading, both the switch and the value report the switch's pair.
  EXPECT_EQ(out.reports.limitMaxStorePeriod.period.QXPOLV_Val, 30u);
  ExpectFlags(out.reports.limitMaxStorePeriod.enabled, {true, false});
  ExpectFlags(out.reports.limitMaxStorePeriod.period, {true, false});
  EXPECT_EQ(out.backupStorage.limitThreshold.size.QXPOLV_Val, 500u);
  ExpectFlags(out.backupStorage.limitThreshold.size, {false, true});
}

TEST_F(ApplicationSettingsConverterTest, PasswordsTravelAsBytesAndTheKeyStoreFlagsFollowTheMemberAfterIt) {
  app::Settings in;
  in.proxy.userPassword = {qor::blob_t{'s', 'e', 'c', 'r', 'e', 't'}, true, false};
  in.syslogReports.clientPKSPassword = {qor::blob_t{1, 2, 3}, false, true};
  Apply(in);
  // The proxy password bytes are stored as an encoded text, while the syslog password keeps raw
  // bytes.
  EXPECT_EQ(Stored(product_.m_proxy.m_strProxyPassword), "c2VjcmV0");
  ExpectMemberFlags(product_.m_proxy, product_.m_proxy.m_strProxyPassword, {true, false});
  const cSyslogSettings& syslog = product_.m_syslog;
  EXPECT_EQ(syslog.m_clientPKSPassword, (qor::blob_t{1, 2, 3}));
  ExpectMemberFlags(syslog, syslog.m_clientPKSPassword, {false, true});
  // The flags are also written to the member that follows the password in the structure.
  ExpectMemberFlags(syslog, syslog.clientPKSPasswordTollaOriginal, {false, true});

  // The password's own bits do not count when reading.
  tq_qor::StructContext<cSyslogSettings> structure(product_.m_syslog);
  // The password's own bits are changed to {mandatory, not locked}, yet the read still reports the
  // applied {not mandatory, locked}.
  structure.Field(product_.m_syslog.m_clientPKSPassword).SetPolicyFlags(true, false);
  app::Settings out = Get();
  EXPECT_EQ(out.proxy.userPassword.QXPOLV_Val, in.proxy.userPassword.QXPOLV_Val);
  ExpectFlags(out.proxy.userPassword, {true, false});
  EXPECT_EQ(out.syslogReports.clientPKSPassword.QXPOLV_Val, (qor::blob_t{1, 2, 3}));
  ExpectFlags(out.syslogReports.clientPKSPassword, {false, true});

  // Clearing the bytes stores an empty text, which reads back as an empty blob.
  in.proxy.userPassword.QXPOLV_Val.clear();
  Apply(in);
  EXPECT_EQ(Stored(product_.m_proxy.m_strProxyPassword), "");
  EXPECT_TRUE(Get().proxy.userPassword.QXPOLV_Val.empty());
}

TEST_F(ApplicationSettingsConverterTest, TheDeliveryRecordTakesBothSwitchesAndKeepsItsOtherWords) {
  cEventDeliverySettings& delivery = product_.m_eventDelivery;
  // Words of the delivery record that the converter does not map are preset, so the test can see
  // that they survive each apply.
  delivery.m_flags.m_word8 = 8;
  delivery.m_word48 = 48;
  ASSERT_EQ(delivery.m_bytes8.push_back(9), 0);
  product_.m_sendBySchedule = 5;
  EXPECT_FALSE(Get().notifications.email.sendOnEvent.QXPOLV_Val) << "any word but 0 sends by schedule";

  for (const bool email : {false, true}) {
    app::Settings in;
    // The e-mail switch's flags are {email, not email}, so the two passes apply opposite pairs.
    in.notifications.email.enabled = {email, email, !email};
    in.syslogReports.enabled.QXPOLV_Val = !email;
    in.notifications.email.sendOnEvent.QXPOLV_Val = email;
    Apply(in);
    EXPECT_EQ(delivery.m_flags.m_emailDelivery, email ? 1u : 0u);
    // The syslog switch comes from `syslogReports.enabled`, which is the opposite of the e-mail
    // switch in each pass.
    EXPECT_EQ(delivery.m_flags.m_syslogDelivery, email ? 0u : 1u);
    EXPECT_EQ(delivery.m_flags.m_word8, 8u);
    EXPECT_EQ(delivery.m_word48, 48u);
    EXPECT_EQ(delivery.m_bytes8.count(), 1u);
    // A word the converter does not set still takes the e-mail switch's flags.
    ExpectMemberFlags(product_, delivery.m_word48, {email, !email});
    // sendOnEvent on stores 0 in the schedule word, and off stores 1.
    EXPECT_EQ(product_.m_sendBySchedule, email ? 0u : 1u);
    const app::Settings out = Get();
    EXPECT_EQ(out.notifications.email.enabled.QXPOLV_Val, email);
    ExpectFlags(out.notifications.email.enabled, {email, !email});
    EXPECT_EQ(out.notifications.email.sendOnEvent.QXPOLV_Val, email);
  }
}

// The delivery switches lie in a record inside the delivery record; the e-mail switch's flags
// must reach their own bits, which a read-back does not show (it takes the record's first field).
TEST_F(ApplicationSettingsConverterTest, TheEmailSwitchFlagsEveryFieldOfTheDeliveryRecordAtAnyDepth) {
  const cEventDeliverySettings& delivery = product_.m_eventDelivery;
  for (const FlagPair flags : flag_pairs) {
    SCOPED_TRACE(testing::Message() << "mandatory " << flags.mandatory << ", locked " << flags.locked);
    app::Settings in;
    // Only the flags are set; the value stays at its default.
    SetFlags(in.notifications.email.enabled, flags);
    Apply(in);
    ExpectMemberFlags(product_, delivery.m_bytes8, flags);
    ExpectMemberFlags(product_, delivery.m_flags.m_word8, flags);
    ExpectMemberFlags(product_, delivery.m_flags.m_emailDelivery, flags);
    ExpectMemberFlags(product_, delivery.m_flags.m_syslogDelivery, flags);
    ExpectMemberFlags(product_, delivery.m_word48, flags);
  }
}

TEST_F(ApplicationSettingsConverterTest, TheMailScheduleIsBuiltAnewAndLockedByItsType) {
  cStructE2B80200& schedule = product_.m_mailSchedule;
  const uint32_t week[] = {1, 2, 0, 0, 0, 0, 1};
  // Only days equal to 1 count, so days 0 and 6 give 0x1 | 0x40 = 0x41, and the 2 on day 1 is
  // ignored.
  std::copy(std::begin(week), std::end(week), schedule.m_weekDays);
  EXPECT_EQ(Get().notifications.email.mailSchedule.weekDays.QXPOLV_Val, 0x41) << "a day is on only at 1";

  // Preset so the test can show that the apply rebuilds the record: these words come out as 3, 2
  // and 2, and the user data comes out empty.
  schedule.m_word100 = 9;
  schedule.m_word104 = 9;
  schedule.m_word108 = 9;
  ASSERT_EQ(schedule.m_userData.push_back(1), 0);
  app::Settings in;
  app::MailSchedule& mail = in.notifications.email.mailSchedule;
  mail.mode.QXPOLV_Val = 1u;
  mail.type = {7u, false, true};
  mail.days = {3, true, false};
  mail.weekDays.QXPOLV_Val = 0x41;
  // A negative first run time and the largest 16-bit minute count must both survive the trip.
  mail.firstRunTime.QXPOLV_Val = -5;
  mail.minutes.QXPOLV_Val = 65535;
  Apply(in);
  EXPECT_EQ(schedule.m_mode, 1u);
  EXPECT_EQ(schedule.m_type, 7u);
  EXPECT_EQ(schedule.m_days, 3u);
  EXPECT_EQ(schedule.m_minutes, 65535u);
  // 0x41 turns days 0 and 6 back into 1 and clears the rest.
  EXPECT_EQ(std::vector<uint32_t>(std::begin(schedule.m_weekDays), std::end(schedule.m_weekDays)),
            (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(schedule.m_word100, 3u);
  EXPECT_EQ(schedule.m_word104, 2u);
  EXPECT_EQ(schedule.m_word108, 2u);
  EXPECT_EQ(schedule.m_userData.count(), 0u);
  // The schedule is locked by its type's pair {not mandatory, locked}, even where a field such as
  // days went in as {mandatory, not locked}.
  ExpectMemberFlags(product_, schedule.m_word108, {false, true});

  const app::MailSchedule out = Get().notifications.email.mailSchedule;
  EXPECT_EQ(static_cast<uint32_t>(out.type.QXPOLV_Val), 7u);
  EXPECT_EQ(out.firstRunTime.QXPOLV_Val, -5);
  EXPECT_EQ(out.weekDays.QXPOLV_Val, 0x41);
  ExpectFlags(out.days, {false, true});
  ExpectFlags(out.weekDays, {false, true});
  ExpectFlags(out.extScheduleFlags, {false, true});
}

// Builds the binary form of a textual security identifier; the conversion must return 0.
qor::blob_t Sid(const char16_t* text) {
  qor::blob_t sid;
  EXPECT_EQ(dremo_settings_compatibility::ConvertStringSidToBlob(qor::string16_t(text), sid), 0);
  return sid;
}

// Lists the names of the areas that are on, in this table's order, which is the order the
// expectations use.
std::vector<std::string> TrueAreas(const app::ProtectionAreas& areas) {
  std::vector<std::string> names;
  const std::pair<const char*, const Flag*> all[] = {
      {"saveSettings", &areas.saveSettings},         {"uninstall", &areas.uninstall},
      {"openReports", &areas.openReports},           {"changeQXAdmin", &areas.changeQXAdmin},
      {"remoteConnection", &areas.remoteConnection}, {"manageReports", &areas.manageReports},
      {"readStatistics", &areas.readStatistics},     {"manageTaskState", &areas.manageTaskState},
      {"readPermissions", &areas.readPermissions},   {"writePermissions", &areas.writePermissions},
      {"readSettings", &areas.readSettings},         {"manageTasks", &areas.manageTasks},
      {"manageQBStorage", &areas.manageQBStorage},   {"exitApplication", &areas.exitApplication},
      {"exitPolicy", &areas.exitPolicy},             {"exportSettings", &areas.exportSettings},
      {"manageDiagnostics", &areas.manageDiagnostics}};
  for (const auto& [name, flag] : all)
    if (flag->QXPOLV_Val) names.emplace_back(name);
  return names;
}

TEST_F(ApplicationSettingsConverterTest, ProtectionAreasTravelAsRightsBits) {
  const struct {
    uint32_t mask;
    std::vector<std::string> areas;
  } masks[] = {
      {0x8, {"saveSettings"}},
      {0x80000000, {"changeQXAdmin"}},
      {0x1000 | 0x40000000 | 0x1000000, {"openReports", "remoteConnection", "manageDiagnostics"}},
      {0x800, {}},
  };
  for (const auto& m : masks) {
    product_.m_passwordProtection.m_rightsMask = m.mask;
    EXPECT_EQ(TrueAreas(Get().passwordProtection.areas), m.areas) << std::hex << m.mask;
  }

  app::Settings in;
  app::ProtectionAreas& areas = in.passwordProtection.areas;
  // The other areas keep their defaults; with these two switched off the applied mask is 0x283A.
  // Of its bits, only saveSettings, exitApplication and exitPolicy map back to areas.
  areas.changeQXAdmin.QXPOLV_Val = false;
  areas.remoteConnection.QXPOLV_Val = false;
  Apply(in);
  EXPECT_EQ(product_.m_passwordProtection.m_rightsMask, 0x283Au);
  EXPECT_EQ(TrueAreas(Get().passwordProtection.areas),
            (std::vector<std::string>{"saveSettings", "exitApplication", "exitPolicy"}));
  areas.uninstall.QXPOLV_Val = true;
  areas.manageTasks.QXPOLV_Val = true;
  Apply(in);
  // Turning on uninstall adds 0x4 and manageTasks adds 0x200000, leaving the other bits as they
  // were.
  EXPECT_EQ(product_.m_passwordProtection.m_rightsMask, 0x283Au | 0x4 | 0x200000);
}

TEST_F(ApplicationSettingsConverterTest, PasswordProtectionIsWrittenWholeWithTheFlagsOfTheLogin) {
  app::Settings in;
  app::PasswordProtection& protection = in.passwordProtection;
  protection.login = {u"admin", true, false};
  protection.passwordHash.QXPOLV_Val = u"hash";
  protection.passwordSalt.QXPOLV_Val = u"salt";
  protection.areas.readSettings = {true, false, true};
  app::PrincipalAllowedAreas principal;
  principal.principal.sid = Sid(u"S-1-5-18");
  principal.allowedAreas.readSettings = true;
  principal.denyAreas.changeQXAdmin = true;
  protection.acl.QXPOLV_Val = {principal};
  app::CustomProtectionSettings account;
  account.login = u"operator";
  account.passwordHash = u"h2";
  account.allowedAreas.uninstall = true;
  protection.customProtection.QXPOLV_Val = {account};
  protection.askPasswordToConfirmCriticalActions.QXPOLV_Val = false;
  // Preset so the test can show the record is rebuilt: the word comes back as 1, not 9.
  product_.m_passwordProtection.m_word80 = 9;
  Apply(in);

  const cPasswordProtectionSettings& stored = product_.m_passwordProtection;
  EXPECT_EQ(stored.m_word8, 1u);
  // With a login set, the kind is 2; without one it drops to 0.
  EXPECT_EQ(stored.m_passwordKind, 2u);
  EXPECT_EQ(stored.m_word80, 1u) << "the record is built anew";
  EXPECT_EQ(Stored(stored.m_passwordHash), "hash");
  ASSERT_EQ(stored.m_accessList.count(), 1u);
  EXPECT_EQ(Stored(stored.m_accessList[0].m_account), "S-1-5-18");
  // In the access list, readSettings allowed becomes 0x100000 and changeQXAdmin denied becomes
  // 0x80000000, the same bit the area masks use.
  EXPECT_EQ(stored.m_accessList[0].m_allowedMask, 0x100000u);
  EXPECT_EQ(stored.m_accessList[0].m_deniedMask, 0x80000000u);
  ASSERT_EQ(stored.m_protectedAccounts.count(), 1u);
  EXPECT_EQ(stored.m_protectedAccounts[0].m_allowedMask, 0x4u);
  EXPECT_EQ(stored.m_askPasswordForCriticalActions, 0u);
  ExpectMemberFlags(product_, stored.m_askPasswordForCriticalActions, {true, false});

  const app::PasswordProtection out = Get().passwordProtection;
  EXPECT_EQ(Narrow(out.passwordHash.QXPOLV_Val), "hash");
  EXPECT_EQ(Narrow(out.passwordSalt.QXPOLV_Val), "salt");
  ASSERT_EQ(out.acl.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(out.acl.QXPOLV_Val[0].principal.sid, principal.principal.sid);
  EXPECT_TRUE(out.acl.QXPOLV_Val[0].denyAreas.changeQXAdmin);
  ASSERT_EQ(out.customProtection.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(Narrow(out.customProtection.QXPOLV_Val[0].passwordHash), "h2");
  EXPECT_TRUE(out.customProtection.QXPOLV_Val[0].allowedAreas.uninstall);
  // Every part of the protection reads back with the login's pair {mandatory, not locked}, even
  // readSettings, which went in as {not mandatory, locked}.
  for (const Flag* flag : {&out.areas.readSettings, &out.areas.exitPolicy, &out.askPasswordToConfirmCriticalActions})
    ExpectFlags(*flag, {true, false});
  ExpectFlags(out.passwordHash, {true, false});
  ExpectFlags(out.acl, {true, false});
  ExpectFlags(out.customProtection, {true, false});

  // Without a login the hash is kept but not in force, and reads as none.
  protection.login.QXPOLV_Val.clear();
  Apply(in);
  EXPECT_EQ(stored.m_passwordKind, 0u);
  EXPECT_EQ(Stored(stored.m_passwordHash), "hash");
  EXPECT_TRUE(Get().passwordProtection.passwordHash.QXPOLV_Val.empty());
  EXPECT_TRUE(Get().passwordProtection.passwordSalt.QXPOLV_Val.empty());
}

TEST_F(ApplicationSettingsConverterTest, AnAccessListGrantingTheAdministratorRightIsRefusedBeforeTheRecordChanges) {
  Assign(product_.m_passwordProtection.m_login, "kept");
  app::Settings in;
  in.passwordProtection.login.QXPOLV_Val = u"new";
  // A group written before password protection, used to show that the apply has already written it
  // when the check fails.
  in.warnings.basesProblems.QXPOLV_Val = true;
  app::PrincipalAllowedAreas principal;
  principal.principal.sid = Sid(u"S-1-5-32-544");
  principal.allowedAreas.changeQXAdmin = true;
  // The first entry has its default principal replaced by a SID just below; the second grants
  // changeQXAdmin to a principal the converter refuses it for.
  in.passwordProtection.acl.QXPOLV_Val = {app::PrincipalAllowedAreas(), principal};
  in.passwordProtection.acl.QXPOLV_Val[0].principal.sid = Sid(u"S-1-5-18");
  // The check fires before the password record changes, so the old login stays; the apply as a
  // whole is not undone.
  ExpectCheckFailure([&] { Apply(in); }, source_file.c_str(), 926, " changeQXAdmin field only for QXAdmin");
  EXPECT_EQ(Stored(product_.m_passwordProtection.m_login), "kept");
  EXPECT_EQ(product_.m_warnings.m_warnings.m_basesProblems, 1u) << "the groups before it stay written";
}

TEST_F(ApplicationSettingsConverterTest, AnAccountThatIsNoSecurityIdentifierFailsTheReading) {
  cPrincipalRights* rights = product_.m_passwordProtection.m_accessList.append();
  ASSERT_NE(rights, nullptr);
  // A text that does not convert to a security identifier makes the read throw
  // `CheckResultFailedException`.
  Assign(rights->m_account, "not a sid");
  EXPECT_THROW(Get(), qor::CheckResultFailedException);
}

TEST_F(ApplicationSettingsConverterTest, ServiceRightsAndSupportTravelWithTheirFlags) {
  app::Settings in;
  // UTF-8 bytes for "é", which must arrive as the wide character U+00E9.
  in.productServiceRights.rights = {qor::string8_t("rights \xc3\xa9"), true, true};
  in.support.description = {u"call us", false, true};
  in.support.links = {{app::CustomLink{u"https://a", u"A", u"tip"}, app::CustomLink{u"https://b", u"", u""}}, true,
                      false};
  // Three product links exist before the apply; only the two applied links remain afterwards, so
  // the list is replaced rather than merged.
  ASSERT_NE(product_.m_supportInfo.m_links.append(), nullptr);
  ASSERT_NE(product_.m_supportInfo.m_links.append(), nullptr);
  ASSERT_NE(product_.m_supportInfo.m_links.append(), nullptr);
  Apply(in);
  EXPECT_TRUE(product_.m_serviceRights.m_rights.ToString16() == u"rights \u00e9");
  ExpectMemberFlags(product_, product_.m_serviceRights.m_rights, {true, true});
  const cSupportInfo& support = product_.m_supportInfo;
  ASSERT_EQ(support.m_links.count(), 2u);
  EXPECT_EQ(Stored(support.m_links[0].m_tipText), "tip");
  ExpectMemberFlags(support, support.m_links, {true, false});
  ExpectMemberFlags(support, support.m_description, {false, true});

  const app::Settings out = Get();
  const qor::string8_t& rights = out.productServiceRights.rights.QXPOLV_Val;
  EXPECT_EQ(std::string(rights.data(), rights.size()), "rights \xc3\xa9");
  ExpectFlags(out.productServiceRights.rights, {true, true});
  EXPECT_EQ(Narrow(out.support.description.QXPOLV_Val), "call us");
  ASSERT_EQ(out.support.links.QXPOLV_Val.size(), 2u);
  EXPECT_EQ(Narrow(out.support.links.QXPOLV_Val[1].url), "https://b");
  ExpectFlags(out.support.links, {true, false});
}

// Applied and read back through the real dispatch of the local-as-stored type, over both
// profiles: a structure the product can represent comes back whole, flags included.
TEST_F(ApplicationSettingsConverterTest, ARepresentableStructureRoundTripsThroughTheDispatch) {
  // With the trusted-zone profile present, both profiles take part and both are reported as
  // written.
  AddSettings<cTrustedZoneTaskSettings>(trusted_zone_profile);
  app::Settings sample;
  sample.operatingMode.runAtSystemStartup.QXPOLV_Val = true;
  sample.performance.concedeResources.QXPOLV_Val = true;
  sample.proxy.serverAddress.QXPOLV_Val = u"proxy.local";
  sample.proxy.serverPort.QXPOLV_Val = 3128;
  sample.proxy.userPassword.QXPOLV_Val = qor::blob_t{0, 255, 7};
  sample.proxy.authenticationType.QXPOLV_Val = 3u;
  sample.syslogReports.primaryPort.QXPOLV_Val = u"6514";
  sample.syslogReports.clientPKSPassword.QXPOLV_Val = qor::blob_t{5};
  sample.notifications.email.mailSchedule.weekDays.QXPOLV_Val = 0x7F;
  sample.notifications.email.mailSchedule.type.QXPOLV_Val = 5u;
  sample.notifications.email.sendOnEvent.QXPOLV_Val = true;
  sample.passwordProtection.login.QXPOLV_Val = u"admin";
  sample.passwordProtection.passwordHash.QXPOLV_Val = u"hash";
  sample.passwordProtection.areas.saveSettings.QXPOLV_Val = true;
  sample.passwordProtection.areas.exitApplication.QXPOLV_Val = true;
  sample.passwordProtection.areas.exitPolicy.QXPOLV_Val = true;
  app::PrincipalAllowedAreas principal;
  principal.principal.sid = Sid(u"S-1-5-18");
  principal.denyAreas.changeQXAdmin = true;
  sample.passwordProtection.acl.QXPOLV_Val = {principal};
  // Enum values are chosen from within their tables, since any other value would make the apply
  // throw.
  sample.removableDrivesScan.onConnectScanAction.QXPOLV_Val = 5u;
  sample.hsdpStatus.statusForTaskCompatibilityIssues.QXPOLV_Val = 0u;
  sample.incidents.incidentOptions.QXPOLV_Val = {app::Incident{true, u"event"}};
  // A value above 32 bits, which the round trip must keep whole.
  sample.quarantineStorage.quarantineLimitMB.QXPOLV_Val = 0x100000000;
  for (const FlagPair flags : {FlagPair{false, false}, FlagPair{true, true}}) {
    SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked);
    dremo_settings_compatibility::SettingsManager manager = RealManager(4);
    app::Settings flagged = WithEveryFlag(sample, flags);
    // What the converter never touches keeps its defaults.
    flagged.operatingMode.enableAdvancedDisinfection = {};
    flagged.notifications.preset = {};
    flagged.notifications.defaultPreset = {};
    const qor::any_struct_t applied = Holding(settings_id, flagged);
    const auto profiles = manager.ApplySettings(applied, store_);
    ASSERT_EQ(profiles.size(), 2u);
    // Comparing the JSON forms covers every value and flag at once.
    EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));
  }
}

}  // namespace
