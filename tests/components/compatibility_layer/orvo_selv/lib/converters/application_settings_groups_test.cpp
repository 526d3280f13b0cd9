// The groups of the general application settings, each field with a value and flags of its
// own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/compatibility_layer/sid_conversion.h"
#include "converter_test_support.h"
#include "converters/application_settings_converter.h"
#include "converters/application_settings_groups.h"
#include "distinct_field_table.h"

namespace {

namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using Converter = dremo_settings_compatibility::orvo::ApplicationSettingsConverter;
using Bytes = std::vector<uint8_t>;
namespace dft = distinct_field_table;

// The protection areas and the rights bits each stands for. The areas that share a bit with
// the rights the product always grants are switched on, so that each area's value shows.
struct AreaRow {
  // Key under which the row is added to the table, and the name the table's checks use for it.
  const char* name;
  // Pointer to the member of ProtectionAreas that this row sets; each row reaches it as
  // s.passwordProtection.areas.*area, so one loop can serve every area.
  dremo_settings_compatibility::PolicyValue<qor::bool_t> app::ProtectionAreas::*area;
  // Bits of the product's rights word that stand for the area. A mask of several bits, as 0x19,
  // must be wholly set for true and wholly clear for false, because the check compares rights &
  // mask with the whole mask or with zero.
  uint32_t mask;
  // Value the area is given on both sides; the write lambda ORs the mask in when it is true and
  // clears it when it is false.
  bool on;
};
// All rows act on the one m_rightsMask word, and no two masks share a bit. Each row only sets or
// clears its own bits, so rows filled in any order leave each other's bits as they were.
const AreaRow area_rows[] = {
    {"areas.saveSettings", &app::ProtectionAreas::saveSettings, 0x19, true},
    {"areas.uninstall", &app::ProtectionAreas::uninstall, 0x4, true},
    {"areas.openReports", &app::ProtectionAreas::openReports, 0x1000, false},
    {"areas.changeQXAdmin", &app::ProtectionAreas::changeQXAdmin, 0x80000000, false},
    {"areas.remoteConnection", &app::ProtectionAreas::remoteConnection, 0x40000000, true},
    {"areas.manageReports", &app::ProtectionAreas::manageReports, 0x40, true},
    {"areas.readStatistics", &app::ProtectionAreas::readStatistics, 0x200, false},
    {"areas.manageTaskState", &app::ProtectionAreas::manageTaskState, 0x10000, true},
    {"areas.readPermissions", &app::ProtectionAreas::readPermissions, 0x20000, false},
    {"areas.writePermissions", &app::ProtectionAreas::writePermissions, 0x40000, true},
    {"areas.readSettings", &app::ProtectionAreas::readSettings, 0x100000, false},
    {"areas.manageTasks", &app::ProtectionAreas::manageTasks, 0x200000, true},
    {"areas.manageQBStorage", &app::ProtectionAreas::manageQBStorage, 0x400000, false},
    {"areas.exitApplication", &app::ProtectionAreas::exitApplication, 0x2, true},
    {"areas.exitPolicy", &app::ProtectionAreas::exitPolicy, 0x20, true},
    {"areas.exportSettings", &app::ProtectionAreas::exportSettings, 0x800000, false},
    {"areas.manageDiagnostics", &app::ProtectionAreas::manageDiagnostics, 0x1000000, true},
};

// Turns SID text into the blob the settings hold. A conversion status other than 0 fails the
// current test, but the blob is still returned as it stands.
qor::blob_t Sid(const char16_t* text) {
  qor::blob_t sid;
  EXPECT_EQ(dremo_settings_compatibility::ConvertStringSidToBlob(qor::string16_t(text), sid), 0);
  return sid;
}

// Builds one DistinctFieldTable over the groups of app::Settings and drives it through the
// converter in both directions. Each row ties a compatibility field to one product member, with
// values and policy flags no other row has, except where a row takes another row's flags.
class ApplicationSettingsGroups : public ConverterTest {
 protected:
  // Reads the product settings held in the base fixture's store_ through the converter.
  app::Settings Get() { return Converter::GetSettings(converter_, store_); }
  // Writes the given settings through the converter into the product settings in store_.
  void Apply(const app::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // The e-mail notification; the mail schedule is held as one record whose flags are those
  // of its type.
  void AddEmail(DistinctFieldTable<app::Settings>& table) {
    cProductSettings& product = product_;
    // The delivery record. The first test checks that each of its fields, including members no row
    // sets, carries the flags of email.enabled.
    cEventDeliverySettings& delivery = product.m_eventDelivery;
    // The delivery record has no masks: its first field holds the bits the switch reads.
    table.Add(
        "email.enabled", [](auto& s) -> auto& { return s.notifications.email.enabled; },
        [&] { return FieldOf(product, delivery.m_flags.m_emailDelivery, delivery.m_bytes8); }, true, 1u);
    // Text fields go across unchanged, so the value given and the value stored are the same text.
    table.Add(
        "email.mailFrom", [](auto& s) -> auto& { return s.notifications.email.mailFrom; },
        [&] { return FieldOf(product, product.m_emailSender); }, std::u16string(u"from@example.test"),
        std::u16string(u"from@example.test"));
    table.Add(
        "email.smtpServer", [](auto& s) -> auto& { return s.notifications.email.smtpServer; },
        [&] { return FieldOf(product, product.m_smtpServer); }, std::u16string(u"smtp.example.test"),
        std::u16string(u"smtp.example.test"));
    // The port is stored as the same number, 2525.
    table.Add(
        "email.smtpPort", [](auto& s) -> auto& { return s.notifications.email.smtpPort; },
        [&] { return FieldOf(product, product.m_smtpPort); }, 2525u, 2525u);
    table.Add(
        "email.userAccount", [](auto& s) -> auto& { return s.notifications.email.userAccount; },
        [&] { return FieldOf(product, product.m_smtpUser); }, std::u16string(u"mailer"), std::u16string(u"mailer"));
    table.Add(
        "email.userPassword", [](auto& s) -> auto& { return s.notifications.email.userPassword; },
        [&] { return FieldOf(product, product.m_emailNotificationPassword); }, std::u16string(u"mail secret"),
        std::u16string(u"mail secret"));
    table.Add(
        "email.mailTo", [](auto& s) -> auto& { return s.notifications.email.mailTo; },
        [&] { return FieldOf(product, product.m_emailRecipient); }, std::u16string(u"to@example.test"),
        std::u16string(u"to@example.test"));
    // The value is inverted: sendOnEvent true is stored as m_sendBySchedule 0. Because the apply
    // test starts that member at 1, a write that never happens would leave 1 and fail.
    table.Add(
        "email.sendOnEvent", [](auto& s) -> auto& { return s.notifications.email.sendOnEvent; },
        [&] { return FieldOf(product, product.m_sendBySchedule); }, true, 0u);

    // Schedule record whose fields, apart from the type row, take mailSchedule.type's flags and
    // have them read on m_mode.
    cStructE2B80200& schedule = product.m_mailSchedule;
    // Adds one schedule row whose flags are read on schedule.m_mode and taken from
    // mailSchedule.type instead of being its own.
    const auto add = [&](const char* name, auto compatOf, auto& member, auto compat, auto stored) {
      table.Add(name, compatOf, [&] { return FieldOf(product, member, schedule.m_mode); }, compat, stored)
          .SharingFlagsOf("mailSchedule.type");
    };
    // Added before the first add call, so the name every schedule row shares flags with already
    // names a row.
    table.Add(
        "mailSchedule.type", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.type; },
        [&] { return FieldOf(product, schedule.m_type, schedule.m_mode); }, 5u, 5u);
    // Mode 2, stored as 2.
    add("mailSchedule.mode", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.mode; },
        schedule.m_mode, 2u, 2u);
    add("mailSchedule.every", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.every; },
        schedule.m_every, 1u, 1u);
    add("mailSchedule.minutes", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.minutes; },
        schedule.m_minutes, 17, 17);
    add("mailSchedule.hours", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.hours; },
        schedule.m_hours, 5, 5);
    add("mailSchedule.days", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.days; },
        schedule.m_days, 9u, 9u);
    add("mailSchedule.months", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.months; },
        schedule.m_months, 11u, 11u);
    // The record's one false switch, stored as 0; the other switches are true and stored as 1, so
    // both values occur.
    add("mailSchedule.useTime", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.useTime; },
        schedule.m_useTime, false, 0u);
    // Times go across as the same number: 1000 here and 2000 for the last run.
    add("mailSchedule.firstRunTime", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.firstRunTime; },
        schedule.m_firstRunTime, 1000, 1000u);
    add("mailSchedule.lastRunTime", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.lastRunTime; },
        schedule.m_lastRunTime, 2000, 2000u);
    // True is stored as 1.
    add("mailSchedule.raiseIfSkipped",
        [](auto& s) -> auto& { return s.notifications.email.mailSchedule.raiseIfSkipped; }, schedule.m_raiseIfSkipped,
        true, 1u);
    // The delays and timeouts take 21 to 24, so no two of them share a value.
    add("mailSchedule.startDelta", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.startDelta; },
        schedule.m_startDelta, 21u, 21u);
    add("mailSchedule.prepareStartDelta",
        [](auto& s) -> auto& { return s.notifications.email.mailSchedule.prepareStartDelta; },
        schedule.m_prepareStartDelta, 22u, 22u);
    add("mailSchedule.workingTimeout",
        [](auto& s) -> auto& { return s.notifications.email.mailSchedule.workingTimeout; }, schedule.m_workingTimeout,
        23u, 23u);
    add("mailSchedule.startDelay", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.startDelay; },
        schedule.m_startDelay, 24u, 24u);
    add("mailSchedule.needInternet", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.needInternet; },
        schedule.m_needInternet, true, 1u);
    // The extended flags go across as the same word, 0x40.
    add("mailSchedule.extScheduleFlags",
        [](auto& s) -> auto& { return s.notifications.email.mailSchedule.extScheduleFlags; },
        schedule.m_extScheduleFlags, 0x40u, 0x40u);
    // Week day i is bit i of the compatibility byte and word i of the product's array.
    const uint32_t days[7] = {0, 1, 0, 0, 1, 0, 1};
    // The compatibility byte 0x52 is 0x40 + 0x10 + 0x02, so bits 6, 4 and 1 are set. These match
    // the 1s in words 6, 4 and 1 of days.
    table
        .AddWith(
            "mailSchedule.weekDays", [](auto& s) -> auto& { return s.notifications.email.mailSchedule.weekDays; },
            [&] { return FieldOf(product, schedule.m_weekDays, schedule.m_mode); },
            [](uint8_t& value) { value = 0x52; },
            [days](const uint32_t (&stored)[7]) {
              // After apply, each of the seven words must equal its entry in days; the day index
              // is printed with any failure.
              for (uint32_t day = 0; day < 7; ++day) EXPECT_EQ(stored[day], days[day]) << day;
            },
            [days](uint32_t (&stored)[7]) {
              // For the read direction the product's array is filled from days, so the converter
              // must build 0x52 back.
              for (uint32_t day = 0; day < 7; ++day) stored[day] = days[day];
            },
            [](const uint8_t& value) { EXPECT_EQ(value, 0x52); })
        .SharingFlagsOf("mailSchedule.type");
  }

  // Proxy, reports, syslog export and backup storage. The limits of a pair take the flags of
  // their switch.
  void AddNetwork(DistinctFieldTable<app::Settings>& table) {
    // Proxy rows. The last test also drives the proxy alone through WriteProxy and ReadProxy.
    cProxySettings& proxy = product_.m_proxy;
    // True is stored as 1.
    table.Add(
        "proxy.useProxy", [](auto& s) -> auto& { return s.proxy.useProxy; },
        [&] { return FieldOf(proxy, proxy.m_useProxy); }, true, 1u);
    table.Add(
        "proxy.bypassForLocalAddresses", [](auto& s) -> auto& { return s.proxy.bypassForLocalAddresses; },
        [&] { return FieldOf(proxy, proxy.m_bypassForLocalAddresses); }, true, 1u);
    table.Add(
        "proxy.autoDetectSettings", [](auto& s) -> auto& { return s.proxy.autoDetectSettings; },
        [&] { return FieldOf(proxy, proxy.m_autoDetectSettings); }, true, 1u);
    // The only false proxy switch. The apply test starts m_authenticationOn at 1, so it must be
    // written as 0.
    table.Add(
        "proxy.enableAuthentication", [](auto& s) -> auto& { return s.proxy.enableAuthentication; },
        [&] { return FieldOf(proxy, proxy.m_authenticationOn); }, false, 0u);
    // Authentication type 2, stored as 2.
    table.Add(
        "proxy.authenticationType", [](auto& s) -> auto& { return s.proxy.authenticationType; },
        [&] { return FieldOf(proxy, proxy.m_authenticationMode); }, 2u, 2u);
    table.Add(
        "proxy.serverAddress", [](auto& s) -> auto& { return s.proxy.serverAddress; },
        [&] { return FieldOf(proxy, proxy.m_serverAddress); }, std::u16string(u"proxy.example.test"),
        std::u16string(u"proxy.example.test"));
    // Port 3128, stored as the same number.
    table.Add(
        "proxy.serverPort", [](auto& s) -> auto& { return s.proxy.serverPort; },
        [&] { return FieldOf(proxy, proxy.m_serverPort); }, 3128, 3128);
    table.Add(
        "proxy.userAccount", [](auto& s) -> auto& { return s.proxy.userAccount; },
        [&] { return FieldOf(proxy, proxy.m_userAccount); }, std::u16string(u"proxy user"),
        std::u16string(u"proxy user"));
    // The product keeps the password's bytes as base64 text.
    table.Add(
        "proxy.userPassword", [](auto& s) -> auto& { return s.proxy.userPassword; },
        [&] { return FieldOf(proxy, proxy.m_strProxyPassword); }, Bytes{'p', 'w'}, std::u16string(u"cHc"));

    // Each reports limit is added after its switch and takes the switch's flags.
    cReportsSettings& reports = product_.m_reports;
    // Switch on, stored as 1.
    table.Add(
        "reports.limitMaxStorePeriod.enabled", [](auto& s) -> auto& { return s.reports.limitMaxStorePeriod.enabled; },
        [&] { return FieldOf(reports, reports.m_storePeriodLimitOn); }, true, 1u);
    // The period of 31 shares the enabled switch's flags, so its policy bits must match the
    // switch's.
    table
        .Add(
            "reports.limitMaxStorePeriod.period", [](auto& s) -> auto& { return s.reports.limitMaxStorePeriod.period; },
            [&] { return FieldOf(reports, reports.m_storePeriodLimit); }, 31u, 31u)
        .SharingFlagsOf("reports.limitMaxStorePeriod.enabled");
    // Switch on, stored as 1.
    table.Add(
        "reports.limitMaxFileSize.enabled", [](auto& s) -> auto& { return s.reports.limitMaxFileSize.enabled; },
        [&] { return FieldOf(reports, reports.m_fileSizeLimitOn); }, true, 1u);
    // The size of 1024 shares the flags of the file size switch.
    table
        .Add(
            "reports.limitMaxFileSize.size", [](auto& s) -> auto& { return s.reports.limitMaxFileSize.size; },
            [&] { return FieldOf(reports, reports.m_fileSizeLimit); }, 1024u, 1024u)
        .SharingFlagsOf("reports.limitMaxFileSize.enabled");

    // Syslog export rows. The apply test also expects the delivery record's syslog member to be 1.
    cSyslogSettings& syslog = product_.m_syslog;
    // Export switch on, stored as 1.
    table.Add(
        "syslog.enabled", [](auto& s) -> auto& { return s.syslogReports.enabled; },
        [&] { return FieldOf(syslog, syslog.m_exportOn); }, true, 1u);
    // True is stored as 1.
    table.Add(
        "syslog.removeLocalCopies", [](auto& s) -> auto& { return s.syslogReports.removeLocalCopies; },
        [&] { return FieldOf(syslog, syslog.m_removeLocalCopies); }, true, 1u);
    // Format and protocol take the values that are not their defaults; the protocol comes first
    // so that its 1 does not stand three rows after the export switch's 1, with the same flags.
    table.Add(
        "syslog.protocol", [](auto& s) -> auto& { return s.syslogReports.protocol; },
        [&] { return FieldOf(syslog, syslog.m_protocol); }, 1u, 1u);
    // Format 0, stored as 0; the apply test starts m_protocol at 1, so protocol's write is the one
    // it can see.
    table.Add(
        "syslog.format", [](auto& s) -> auto& { return s.syslogReports.format; },
        [&] { return FieldOf(syslog, syslog.m_format); }, 0u, 0u);
    // Server address text goes across unchanged.
    table.Add(
        "syslog.primaryServer", [](auto& s) -> auto& { return s.syslogReports.primaryServer; },
        [&] { return FieldOf(syslog, syslog.m_primaryServer); }, std::u16string(u"10.0.0.1"),
        std::u16string(u"10.0.0.1"));
    // The port is text on the compatibility side and a number in the product: u"1514" is stored as
    // 1514 and read back as the same text.
    table.Add(
        "syslog.primaryPort", [](auto& s) -> auto& { return s.syslogReports.primaryPort; },
        [&] { return FieldOf(syslog, syslog.m_primaryPort); }, std::u16string(u"1514"), 1514);
    // Secondary server address text goes across unchanged.
    table.Add(
        "syslog.secondaryServer", [](auto& s) -> auto& { return s.syslogReports.secondaryServer; },
        [&] { return FieldOf(syslog, syslog.m_secondaryServer); }, std::u16string(u"10.0.0.2"),
        std::u16string(u"10.0.0.2"));
    // Same conversion as the primary port: u"2514" to 2514 and back.
    table.Add(
        "syslog.secondaryPort", [](auto& s) -> auto& { return s.syslogReports.secondaryPort; },
        [&] { return FieldOf(syslog, syslog.m_secondaryPort); }, std::u16string(u"2514"), 2514);
    // True is stored as 1.
    table.Add(
        "syslog.useSecondary", [](auto& s) -> auto& { return s.syslogReports.useSecondary; },
        [&] { return FieldOf(syslog, syslog.m_useSecondary); }, true, 1u);
    // Lifetime 600 and reconnect delay 45 go across as the same numbers.
    table.Add(
        "syslog.connectionLifetime", [](auto& s) -> auto& { return s.syslogReports.connectionLifetime; },
        [&] { return FieldOf(syslog, syslog.m_connectionLifetime); }, 600u, 600u);
    table.Add(
        "syslog.reconnectAttemptDelay", [](auto& s) -> auto& { return s.syslogReports.reconnectAttemptDelay; },
        [&] { return FieldOf(syslog, syslog.m_reconnectAttemptDelay); }, 45u, 45u);
    // Binary fields go across byte for byte. Each row has its own bytes, as C1 C2 here and E1
    // below, so a value written to the wrong member shows.
    table.Add(
        "syslog.serverCertificate", [](auto& s) -> auto& { return s.syslogReports.serverCertificate; },
        [&] { return FieldOf(syslog, syslog.m_serverCertificate); }, Bytes{0xC1, 0xC2}, Bytes{0xC1, 0xC2});
    // The key store password's flags are kept on the member that follows it.
    table.Add(
        "syslog.clientPKSPassword", [](auto& s) -> auto& { return s.syslogReports.clientPKSPassword; },
        [&] { return FieldOf(syslog, syslog.m_clientPKSPassword, syslog.clientPKSPasswordTollaOriginal); },
        Bytes{0x50, 0x4B}, Bytes{0x50, 0x4B});
    // One byte, E1, so it cannot be mistaken for the server certificate.
    table.Add(
        "syslog.clientPinnedCertificate", [](auto& s) -> auto& { return s.syslogReports.clientPinnedCertificate; },
        [&] { return FieldOf(syslog, syslog.m_clientPinnedCertificate); }, Bytes{0xE1}, Bytes{0xE1});
    // The switch is stored as 1.
    table.Add(
        "syslog.useClientPinnedCertificate", [](auto& s) -> auto& { return s.syslogReports.useClientPinnedCertificate; },
        [&] { return FieldOf(syslog, syslog.m_useClientPinnedCertificate); }, true, 1);

    // The backup storage limits sit directly on the product record.
    cProductSettings& product = product_;
    // Adds a switch and its limit. The switch goes in as true and is stored as 1; the limit goes
    // in and is stored as value; the limit then takes the switch's flags.
    const auto pair = [&](const char* on, auto onOf, uint32_t& onMember, const char* limit, auto limitOf,
                          uint32_t& limitMember, uint32_t value) {
      table.Add(on, onOf, [&] { return FieldOf(product, onMember); }, true, 1u);
      // SharingFlagsOf(on) names the row added on the line before, so that row is always present.
      table.Add(limit, limitOf, [&] { return FieldOf(product, limitMember); }, value, value).SharingFlagsOf(on);
    };
    // Store period limit 40, with its switch on.
    pair(
        "backupStorage.limitMaxStorePeriod.enabled",
        [](auto& s) -> auto& { return s.backupStorage.limitMaxStorePeriod.enabled; },
        product.m_backupStorePeriodLimitOn, "backupStorage.limitMaxStorePeriod.period",
        [](auto& s) -> auto& { return s.backupStorage.limitMaxStorePeriod.period; }, product.m_backupStorePeriodLimit,
        40u);
    // Storage size limit 2048, with its switch on.
    pair(
        "backupStorage.limitMaxStorageSize.enabled",
        [](auto& s) -> auto& { return s.backupStorage.limitMaxStorageSize.enabled; },
        product.m_backupStorageSizeLimitOn, "backupStorage.limitMaxStorageSize.size",
        [](auto& s) -> auto& { return s.backupStorage.limitMaxStorageSize.size; }, product.m_backupStorageSizeLimit,
        2048u);
    // The threshold is on by default: it is switched on here too, and told apart by its size.
    pair(
        "backupStorage.limitThreshold.enabled", [](auto& s) -> auto& { return s.backupStorage.limitThreshold.enabled; },
        product.m_backupFreeSpaceThresholdOn, "backupStorage.limitThreshold.size",
        [](auto& s) -> auto& { return s.backupStorage.limitThreshold.size; }, product.m_backupFreeSpaceThreshold, 700u);
  }

  // Password protection, held as one record whose flags are those of the login and kept on
  // its first field; the service rights; the support information.
  void AddProtection(DistinctFieldTable<app::Settings>& table) {
    cProductSettings& product = product_;
    cPasswordProtectionSettings& protection = product.m_passwordProtection;
    // The login row holds the flags of the whole protection record, read on m_word8; every other
    // protection row shares them.
    table.Add(
        "passwordProtection.login", [](auto& s) -> auto& { return s.passwordProtection.login; },
        [&] { return FieldOf(product, protection.m_login, protection.m_word8); }, std::u16string(u"admin"),
        std::u16string(u"admin"));
    // Adds a protection row whose flags are read on m_word8 and taken from the login row.
    const auto shared = [&](const char* name, auto compatOf, auto& member, auto compat, auto stored) {
      table.Add(name, compatOf, [&] { return FieldOf(product, member, protection.m_word8); }, compat, stored)
          .SharingFlagsOf("passwordProtection.login");
    };
    // Hash and salt go across as the same text.
    shared("passwordProtection.passwordHash", [](auto& s) -> auto& { return s.passwordProtection.passwordHash; },
           protection.m_passwordHash, std::u16string(u"hash"), std::u16string(u"hash"));
    shared("passwordProtection.passwordSalt", [](auto& s) -> auto& { return s.passwordProtection.passwordSalt; },
           protection.m_passwordSalt, std::u16string(u"salt"), std::u16string(u"salt"));
    // False is stored as 0. The apply test starts the member at 1, so the write must happen.
    shared("passwordProtection.askPasswordToConfirmCriticalActions",
           [](auto& s) -> auto& { return s.passwordProtection.askPasswordToConfirmCriticalActions; },
           protection.m_askPasswordForCriticalActions, false, 0u);
    // One row per protection area. Each row reads and writes only its own bits of the shared
    // rights word, and takes the login's flags.
    for (const AreaRow& row : area_rows) {
      // The row's fields are copied here so the lambdas can capture them by value.
      const auto area = row.area;
      const uint32_t mask = row.mask;
      const bool on = row.on;
      // The four lambdas work in order. The first fills the area. The second checks the word after
      // apply, for example uninstall, mask 0x4 and on true, needs rights & 0x4 == 0x4. The third
      // sets or clears the bits for reading. The fourth expects on back.
      table
          .AddWith(
              row.name, [area](auto& s) -> auto& { return s.passwordProtection.areas.*area; },
              [&] { return FieldOf(product, protection.m_rightsMask, protection.m_word8); },
              [on](qor::bool_t& value) { value = on; },
              [mask, on](const uint32_t& rights) { EXPECT_EQ(rights & mask, on ? mask : 0u); },
              [mask, on](uint32_t& rights) { rights = on ? rights | mask : rights & ~mask; },
              [on](const qor::bool_t& value) { EXPECT_EQ(value, on); })
          .SharingFlagsOf("passwordProtection.login");
    }
    // Access list with one entry: readSettings allowed and uninstall denied. These are masks
    // 0x100000 and 0x4 in area_rows.
    table
        .AddWith(
            "passwordProtection.acl", [](auto& s) -> auto& { return s.passwordProtection.acl; },
            [&] { return FieldOf(product, protection.m_accessList, protection.m_word8); },
            [](qor::types::vector_t<app::PrincipalAllowedAreas>& acl) {
              app::PrincipalAllowedAreas& entry = acl.emplace_back();
              // The same SID text is used on both sides; the product keeps it as text and the
              // compatibility side as a blob from Sid.
              entry.principal.sid = Sid(u"S-1-5-18");
              entry.allowedAreas.readSettings = true;
              entry.denyAreas.uninstall = true;
            },
            [](const cVector<cPrincipalRights>& acl) {
              // ASSERT leaves the lambda before acl[0] is read when the count is wrong.
              ASSERT_EQ(acl.count(), 1u);
              EXPECT_EQ(dft::Plain(acl[0].m_account), u"S-1-5-18");
              // Only readSettings' bit 0x100000 may be allowed and only uninstall's bit 0x4
              // denied.
              EXPECT_EQ(acl[0].m_allowedMask, 0x100000u);
              EXPECT_EQ(acl[0].m_deniedMask, 0x4u);
            },
            [](cVector<cPrincipalRights>& acl) {
              // resize must report 0 before index 0 is written.
              ASSERT_EQ(acl.resize(1), 0);
              dft::Assign(acl[0].m_account, u"S-1-5-18");
              acl[0].m_allowedMask = 0x100000;
              acl[0].m_deniedMask = 0x4;
            },
            [](const qor::types::vector_t<app::PrincipalAllowedAreas>& acl) {
              // Both areas are checked in both lists, so a bit that lands in the wrong list fails.
              ASSERT_EQ(acl.size(), 1u);
              EXPECT_EQ(acl[0].principal.sid, Sid(u"S-1-5-18"));
              EXPECT_TRUE(acl[0].allowedAreas.readSettings);
              EXPECT_FALSE(acl[0].allowedAreas.uninstall);
              EXPECT_TRUE(acl[0].denyAreas.uninstall);
              EXPECT_FALSE(acl[0].denyAreas.readSettings);
            })
        .SharingFlagsOf("passwordProtection.login");
    // Custom protection with one account allowed to manage tasks; that is mask 0x200000 in
    // area_rows.
    table
        .AddWith(
            "passwordProtection.customProtection",
            [](auto& s) -> auto& { return s.passwordProtection.customProtection; },
            [&] { return FieldOf(product, protection.m_protectedAccounts, protection.m_word8); },
            [](qor::types::vector_t<app::CustomProtectionSettings>& accounts) {
              app::CustomProtectionSettings& account = accounts.emplace_back();
              account.login = u"operator";
              account.passwordHash = u"h2";
              account.passwordSalt = u"s2";
              account.allowedAreas.manageTasks = true;
            },
            [](const cVector<cCustomProtectionUser>& accounts) {
              ASSERT_EQ(accounts.count(), 1u);
              EXPECT_EQ(dft::Plain(accounts[0].m_login), u"operator");
              EXPECT_EQ(dft::Plain(accounts[0].m_passwordHash), u"h2");
              EXPECT_EQ(dft::Plain(accounts[0].m_passwordSalt), u"s2");
              // Exactly 0x200000: any other area bit makes the mask differ.
              EXPECT_EQ(accounts[0].m_allowedMask, 0x200000u);
            },
            [](cVector<cCustomProtectionUser>& accounts) {
              // resize must report 0 before index 0 is written.
              ASSERT_EQ(accounts.resize(1), 0);
              dft::Assign(accounts[0].m_login, u"operator");
              dft::Assign(accounts[0].m_passwordHash, u"h2");
              dft::Assign(accounts[0].m_passwordSalt, u"s2");
              accounts[0].m_allowedMask = 0x200000;
            },
            [](const qor::types::vector_t<app::CustomProtectionSettings>& accounts) {
              ASSERT_EQ(accounts.size(), 1u);
              EXPECT_EQ(dft::Plain(accounts[0].login), u"operator");
              EXPECT_EQ(dft::Plain(accounts[0].passwordHash), u"h2");
              EXPECT_EQ(dft::Plain(accounts[0].passwordSalt), u"s2");
              EXPECT_TRUE(accounts[0].allowedAreas.manageTasks);
              // uninstall is checked as false, so stray area bits fail the read.
              EXPECT_FALSE(accounts[0].allowedAreas.uninstall);
            })
        .SharingFlagsOf("passwordProtection.login");

    cServiceRightsSettings& rights = product.m_serviceRights;
    // The rights are 8-bit text on the compatibility side and wide text in the product. The bytes
    // C3 A9 are the UTF-8 form of U+00E9, so both sides hold the same string.
    table.AddWith(
        "productServiceRights.rights", [](auto& s) -> auto& { return s.productServiceRights.rights; },
        [&] { return FieldOf(product, rights.m_rights); }, [](qor::string8_t& value) { value = qor::string8_t("rights \xc3\xa9"); },
        [](const cStringObj& stored) { EXPECT_EQ(dft::Plain(stored), u"rights \u00e9"); },
        [](cStringObj& stored) { dft::Assign(stored, u"rights \u00e9"); },
        [](const qor::string8_t& value) { EXPECT_EQ(dft::Plain(value), "rights \xc3\xa9"); });

    cSupportInfo& support = product.m_supportInfo;
    // Description text goes across unchanged.
    table.Add(
        "support.description", [](auto& s) -> auto& { return s.support.description; },
        [&] { return FieldOf(support, support.m_description); }, std::u16string(u"call us"),
        std::u16string(u"call us"));
    // Two links in order; the second has an empty tip.
    table.AddWith(
        "support.links", [](auto& s) -> auto& { return s.support.links; },
        [&] { return FieldOf(support, support.m_links); },
        [](qor::types::vector_t<app::CustomLink>& links) {
          links.push_back(app::CustomLink{u"https://a", u"A", u"tip a"});
          // The empty tip checks that an empty string survives both directions.
          links.push_back(app::CustomLink{u"https://b", u"B", u""});
        },
        [](const cVector<cSupportLink>& links) {
          // Order is kept: index 0 must be link A and index 1 link B.
          ASSERT_EQ(links.count(), 2u);
          EXPECT_EQ(dft::Plain(links[0].m_url), u"https://a");
          EXPECT_EQ(dft::Plain(links[0].m_description), u"A");
          EXPECT_EQ(dft::Plain(links[0].m_tipText), u"tip a");
          EXPECT_EQ(dft::Plain(links[1].m_url), u"https://b");
          EXPECT_EQ(dft::Plain(links[1].m_description), u"B");
          EXPECT_EQ(dft::Plain(links[1].m_tipText), u"");
        },
        [](cVector<cSupportLink>& links) {
          // resize must report 0 before either index is written.
          ASSERT_EQ(links.resize(2), 0);
          dft::Assign(links[0].m_url, u"https://a");
          dft::Assign(links[0].m_description, u"A");
          dft::Assign(links[0].m_tipText, u"tip a");
          dft::Assign(links[1].m_url, u"https://b");
          // The second link's tip is never assigned, and reading it must still give an empty tip.
          dft::Assign(links[1].m_description, u"B");
        },
        [](const qor::types::vector_t<app::CustomLink>& links) {
          ASSERT_EQ(links.size(), 2u);
          EXPECT_EQ(dft::Plain(links[0].url), u"https://a");
          EXPECT_EQ(dft::Plain(links[0].description), u"A");
          EXPECT_EQ(dft::Plain(links[0].tipText), u"tip a");
          EXPECT_EQ(dft::Plain(links[1].url), u"https://b");
          EXPECT_EQ(dft::Plain(links[1].description), u"B");
          EXPECT_EQ(dft::Plain(links[1].tipText), u"");
        });
  }

  // The switches of the operating mode, the self-defence, the performance, the debug
  // information and the groups of one switch each. Switches alternate along the rows, so
  // that no switch has the value of its neighbour nor of the row three back.
  void AddGeneral(DistinctFieldTable<app::Settings>& table) {
    // The general switches all sit directly on the product record.
    cProductSettings& product = product_;
    // The return type is a reference to the table. Without it the lambda would return a copy, and
    // SharingFlagsOf would act on that copy.
    const auto add = [&](const char* name, auto compatOf, auto& member, auto compat,
                         auto stored) -> DistinctFieldTable<app::Settings>& {
      return table.Add(name, compatOf, [&] { return FieldOf(product, member); }, compat, stored);
    };
    // The product's field numbers from 128 on share the bits of the first 128: the stop-scan,
    // undefended-processes and secure-desktop switches share those of the mail schedule,
    // written later, and carry its flags.
    const char* const schedule = "mailSchedule.type";
    // Switches alternate true and false, stored as 1 and 0.
    add("operatingMode.runAtSystemStartup", [](auto& s) -> auto& { return s.operatingMode.runAtSystemStartup; },
        product.m_runAtStartup, true, 1u);
    // False, stored as 0; the apply test starts it at 1, as it does every false switch in this
    // group.
    add("selfDefense.enableSelfDefence", [](auto& s) -> auto& { return s.selfDefense.enableSelfDefence; },
        product.m_selfDefense, false, 0u);
    add("selfDefense.undefendSystemProcesses", [](auto& s) -> auto& { return s.selfDefense.undefendSystemProcesses; },
        product.m_undefendSystemProcesses, true, 1u)
        .SharingFlagsOf(schedule);
    add("selfDefense.enableExternalManagement",
        [](auto& s) -> auto& { return s.selfDefense.enableExternalManagement; }, product.m_externalManagement, false,
        0u);
    add("selfDefense.enableSecureDesktop", [](auto& s) -> auto& { return s.selfDefense.enableSecureDesktop; },
        product.m_secureDesktopOn, true, 1u)
        .SharingFlagsOf(schedule);
    add("performance.enableStopScanTasks", [](auto& s) -> auto& { return s.performance.enableStopScanTasks; },
        product.m_stopScanTasksOn, false, 0u)
        .SharingFlagsOf(schedule);
    add("debugInformation.enableDumpWriting", [](auto& s) -> auto& { return s.debugInformation.enableDumpWriting; },
        product.m_dumpWritingOn, true, 1u);
    add("debugInformation.enableSensitiveFilesProtection",
        [](auto& s) -> auto& { return s.debugInformation.enableSensitiveFilesProtection; },
        product.m_sensitiveFilesProtectionOn, false, 0u);
    // Folder text goes across unchanged.
    add("additionalOrvoDebugInformation.dumpFolder",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.dumpFolder; }, product.m_dumpFolder,
        std::u16string(u"D:\\dumps"), std::u16string(u"D:\\dumps"));
    add("additionalOrvoDebugInformation.enableFileTracing",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.enableFileTracing; }, product.m_fileTracingOn,
        false, 0u);
    add("additionalOrvoDebugInformation.traceFolder",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.traceFolder; }, product.m_traceFolder,
        std::u16string(u"D:\\traces"), std::u16string(u"D:\\traces"));
    // Trace level 500, stored as the same number.
    add("additionalOrvoDebugInformation.traceFileMaxLevel",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.traceFileMaxLevel; },
        product.m_traceFileMaxLevel, 500u, 500u);
    add("additionalOrvoDebugInformation.traceRotatedEnable",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.traceRotatedEnable; },
        product.m_rotatedTracingOn, true, 1u);
    // Rotated file size 51 and file count 7 go across as the same numbers.
    add("additionalOrvoDebugInformation.traceRotatedFileSizeMb",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.traceRotatedFileSizeMb; },
        product.m_rotatedTraceFileSize, 51u, 51u);
    add("additionalOrvoDebugInformation.traceRotatedFileCount",
        [](auto& s) -> auto& { return s.additionalOrvoDebugInformation.traceRotatedFileCount; },
        product.m_rotatedTraceFileCount, 7u, 7u);
    add("backgroundScan.enableIdleScan", [](auto& s) -> auto& { return s.backgroundScan.enableIdleScan; },
        product.m_idleScanOn, false, 0u);
    add("additional.upgradeWithoutReboot", [](auto& s) -> auto& { return s.additional.upgradeWithoutReboot; },
        product.m_upgradeWithoutReboot, true, 1u);
    // The last false switch of the group.
    add("compatibility.compatibleWithRemoteAdminTool",
        [](auto& s) -> auto& { return s.compatibility.compatibleWithRemoteAdminTool; },
        product.m_compatibleWithRemoteAdministrationTool, false, 0u);
  }

  // Builds the table in a fixed order. AddGeneral's rows share flags with mailSchedule.type, which
  // AddEmail has added by then.
  DistinctFieldTable<app::Settings> Fields() {
    DistinctFieldTable<app::Settings> table;
    AddEmail(table);
    AddNetwork(table);
    AddProtection(table);
    AddGeneral(table);
    return table;
  }

  // Converter built on the services of the base fixture's host.
  Converter converter_{host_.services()};
  // The product settings added to the store under "Product". Every row's getter reads or writes
  // this object, and the tests set its members directly.
  cProductSettings& product_ = AddSettings<cProductSettings>("Product");
};

// Apply direction: each compatibility value must reach only its own member, with only its own
// mandatory and locked bits.
TEST_F(ApplicationSettingsGroups, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // The values the table turns off start on, so that a dropped write shows.
  product_.m_sendBySchedule = 1;
  product_.m_passwordProtection.m_askPasswordForCriticalActions = 1;
  product_.m_proxy.m_authenticationOn = 1;
  product_.m_syslog.m_protocol = 1;
  // These seven are exactly the false rows of AddGeneral; apply must write 0 to each.
  for (uint32_t* on : {&product_.m_selfDefense, &product_.m_externalManagement, &product_.m_stopScanTasksOn,
                       &product_.m_sensitiveFilesProtectionOn, &product_.m_fileTracingOn, &product_.m_idleScanOn,
                       &product_.m_compatibleWithRemoteAdministrationTool})
    *on = 1;
  // A fresh table; Fill gives every compatibility field its value and its flags.
  const auto table = Fields();
  app::Settings in;
  table.Fill(in);
  // The product's field numbers from 128 on share the bits of the first 128: the switches of
  // the simplified interface and of the activity monitor, written later, share those of the
  // backup store period pair and carry its flags.
  const FlagPair period = table.FlagsOf("backupStorage.limitMaxStorePeriod.enabled");
  // These two switches are not rows of the table. They get the period pair's flags so that writing
  // their own bits cannot change that pair's flags.
  SetFlags(in.userInteraction.useSimplifiedInterface, period);
  SetFlags(in.userInteraction.hideActivityMonitor, period);
  // ExpectApplied checks every row's stored value and policy bits after the one Apply call.
  Apply(in);
  table.ExpectApplied();

  // Records held whole take their group's flags on every field, however deep: the delivery
  // switches and the password protection's words included.
  const FlagPair email = table.FlagsOf("email.enabled");
  const cEventDeliverySettings& delivery = product_.m_eventDelivery;
  // No row sets this member, so it is checked on its own after apply.
  EXPECT_EQ(delivery.m_flags.m_syslogDelivery, 1u) << "the syslog switch";
  // Every listed field of the delivery record, including m_word48 which no row sets, must carry
  // email.enabled's mandatory and locked bits.
  for (const void* field : {static_cast<const void*>(&delivery.m_flags.m_emailDelivery),
                            static_cast<const void*>(&delivery.m_flags.m_syslogDelivery),
                            static_cast<const void*>(&delivery.m_word48)}) {
    // TestPolicyBit reads the field's bit in a policy mask; GetFieldIndex names the field in the
    // failure message.
    EXPECT_EQ(product_.TestPolicyBit(product_.m_mandatoryMask, field), email.mandatory)
        << "field " << product_.GetFieldIndex(field) << " of the delivery record";
    EXPECT_EQ(product_.TestPolicyBit(product_.m_lockedMask, field), email.locked)
        << "field " << product_.GetFieldIndex(field) << " of the delivery record";
  }
  const FlagPair login = table.FlagsOf("passwordProtection.login");
  const cPasswordProtectionSettings& protection = product_.m_passwordProtection;
  // The login, the rights word and the confirmation switch must each carry the login's flags.
  for (const void* field : {static_cast<const void*>(&protection.m_login),
                            static_cast<const void*>(&protection.m_rightsMask),
                            static_cast<const void*>(&protection.m_askPasswordForCriticalActions)}) {
    EXPECT_EQ(product_.TestPolicyBit(product_.m_mandatoryMask, field), login.mandatory);
    EXPECT_EQ(product_.TestPolicyBit(product_.m_lockedMask, field), login.locked);
  }
  // Apply must also set the kind to 2 from the login and hash.
  EXPECT_EQ(protection.m_passwordKind, 2u) << "a login with a hash";
}

// Read direction: each product member must reach only its own compatibility field, with its own
// flags.
TEST_F(ApplicationSettingsGroups, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  // FillProduct writes every row's stored value and flags into the product.
  table.FillProduct();
  // Set to 2, the kind the apply test expects after a login with a hash, before the read.
  product_.m_passwordProtection.m_passwordKind = 2;
  // ExpectRead checks each row's compatibility value and flags in what Get returns.
  table.ExpectRead(Get());
}

// Running out of memory at any allocation of the proxy's write or read fails it; it never
// stands for a password of no bytes, which would be stored or applied back as the password.
TEST_F(ApplicationSettingsGroups, TheProxyPasswordIsNeverEmptiedWhenMemoryRunsOut) {
  namespace groups = dremo_settings_compatibility::orvo::application_settings;
  // The proxy record is written and read directly through the group functions, without the
  // converter.
  cProxySettings& proxy = product_.m_proxy;
  // Puts the given 8-bit text into the stored password; a status other than 0 fails the test.
  const auto store = [&proxy](const char* text) {
    ASSERT_EQ(proxy.m_strProxyPassword.assign(text, tollen::code_pages::string8), 0);
  };
  // The stored password as wide text, for comparing with the expected base64 text.
  const auto stored = [&proxy] { return proxy.m_strProxyPassword.ToString16(); };
  app::ProxyServer in;
  const uint8_t password[] = {'p', 'w'};
  // Two password bytes, which the product keeps as u"cHc".
  in.userPassword.QXPOLV_Val.append(password, password + 2);
  // Before each run the old text "b2xk" is stored. When an allocation fails, the old text must
  // still be there; when none fails, the new text "cHc" must be.
  ForEachAllocationFailure(
      host_.allocator.get(), [&] { store("b2xk"); }, [&] { groups::WriteProxy(proxy, in); },
      [&] { EXPECT_EQ(stored(), u"b2xk"); }, [&] { EXPECT_EQ(stored(), u"cHc"); });

  // One result object, reset before each run so a value left from an earlier run cannot pass the
  // check.
  app::ProxyServer out;
  ForEachAllocationFailure(
      host_.allocator.get(),
      [&] {
        // Each run starts from an empty result and the stored text "cHc".
        out = app::ProxyServer();
        store("cHc");
      },
      [&] { groups::ReadProxy(out, proxy); }, [&] { EXPECT_EQ(stored(), u"cHc"); },
      [&] {
        // When no allocation fails, the bytes read back must be exactly 'p' and 'w'.
        const qor::blob_t& bytes = out.userPassword.QXPOLV_Val;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{'p', 'w'}));
      });
}

}  // namespace
