/*
 * Tests the SIEM telemetry converter against a product telemetry record that the fixture keeps in
 * its store under the profile SiemTelemetry. Each test writes compatibility settings through Apply
 * and inspects the product record and its member flag bits. It then edits the record directly and
 * reads it back through Get, so each direction is checked against values the other direction did
 * not produce. The server list and the TLS switch are coupled through the servers' protocol
 * numbers. The two product timeouts are written together but read from one. A record holding
 * another settings type makes both directions fail a check.
 */
#include "converters/siem_telemetry_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "distinct_field_table.h"
#include "profile_converter_fixture.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::SiemTelemetrySettingsConverter;
namespace SiemTelemetry = dremo_settings_compatibility::orvo::SiemTelemetry;

// Compared with the file part of a failed check's reported location; both the read and the write
// in SettingsOfAnotherTypeFail expect this path.
constexpr char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/siem_telemetry_settings_converter";

// The profile record and its telemetry settings are created for each test by the AddSettings call
// in the member initializer, so every test starts from a default record that telemetry_ refers to.
class SiemTelemetryConverter : public ProfileConverterTest {
 protected:
  // Get and Apply use the same converter and store, Apply taking only the profile's name, so reads
  // and writes meet on the one record named SiemTelemetry.
  SiemTelemetry::Settings Get() { return SiemTelemetrySettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const SiemTelemetry::Settings& s) {
    SiemTelemetrySettingsConverter::ApplySettings(converter_, s, store_, profile_.name);
  }

  SiemTelemetrySettingsConverter converter_{host_.services()};
  const ProfileInfo profile_{qor::string8_t("SiemTelemetry"), qor::string8_t("siem_edr_telemetry"), true, false};
  // A reference into the store's settings for SiemTelemetry; tests assert on it after Apply and
  // write into it directly before Get.
  cEdrTelemetrySettings& telemetry_ = AddSettings<cEdrTelemetrySettings>("SiemTelemetry");
};

TEST_F(SiemTelemetryConverter, ProtocolsAndTheTlsSwitchMapBothWays) {
  struct Case {
    uint32_t protocol;
    bool tls;
    uint32_t stored;
    uint32_t read_protocol;
    bool read_tls;
  };
  // Traced from the cases: protocol 0 stores 0 with TLS off and 1 with it on, protocol 1 stores 3
  // whatever the switch, and protocol 7 is stored like 1. Reading back, stored 0 and 1 both give
  // protocol 0 with the switch following, and stored 3 gives protocol 1 with the switch off.
  for (const Case c : {Case{0, false, 0, 0, false}, Case{0, true, 1, 0, true}, Case{1, false, 3, 1, false},
                       Case{1, true, 3, 1, false}, Case{7, true, 3, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.protocol << " " << c.tls);
    SiemTelemetry::Settings settings;
    // One server on port 514 with the case's protocol; the trailing pair is the list's mandatory
    // and locked flags, here true and false.
    settings.siemServers = {{{Text16(u"siem"), 514, c.protocol}}, true, false};
    // The switch carries flags opposite to the list's (false, true), so the flag checks below show
    // that both the stored and the read flags come from the server list, not from the switch.
    settings.useTlsEncryption = {c.tls, false, true};
    Apply(settings);
    ASSERT_EQ(telemetry_.m_servers.count(), 1u);
    EXPECT_EQ(telemetry_.m_servers[0].m_protocol, c.stored);
    EXPECT_EQ(Flags(telemetry_, telemetry_.m_servers), std::make_pair(true, false));

    const SiemTelemetry::Settings read = Get();
    ASSERT_EQ(read.siemServers.QXPOLV_Val.size(), 1u);
    EXPECT_EQ(read.siemServers.QXPOLV_Val[0].protocol, c.read_protocol);
    EXPECT_EQ(read.useTlsEncryption.QXPOLV_Val, c.read_tls);
    EXPECT_EQ(Flags(read.useTlsEncryption), std::make_pair(true, false)) << "the flags of the server list";
  }

  // Product values the converter never writes: 2 reads as the other protocol.
  telemetry_.m_servers[0].m_protocol = 2;
  EXPECT_EQ(Get().siemServers.QXPOLV_Val[0].protocol, 1u);
  // With the server list emptied there is no protocol from which to derive the switch, and it
  // reads back as off.
  ASSERT_EQ(telemetry_.m_servers.assign(cVector<cTelemetryServer>()), 0);
  EXPECT_FALSE(Get().useTlsEncryption.QXPOLV_Val);
}

// Each field goes in with its own flag pair. The rule texts, one of them not JSON at all, are
// stored and read back exactly as given.
TEST_F(SiemTelemetryConverter, FieldsTravelWithTheirFlagsAndRuleTextsPassUnchanged) {
  SiemTelemetry::Settings settings;
  settings.enabled = {true, false, true};
  // One timeout of 5000 is expected in both product timeouts, with the flags (true, false) on the
  // first.
  settings.timeout = {5000, true, false};
  settings.clientPKSPassword = {Bytes({1, 2, 3}), true, true};
  settings.includeRules = {Text16(u"not json"), false, true};
  settings.excludeRules = {Text16(u"{\"rules\": [1, 2]}"), true, false};
  settings.eventTransferSettings.maximumDataTransferTime = {45, true, true};
  Apply(settings);

  // The enabled switch is kept on the profile record rather than in the telemetry settings, stored
  // as 1 for true.
  EXPECT_EQ(Record("SiemTelemetry").m_enabled, 1u);
  EXPECT_EQ(telemetry_.m_firstTimeout, 5000u);
  EXPECT_EQ(telemetry_.m_timeout, 5000u);
  EXPECT_EQ(Flags(telemetry_, telemetry_.m_firstTimeout), std::make_pair(true, false));
  EXPECT_EQ(Std16(telemetry_.m_inclusiveRules), u"not json");
  EXPECT_EQ(Std16(telemetry_.m_rules), u"{\"rules\": [1, 2]}");
  EXPECT_EQ(Flags(telemetry_.m_transfer, telemetry_.m_transfer.m_maximumDataTransferTime), std::make_pair(true, true));

  // Giving the first timeout a different value shows that Get takes the timeout from m_timeout
  // alone.
  telemetry_.m_firstTimeout = 1;
  const SiemTelemetry::Settings read = Get();
  EXPECT_EQ(read.timeout.QXPOLV_Val, 5000u) << "only the second timeout is read";
  EXPECT_EQ(Flags(read.enabled), std::make_pair(false, true));
  EXPECT_EQ(read.clientPKSPassword.QXPOLV_Val, Bytes({1, 2, 3}));
  EXPECT_EQ(Std16(read.includeRules.QXPOLV_Val), u"not json");
  EXPECT_EQ(Flags(read.includeRules), std::make_pair(false, true));
  EXPECT_EQ(Std16(read.excludeRules.QXPOLV_Val), u"{\"rules\": [1, 2]}");
  EXPECT_EQ(read.eventTransferSettings.maximumDataTransferTime.QXPOLV_Val, 45u);
}

// Each row of the table says how to set a field in the compatibility settings, how to check it in
// the product record, how to set it in the product record and how to check it after a read. Check
// drives the rows through the Apply and Get given at the end.
TEST_F(SiemTelemetryConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cTmProfileSettings& record = Record("SiemTelemetry");
  cTelemetryTransfer& transfer = telemetry_.m_transfer;
  using BytesOf = std::vector<uint8_t>;
  DistinctFieldTable<SiemTelemetry::Settings> table;
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
          true, 1u)
      // The TLS switch is no field of the product: it chooses the servers' protocol and takes
      // the flags of the server list.
      .AddRaw({"siemServers and useTlsEncryption",
               [](SiemTelemetry::Settings& s, FlagPair flags) {
                 // Protocol 0 with the switch on must be stored as protocol 1, as in the first
                 // test's mapping.
                 s.siemServers = {{{Text16(u"siem.local"), 6514, 0}}, flags.mandatory, flags.locked};
                 s.useTlsEncryption = {true, flags.mandatory, flags.locked};
               },
               [&](FlagPair flags) {
                 ASSERT_EQ(telemetry_.m_servers.count(), 1u);
                 EXPECT_EQ(Std16(telemetry_.m_servers[0].m_address), u"siem.local");
                 EXPECT_EQ(telemetry_.m_servers[0].m_port, 6514u);
                 EXPECT_EQ(telemetry_.m_servers[0].m_protocol, 1u);
                 ExpectMemberFlags(telemetry_, telemetry_.m_servers, flags);
               },
               [&](FlagPair flags) {
                 // The product side is given stored protocol 3 with the list's flags. The reader
                 // then expects protocol 1 and the switch off, both carrying the list's flags.
                 ASSERT_EQ(telemetry_.m_servers.resize(1), 0);
                 telemetry_.m_servers[0].m_address = u"read.local";
                 telemetry_.m_servers[0].m_port = 1514;
                 telemetry_.m_servers[0].m_protocol = 3;
                 SetMemberBits(telemetry_, telemetry_.m_servers, flags);
               },
               [](const SiemTelemetry::Settings& s, FlagPair flags) {
                 ASSERT_EQ(s.siemServers.QXPOLV_Val.size(), 1u);
                 EXPECT_EQ(Std16(s.siemServers.QXPOLV_Val[0].address), u"read.local");
                 EXPECT_EQ(s.siemServers.QXPOLV_Val[0].port, 1514u);
                 EXPECT_EQ(s.siemServers.QXPOLV_Val[0].protocol, 1u);
                 ExpectFlags(s.siemServers, flags);
                 EXPECT_FALSE(s.useTlsEncryption.QXPOLV_Val);
                 ExpectFlags(s.useTlsEncryption, flags);
               }})
      .Add(
          "serverCertificate", [](auto& s) -> auto& { return s.serverCertificate; },
          [&] { return FieldOf(telemetry_, telemetry_.m_serverCertificate); }, BytesOf{1, 2}, BytesOf{1, 2})
      .Add(
          "clientPKSPassword", [](auto& s) -> auto& { return s.clientPKSPassword; },
          [&] { return FieldOf(telemetry_, telemetry_.m_clientPksPassword); }, BytesOf{3, 4, 5}, BytesOf{3, 4, 5})
      .Add(
          "clientPinnedCertificate", [](auto& s) -> auto& { return s.clientPinnedCertificate; },
          [&] { return FieldOf(telemetry_, telemetry_.m_clientPinnedCertificate); }, BytesOf{6}, BytesOf{6})
      .Add(
          "useClientPinnedCertificate", [](auto& s) -> auto& { return s.useClientPinnedCertificate; },
          [&] { return FieldOf(telemetry_, telemetry_.m_useClientPinnedCertificate); }, true, uint8_t{1})
      // Written into both timeouts, read from the second.
      .AddRaw({"timeout",
               [](SiemTelemetry::Settings& s, FlagPair flags) {
                 // Applied once, 700 must appear in both product timeouts, each carrying the same
                 // flags.
                 s.timeout = {700, flags.mandatory, flags.locked};
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(telemetry_.m_firstTimeout, 700u);
                 EXPECT_EQ(telemetry_.m_timeout, 700u);
                 ExpectMemberFlags(telemetry_, telemetry_.m_firstTimeout, flags);
                 ExpectMemberFlags(telemetry_, telemetry_.m_timeout, flags);
               },
               [&](FlagPair flags) {
                 // The first timeout gets another value and cleared flags, so only m_timeout's 900
                 // and its flags can reach the reader.
                 telemetry_.m_firstTimeout = 1;
                 telemetry_.m_timeout = 900;
                 SetMemberBits(telemetry_, telemetry_.m_firstTimeout, {false, false});
                 SetMemberBits(telemetry_, telemetry_.m_timeout, flags);
               },
               [](const SiemTelemetry::Settings& s, FlagPair flags) {
                 EXPECT_EQ(s.timeout.QXPOLV_Val, 900u);
                 ExpectFlags(s.timeout, flags);
               }})
      .Add(
          "maximumDataTransferTime", [](auto& s) -> auto& { return s.eventTransferSettings.maximumDataTransferTime; },
          [&] { return FieldOf(transfer, transfer.m_maximumDataTransferTime); }, 45u, 45u)
      .Add(
          "includeRules", [](auto& s) -> auto& { return s.includeRules; },
          [&] { return FieldOf(telemetry_, telemetry_.m_inclusiveRules); }, Text16(u"include"), Text16(u"include"))
      .Add(
          "excludeRules", [](auto& s) -> auto& { return s.excludeRules; },
          [&] { return FieldOf(telemetry_, telemetry_.m_rules); }, Text16(u"exclude"), Text16(u"exclude"));
  // The writer applies each row's settings and the reader returns what Get converts from the
  // record.
  table.Check([&](const SiemTelemetry::Settings& s) { Apply(s); }, [&] { return Get(); });
}

// A record whose settings object is created as cMdrSettings makes both directions fail the
// converter's type check. FailedCheck returns the file and the position of the check that failed,
// and these differ between the read and the write.
TEST_F(SiemTelemetryConverter, SettingsOfAnotherTypeFail) {
  cTmProfileSettings& record = Record("SiemTelemetry");
  ASSERT_EQ(record.m_settingsObject.create(cMdrSettings::ser_id), 0);
  EXPECT_EQ(FailedCheck([&] { Get(); }), std::make_pair(std::string(source_file), 85));
  EXPECT_EQ(FailedCheck([&] { Apply(SiemTelemetry::Settings()); }), std::make_pair(std::string(source_file), 140));
}

}  // namespace
