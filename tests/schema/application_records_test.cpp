// The records of the general application settings as the catalogue writes them: defaults
// (the syslog strings among them), names, field kinds, sensitive fields and table rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using schema_test::DescriptorOf;
using schema_test::FieldNames;
using schema_test::Joined;
using schema_test::Members;
using schema_test::Under;
using names = std::vector<std::string_view>;

// Checks the 39 general application settings records against the catalogue. It covers their values
// that do not start at zero, the syslog address and port texts and the heap blocks they take,
// cleanup when one of those allocations fails, and their single listing in the main table beside
// their policy values. It also checks their spelled names, the code and flags words of one field
// of each kind, and which fields are sensitive. application_records follows catalogue order and
// the defaults test walks it by position, so both arrays must change together. The six
// notification records share the namespace and join in only where the whole namespace is compared.
constexpr uint32_t settings_id = 0xcbf6705b;
constexpr uint32_t syslog_reports_id = 0x63f5f25c;
constexpr uint32_t mail_schedule_id = 0xce9340ac;

// Order matters: DefaultsAreThoseOfTheCatalogue pairs expected[i] with application_records[i], and
// EachStandsOnceInTheMainTable pins the count at 39.
constexpr uint32_t application_records[] = {
    settings_id, 0x27833f0a, 0x3af330cc, 0xa60a247c,        0x2a58248c, 0x51d40329, 0x39569dae, 0x3b6918d8,
    0xf6c2b838,  0xaf087f5f, 0xedc70a47, syslog_reports_id, 0xa6af851f, 0xc9f5e378, 0x1c22a412, 0x7f8fff5f,
    0xcf7eff63,  0x47fa368c, 0xb7aa5c55, 0xbe856e40,        0x224eb2bc, 0x07e934e7, 0x4f800f1e, 0x373981c8,
    0xaae8c7ad,  0x7b089fcd, 0xe4440ecb, 0x87d9f4d8,        0x1f5d8f87, 0xc421c47a, 0x91a5d902, 0xb740c10c,
    0xffdf5ab1,  0x2c791693, 0xe2c10715, 0xf7b141e9,        0xa842099c, 0x13b07184, 0x589173f6,
};
// The notification records live in the same namespace.
constexpr uint32_t notification_records[] = {0xe47dd95e, 0xbf756149, 0x95111cce,
                                             0x68a8f99a, 0xc769bdb0, mail_schedule_id};

// Every record's values that do not start at zero, false or empty; the settings hold the
// others by value.
TEST(ApplicationRecords, DefaultsAreThoseOfTheCatalogue) {
  // Each Members set gives name and value for the members of one record that do not start at zero.
  // Under prefixes the names with the path from a containing record and Joined merges sets, so the
  // Settings row repeats every nested default under its own path.
  const Members self_defense = {{"enableExternalManagement", 1}, {"enableSecureDesktop", 1}};
  const Members performance = {{"enableStopScanTasks", 1}, {"cpuUpperLimit", 100}};
  const Members debug_information = {{"traceRotatedFileSizeMb", 50}};
  const Members hsdp_status = {{"statusForPolicyCompatibilityIssues", 2}, {"statusForTaskCompatibilityIssues", 2}};
  // The syslog addresses and ports are UTF-16 texts rather than numbers, so their defaults are
  // written as u-prefixed literals.
  const Members syslog_reports = {{"format", 1},
                                  {"primaryServer", u"127.0.0.1"},
                                  {"primaryPort", u"514"},
                                  {"secondaryServer", u"127.0.0.1"},
                                  {"secondaryPort", u"514"}};
  const Members backup_period_limit = {{"period", 30}};
  const Members backup_threshold = {{"enabled", 1}, {"size", 100}};
  const Members backup_storage =
      Joined({Under("limitMaxStorePeriod.", backup_period_limit), Under("limitThreshold.", backup_threshold)});
  const Members protection_areas = {{"changeQXAdmin", 1}, {"remoteConnection", 1}};  // not AllowedAreas
  const Members password_protection =
      Joined({Under("areas.", protection_areas), {{"askPasswordToConfirmCriticalActions", 1}}});
  const Members quarantine_storage = {
      {"quarantineLimitMB", 200}, {"quarantineUseThresholdAvailable", 1}, {"quarantineThresholdAvailableSpaceMB", 180}};
  const Members additional = {{"upgradeWithoutReboot", 1}};
  const Members remoting = {{"serverTlsPskPort", 13031}, {"serverSspiPort", 13032}, {"serverTlsPskEnabled", 1}};
  // The mail schedule sits three levels down in Settings, reached through
  // notifications.email.mailSchedule.
  const Members mail_schedule = {{"type", 2}};

  const schema_test::RecordDefaults expected[] = {
      {settings_id, Joined({Under("selfDefense.", self_defense), Under("performance.", performance),
                            Under("additionalOrvoDebugInformation.", debug_information), Under("hsdpStatus.", hsdp_status),
                            Under("syslogReports.", syslog_reports), Under("backupStorage.", backup_storage),
                            Under("notifications.email.mailSchedule.", mail_schedule),
                            Under("passwordProtection.", password_protection),
                            Under("quarantineStorage.", quarantine_storage), Under("additional.", additional),
                            Under("remoting.", remoting)})},
      {0x27833f0a, {}},
      {0x3af330cc, self_defense},
      {0xa60a247c, performance},
      {0x2a58248c, {}},
      {0x51d40329, {}},
      {0x39569dae, debug_information},
      {0x3b6918d8, hsdp_status},
      {0xf6c2b838, {}},
      {0xaf087f5f, {}},
      {0xedc70a47, {}},
      {syslog_reports_id, syslog_reports},
      {0xa6af851f, backup_storage},
      {0xc9f5e378, backup_period_limit},
      {0x1c22a412, {}},
      {0x7f8fff5f, backup_threshold},
      {0xcf7eff63, {}},
      {0x47fa368c, {}},
      {0xb7aa5c55, {}},
      {0xbe856e40, {}},
      {0x224eb2bc, password_protection},
      {0x07e934e7, protection_areas},
      {0x4f800f1e, {}},
      {0x373981c8, {}},
      {0xaae8c7ad, {}},
      {0x7b089fcd, {}},
      {0xe4440ecb, {}},
      {0x87d9f4d8, {}},
      {0x1f5d8f87, {}},
      {0xc421c47a, {}},
      {0x91a5d902, {}},
      {0xb740c10c, {}},
      {0xffdf5ab1, {}},
      {0x2c791693, quarantine_storage},
      {0xe2c10715, additional},
      {0xf7b141e9, {}},
      {0xa842099c, {}},
      {0x13b07184, {}},
      {0x589173f6, remoting},
  };
  // Without this size check the positional loop below could read past the shorter array.
  ASSERT_EQ(std::size(expected), std::size(application_records));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].serId, application_records[i]);
    EXPECT_TRUE(schema_test::HasDefaults(expected[i]));
  }
}

TEST(ApplicationRecords, SyslogPortsAreTexts) {
  // Ports default to the text 514 and the server fields' flags start false. fields[5] is
  // primaryPort by the order pinned in NamesAsTheCatalogueSpellsThem, and its code word must be
  // that of the string16 policy value named in the message.
  const app::SyslogReports syslog;
  EXPECT_EQ(syslog.primaryPort.QXPOLV_Val, u"514");
  EXPECT_EQ(syslog.secondaryServer.QXPOLV_Val, u"127.0.0.1");
  EXPECT_FALSE(syslog.primaryServer.QXPOLV_Mnd || syslog.primaryServer.QXPOLV_ValLck);
  EXPECT_EQ(DescriptorOf(syslog_reports_id).fields[5].code, 0xbc6f0338u) << "PolicyValue<qor::string16_t>";
}

// The two "127.0.0.1" texts take heap blocks; "514" stays in the string's own buffer.
TEST(ApplicationRecords, OnlyTheSyslogAddressesAllocate) {
  const int64_t before = hostenv::win32::heap_live_blocks();
  {
    const app::SyslogReports syslog;
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), before + 2);
  }
  {
    const app::Settings settings;
    // A whole Settings takes the same two blocks, so no other default in any of its records
    // allocates. The copy adds two more and points at its own buffers, not the original's.
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), before + 2);
    const app::Settings copy(settings);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), before + 4);
    EXPECT_NE(copy.syslogReports.primaryServer.QXPOLV_Val.data(),
              settings.syslogReports.primaryServer.QXPOLV_Val.data());
    EXPECT_EQ(copy.syslogReports.primaryServer.QXPOLV_Val, u"127.0.0.1");
  }
  // Leaving both scopes frees every block taken by the two structures and the copy, so the count
  // is back where it started.
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), before);
}

TEST(ApplicationRecords, FailedSyslogAddressUndoesTheConstruction) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  const int64_t before = hostenv::win32::heap_live_blocks();
  // For both the syslog record alone and the whole Settings, failing the first or the second heap
  // allocation must make Create return null. Neither the heap nor the allocator may keep a block,
  // so the object's own block is released too.
  for (const uint32_t serId : {syslog_reports_id, settings_id}) {
    const qor::TypeOps* const ops = DescriptorOf(serId).typeOps;
    for (uint64_t n : {1, 2}) {
      SCOPED_TRACE(n);
      // The failure is armed only around Create and reset to 0 straight after, so the checks that
      // follow allocate normally.
      hostenv::win32::heap_fail_nth_allocation(n);
      void* const created = ops->Create(nullptr, allocator.get());
      hostenv::win32::heap_fail_nth_allocation(0);
      EXPECT_EQ(created, nullptr);
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), before);
      EXPECT_EQ(allocator->live_blocks(), 0);
    }
    // With the third allocation set to fail, Create still succeeds: creation takes only two heap
    // blocks, matching OnlyTheSyslogAddressesAllocate.
    hostenv::win32::heap_fail_nth_allocation(3);
    void* const created = ops->Create(nullptr, allocator.get());
    hostenv::win32::heap_fail_nth_allocation(0);
    ASSERT_NE(created, nullptr);
    // Destroy runs before Free, releasing the members' heap blocks and then the object's allocator
    // block.
    ops->Destroy(created);
    allocator->Free(created);
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), before);
}

TEST(ApplicationRecords, EachStandsOnceInTheMainTable) {
  std::vector<uint32_t> expected(std::begin(application_records), std::end(application_records));
  expected.insert(expected.end(), std::begin(notification_records), std::end(notification_records));
  std::vector<uint32_t> named = schema_test::RecordsOf("ApplicationSettings");
  std::sort(expected.begin(), expected.end());
  // Both lists are sorted so the comparison ignores order; expected holds 39 + 6 = 45 ids.
  std::sort(named.begin(), named.end());
  EXPECT_EQ(std::size(application_records), 39u);
  EXPECT_EQ(named, expected);

  const std::string pv = "dremo_settings_compatibility::PolicyValue<";
  std::vector<uint32_t> instances =
      schema_test::SerIdsNamed(pv + "dremo_settings_compatibility::orvo::ApplicationSettings::");
  const std::vector<uint32_t> vectors =
      schema_test::SerIdsNamed(pv + "qor::vector_t<dremo_settings_compatibility::orvo::ApplicationSettings::");
  EXPECT_EQ(instances.size(), 47u) << "39 structures (not Settings, not the list elements) and 8 enumerations";
  EXPECT_EQ(vectors.size(), 5u);
  instances.insert(instances.end(), vectors.begin(), vectors.end());
  // expected now holds 45 records, 47 policy values and 5 vector policy values, 97 ids. Each must
  // have a single main-table row, a first field that is not a base entry, and at least one field.
  expected.insert(expected.end(), instances.begin(), instances.end());
  for (const uint32_t serId : expected) {
    SCOPED_TRACE(DescriptorOf(serId).name);
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(serId));
    EXPECT_NE(DescriptorOf(serId).fields[0].flags, qor::field_flags::base_entry) << "no record derives";
    EXPECT_FALSE(DescriptorOf(serId).fields[0].is_terminator()) << "no record is fieldless";
  }
}

TEST(ApplicationRecords, NamesAsTheCatalogueSpellsThem) {
  const schema_test::RecordName expected[] = {
      {settings_id, "dremo_settings_compatibility__orvo__ApplicationSettings__Settings"},
      {0xb7aa5c55, "dremo_settings_compatibility__orvo__ApplicationSettings__AvBasesValidity"},
      {0x3af330cc, "dremo_settings_compatibility__orvo__ApplicationSettings__SelfDefense"},
      {0xf6cdcef0,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "HsdpStatus>"},
      {0xaa6df960,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "SyslogReports>"},
      {0xb1d54535,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<"
       "dremo_settings_compatibility::orvo::ApplicationSettings::PrincipalAllowedAreas>>"},
      {0x6a1be272,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<"
       "dremo_settings_compatibility::orvo::ApplicationSettings::CustomLink>>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(expected));

  // Field names are pinned in catalogue order, because the field indexes in
  // DescribeEachKindOfMember and the positional checks below depend on it.
  EXPECT_EQ(FieldNames(0x3af330cc),
            (names{"enableSelfDefence", "enableExternalManagement", "allowAccessForRemoteAdminTools",
                   "undefendSystemProcesses", "enableSecureDesktop"}));
  // ProtectionAreas and AllowedAreas share these same 17 names in the same order.
  const names areas{"saveSettings",   "uninstall",        "openReports",     "changeQXAdmin",   "remoteConnection",
                    "manageReports",  "readStatistics",   "manageTaskState", "readPermissions", "writePermissions",
                    "readSettings",   "manageTasks",      "manageQBStorage", "exitApplication", "exitPolicy",
                    "exportSettings", "manageDiagnostics"};
  EXPECT_EQ(FieldNames(0x07e934e7), areas) << "ProtectionAreas";
  EXPECT_EQ(FieldNames(0xaae8c7ad), areas) << "AllowedAreas";
  EXPECT_EQ(FieldNames(syslog_reports_id),
            (names{"enabled", "removeLocalCopies", "format", "protocol", "primaryServer", "primaryPort",
                   "secondaryServer", "secondaryPort", "useSecondary", "connectionLifetime", "reconnectAttemptDelay",
                   "serverCertificate", "clientPKSPassword", "clientPinnedCertificate", "useClientPinnedCertificate"}));
  const names settings = FieldNames(settings_id);
  // 26 fields; indexes 11 and 13 are the ones DescribeEachKindOfMember reads as notifications and
  // basesValidity.
  ASSERT_EQ(settings.size(), 26u);
  EXPECT_EQ(settings[11], "notifications");
  EXPECT_EQ(settings[13], "basesValidity");
  EXPECT_EQ(settings[25], "remoting");

  // The C++ members carry the same spellings.
  const app::Settings defaults;
  // enableSelfDefence is missing from the self_defense defaults, so it starts false; changeQXAdmin
  // is in protection_areas, so it starts true.
  EXPECT_FALSE(defaults.selfDefense.enableSelfDefence.QXPOLV_Val);
  EXPECT_TRUE(defaults.passwordProtection.areas.changeQXAdmin.QXPOLV_Val);
  EXPECT_EQ(schema::ser_id_v<app::Settings>, settings_id);
  EXPECT_EQ((schema::ser_id_v<dsc::PolicyValue<app::HsdpStatus>>), 0xf6cdcef0u);
  // The descriptor size must equal sizeof(app::Settings), so the catalogue's layout matches the
  // C++ one.
  EXPECT_EQ(DescriptorOf(settings_id).size, sizeof(app::Settings));
}

// Code and flags words of fields that show each kind of member.
TEST(ApplicationRecords, DescribeEachKindOfMember) {
  const schema_test::FieldKindAt expected[] = {
      {settings_id, 13, 0xb7aa5c55, 0x20010000},  // basesValidity: AvBasesValidity by value
      {settings_id, 11, 0xe47dd95e, 0x20010000},  // notifications
      {0x2a58248c, 4, 0xc5c1db34, 0x20010000},    // authenticationType: PolicyValue of an enumeration
      {0x2a58248c, 6, 0x57b3adad, 0x20010000},    // serverPort: PolicyValue<uint16_t>
      {0x2a58248c, 8, 0xeb1704a4, 0x20010000},    // userPassword: PolicyValue<qor::blob_t>
      {0x2c791693, 1, 0x4f9ab936, 0x20010000},    // quarantineLimitMB: PolicyValue<uint64_t>
      {0xe4440ecb, 0, 0xdc9db86b, 0x20010000},    // rights: PolicyValue<qor::string8_t>
      {0x224eb2bc, 3, 0x07e934e7, 0x20010000},    // areas: ProtectionAreas by value
      {0x224eb2bc, 4, 0xb1d54535, 0x20010000},    // acl
      {0x4f800f1e, 2, 0xaae8c7ad, 0x20010000},    // denyAreas: AllowedAreas by value
      {0x373981c8, 0, 0x0f, 0x2000},              // sid: qor::blob_t
      {0xaae8c7ad, 0, 0x26, 0},                   // plain switch
      {0x13b07184, 1, 0x40, 0},                   // eventType: qor::string16_t
      {0xf6cdcef0, 0, 0x12, 0},                   // enumeration value: 32-bit unsigned
      {0xb1d54535, 0, 0x4f800f1e, 0x12000},       // vector of PrincipalAllowedAreas
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
}

TEST(ApplicationRecords, PasswordsHashesAndSaltsAreSensitive) {
  std::set<std::pair<uint32_t, std::string_view>> sensitive;
  // Only the 39 application records are compared here; the notification records' sensitive field
  // is checked in SmtpPasswordIsSensitive.
  const std::set<uint32_t> ours(std::begin(application_records), std::end(application_records));
  for (const auto& [owner, field] : schema_test::SensitiveFields()) {
    if (ours.count(owner)) sensitive.emplace(owner, field);
  }
  // passwordHash and passwordSalt each appear in two records; keying the set on owner and field
  // keeps those four entries distinct.
  const std::set<std::pair<uint32_t, std::string_view>> expected = {
      {0x2a58248c, "userPassword"},              // proxy
      {syslog_reports_id, "clientPKSPassword"},  // key store
      {0x224eb2bc, "passwordHash"},
      {0x224eb2bc, "passwordSalt"},  // PasswordProtection
      {0x7b089fcd, "passwordHash"},
      {0x7b089fcd, "passwordSalt"},  // CustomProtectionSettings
  };
  EXPECT_EQ(sensitive, expected);
}

}  // namespace
