/*
 * Tests the converter between AmbrikConnector::Settings and the stored connector settings,
 * telemetry settings and the two profile records, in both directions. The fixture reaches the
 * store through four references. Its DistinctFieldTable helpers pair each settings field with the
 * product member it drives, a settings value, a product value and flags of its own, so one
 * Fill/Apply/ExpectApplied or FillProduct/Get/ExpectRead pass checks every field at once. Mode 1
 * takes connector and telemetry from the last on-premises element, while modes 0 and 2 write the
 * top-level fields plus only the telemetry of the last element. Other tests cover rule-set
 * merging, empty lists, and the checks the converter fails on bad combinations or wrong object
 * types.
 */
#include "converters/ambrik_connector_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distinct_field_table.h"
#include "profile_converter_fixture.h"

namespace {

using dremo_settings_compatibility::orvo::AmbrikConnectorSettingsConverter;
namespace AmbrikConnector = dremo_settings_compatibility::orvo::AmbrikConnector;

// Source path that FailedCheck reports for a check failed inside the converter; tests pair it with
// the check's expected position to tell which check fired.
constexpr char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/ambrik_connector_settings_converter";

// Fixture over ProfileConverterTest that registers the connector and telemetry settings objects
// and their profile records in store_, and gives helpers that describe, fill and verify each
// mode's fields.
class AmbrikConnectorConverter : public ProfileConverterTest {
 protected:
  // Reads settings from store_ through the converter under test; each call builds a fresh value
  // from the current product state.
  AmbrikConnector::Settings Get() { return AmbrikConnectorSettingsConverter::GetSettings(store_); }
  // Writes settings into store_; tests set product members beforehand to see which ones this
  // leaves alone.
  void Apply(const AmbrikConnector::Settings& settings) { AmbrikConnectorSettingsConverter::ApplySettings(settings, store_); }

  // Builds an on-premises element with fixed values that tests check by number: server
  // onprem:9443, period 77, timeout 6000; telemetry receiver:5044, timeout 5000, path C:\data, 10
  // events an hour, tagged only. The caller chooses the connector switch and the telemetry's two
  // switches; fields not set keep the struct's defaults.
  static AmbrikConnector::EdrOnPremSettings OnPremises(bool enabled, bool telemetry, bool collect) {
    AmbrikConnector::EdrOnPremSettings element;
    element.enabled = enabled;
    element.serverCertificate = Bytes({7});
    element.clientPKSPassword = Bytes({8, 8});
    element.ambrikServers.push_back({Text16(u"onprem"), 9443});
    element.synchonizationPeriod = 77;
    element.timeout = 6000;
    // Reference into the element, so the telemetry block is filled in place.
    AmbrikConnector::EdrTelemetrySettings& t = element.edrTelemetrySettings;
    t.enabled = telemetry;
    t.collectTelemetry = collect;
    t.edrTelemetryServers.push_back({Text16(u"receiver"), 5044});
    t.timeout = 5000;
    t.persistentDataPath = Text16(u"C:\\data");
    t.maximumNumberOfEventsInHour = 10;
    t.onlyTaggedEvents = true;
    return element;
  }

  // The fields that the normal mode writes, each with a value and flags of its own; the mode
  // takes the flags of the switch.
  DistinctFieldTable<AmbrikConnector::Settings> NormalModeFields() {
    namespace dft = distinct_field_table;
    using BytesOf = std::vector<uint8_t>;
    // Local references captured by the [&] lambdas below; each lambda names the product member
    // that one settings field maps to.
    cAmbrikConnectorSettings& connector = connector_;
    cTmProfileSettings& record = switchA_;
    // Each Add takes the field name, an accessor into Settings, the product member, the value put
    // into Settings and the value the product should hold; the two differ only in type, such as
    // bool or signed values against unsigned product integers.
    DistinctFieldTable<AmbrikConnector::Settings> table;
    // enabled maps to the profile record's switch, not to a member of the connector object.
    table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
              true, 1u);
    table.Add(
        "serverCertificate", [](auto& s) -> auto& { return s.serverCertificate; },
        [&] { return FieldOf(connector, connector.m_serverCertificate); }, BytesOf{0xCE, 0x01}, BytesOf{0xCE, 0x01});
    table.Add(
        "clientPKSPassword", [](auto& s) -> auto& { return s.clientPKSPassword; },
        [&] { return FieldOf(connector, connector.m_clientPksPassword); }, BytesOf{0x9A}, BytesOf{0x9A});
    table.Add(
        "clientPinnedCertificate", [](auto& s) -> auto& { return s.clientPinnedCertificate; },
        [&] { return FieldOf(connector, connector.m_clientPinnedCertificate); }, BytesOf{0x71, 0x72, 0x73},
        BytesOf{0x71, 0x72, 0x73});
    table.Add(
        "useClientPinnedCertificate", [](auto& s) -> auto& { return s.useClientPinnedCertificate; },
        [&] { return FieldOf(connector, connector.m_useClientPinnedCertificate); }, true, 1);
    // AddWith takes four lambdas in place of two values: fill the settings list, check the product
    // after Apply, fill the product for a read, and check what Get returns.
    table.AddWith(
        "ambrikServers", [](auto& s) -> auto& { return s.ambrikServers; },
        [&] { return FieldOf(connector, connector.m_servers); },
        [](qor::types::vector_t<AmbrikConnector::AmbrikServer>& servers) {
          servers.push_back({Text16(u"a.example.test"), 4443});
          servers.push_back({Text16(u"b.example.test"), 8443});
        },
        [](const cVector<cAmbrikServerEntry>& servers) {
          ASSERT_EQ(servers.count(), 2u);
          EXPECT_EQ(dft::Plain(servers[0].m_address), u"a.example.test");
          EXPECT_EQ(servers[0].m_port, 4443u);
          EXPECT_EQ(dft::Plain(servers[1].m_address), u"b.example.test");
          EXPECT_EQ(servers[1].m_port, 8443u);
        },
        [](cVector<cAmbrikServerEntry>& servers) {
          // The test requires resize to return 0 before it indexes the two new entries; the ASSERT
          // leaves the lambda otherwise.
          ASSERT_EQ(servers.resize(2), 0);
          servers[0].m_address = Text16(u"a.example.test");
          servers[0].m_port = 4443;
          servers[1].m_address = Text16(u"b.example.test");
          servers[1].m_port = 8443;
        },
        [](const qor::types::vector_t<AmbrikConnector::AmbrikServer>& servers) {
          ASSERT_EQ(servers.size(), 2u);
          EXPECT_EQ(dft::Plain(servers[0].address), u"a.example.test");
          EXPECT_EQ(servers[0].port, 4443);
          EXPECT_EQ(dft::Plain(servers[1].address), u"b.example.test");
          EXPECT_EQ(servers[1].port, 8443);
        });
    table.Add(
        "synchonizationPeriod", [](auto& s) -> auto& { return s.synchonizationPeriod; },
        [&] { return FieldOf(connector, connector.m_synchronizationPeriod); }, 77, 77u);
    // Apply also copies this timeout into m_firstTimeout, which the apply test checks on its own,
    // since each row covers one member.
    table.Add(
        "timeout", [](auto& s) -> auto& { return s.timeout; }, [&] { return FieldOf(connector, connector.m_timeout); },
        6000u, 6000u);
    // useProxy and useRequestCountLimits are written as off, so the apply test starts them on to
    // catch a dropped write.
    table.Add(
        "useProxy", [](auto& s) -> auto& { return s.useProxy; }, [&] { return FieldOf(connector, connector.m_useProxy); },
        false, 0);
    // The event-transfer block is nested in the connector object, so its members are addressed
    // through this reference.
    cAmbrikEventTransfer& transfer = connector.m_eventTransfer;
    table.Add(
        "eventTransferSettings.maximumDataTransferTime",
        [](auto& s) -> auto& { return s.eventTransferSettings.maximumDataTransferTime; },
        [&] { return FieldOf(transfer, transfer.m_maximumDataTransferTime); }, 61, 61u);
    table.Add(
        "eventTransferSettings.useRequestCountLimits",
        [](auto& s) -> auto& { return s.eventTransferSettings.useRequestCountLimits; },
        [&] { return FieldOf(transfer, transfer.m_useRequestCountLimits); }, false, 0);
    table.Add(
        "eventTransferSettings.maximumNumberOfEventsInHour",
        [](auto& s) -> auto& { return s.eventTransferSettings.maximumNumberOfEventsInHour; },
        [&] { return FieldOf(transfer, transfer.m_maximumNumberOfEventsInHour); }, 3001, 3001u);
    table.Add(
        "eventTransferSettings.eventLimitExceededPercentage",
        [](auto& s) -> auto& { return s.eventTransferSettings.eventLimitExceededPercentage; },
        [&] { return FieldOf(transfer, transfer.m_eventLimitExceededPercentage); }, 16, 16u);
    table.Add(
        "eventTransferSettings.collectTelemetry",
        [](auto& s) -> auto& { return s.eventTransferSettings.collectTelemetry; },
        [&] { return FieldOf(transfer, transfer.m_collectTelemetry); }, true, 1);
    table.Add(
        "eventTransferSettings.maxPacketsInFallbackSendIteration",
        [](auto& s) -> auto& { return s.eventTransferSettings.maxPacketsInFallbackSendIteration; },
        [&] { return FieldOf(transfer, transfer.m_maxPacketsInFallbackSendIteration); }, 1025u, 1025u);
    // mode has no flags of its own: SharingFlagsOf makes the table expect enabled's flags on it,
    // since Apply gives m_mode the switch's flags.
    table.Add("mode", [](auto& s) -> auto& { return s.mode; }, [&] { return FieldOf(connector, connector.m_mode); }, 0u,
              0u)
        .SharingFlagsOf("enabled");
    // Event types are kept in the telemetry settings object, even in normal mode.
    cEdrTelemetrySettings& telemetry = telemetry_;
    table.AddWith(
        "eventTypes", [](auto& s) -> auto& { return s.eventTypes; },
        [&] { return FieldOf(telemetry, telemetry.m_eventTypes); },
        [](qor::types::vector_t<AmbrikConnector::CollectEventType>& types) {
          types.push_back({Text16(u"process"), true});
          types.push_back({Text16(u"file"), false});
        },
        [](const cVector<cTelemetryEventType>& types) {
          ASSERT_EQ(types.count(), 2u);
          EXPECT_EQ(dft::Plain(types[0].m_type), u"process");
          EXPECT_EQ(types[0].m_collect, 1u);
          EXPECT_EQ(dft::Plain(types[1].m_type), u"file");
          EXPECT_EQ(types[1].m_collect, 0u);
        },
        [](cVector<cTelemetryEventType>& types) {
          // The second entry's m_collect is left as resize leaves it; the read check expects it
          // back as false.
          ASSERT_EQ(types.resize(2), 0);
          types[0].m_type = Text16(u"process");
          types[0].m_collect = 1;
          types[1].m_type = Text16(u"file");
        },
        [](const qor::types::vector_t<AmbrikConnector::CollectEventType>& types) {
          ASSERT_EQ(types.size(), 2u);
          EXPECT_EQ(dft::Plain(types[0].type), u"process");
          EXPECT_TRUE(types[0].collect);
          EXPECT_EQ(dft::Plain(types[1].type), u"file");
          EXPECT_FALSE(types[1].collect);
        });
    return table;
  }

  // An on-premises element in which every field, down to the telemetry's, has a value of its
  // own and none the default.
  static AmbrikConnector::EdrOnPremSettings DistinctOnPremises() {
    AmbrikConnector::EdrOnPremSettings element;
    element.enabled = true;
    element.serverCertificate = Bytes({0x11, 0x12});
    element.clientPKSPassword = Bytes({0x21});
    element.clientPinnedCertificate = Bytes({0x31, 0x32, 0x33});
    element.useClientPinnedCertificate = true;
    // Two servers and two receivers, so a write that keeps only one entry or reorders them fails
    // the index checks.
    element.ambrikServers.push_back({Text16(u"onprem-a"), 9443});
    element.ambrikServers.push_back({Text16(u"onprem-b"), 9444});
    element.synchonizationPeriod = 78;
    element.timeout = 6001;
    AmbrikConnector::EdrTelemetrySettings& t = element.edrTelemetrySettings;
    t.enabled = true;
    t.collectTelemetry = true;
    t.edrTelemetryServers.push_back({Text16(u"receiver-a"), 5044});
    t.edrTelemetryServers.push_back({Text16(u"receiver-b"), 5045});
    t.serverCertificate = Bytes({0x41});
    t.clientPKSPassword = Bytes({0x51, 0x52});
    t.clientPinnedCertificate = Bytes({0x61, 0x62, 0x63, 0x64});
    t.useClientPinnedCertificate = true;
    t.persistentDataPath = Text16(u"D:\\telemetry");
    t.timeout = 5001;
    t.useProxy = false;
    t.maximumDataTransferTime = 31;
    t.maximumNumberOfEventsInPackage = 1027;
    t.useRequestCountLimits = false;
    t.onlyTaggedEvents = true;
    t.maximumNumberOfEventsInHour = 3002;
    t.eventLimitExceededPercentage = 17;
    t.minPacketsInFallbackSendIteration = 3;
    t.maxPacketsInFallbackSendIteration = 1026;
    return element;
  }

  // The product members that DistinctOnPremises drives, each by its value and by the bits of
  // the list, which the product keeps for every one of them.
  void ExpectDistinctOnPremisesMembers(FlagPair list) const {
    // Each member is checked first for its value and then for the list's flags; the switches are
    // checked through the records' m_enabled.
    EXPECT_EQ(switchA_.m_enabled, 1u);
    ExpectMemberFlags(switchA_, switchA_.m_enabled, list);
    EXPECT_EQ(connector_.m_serverCertificate, Bytes({0x11, 0x12}));
    ExpectMemberFlags(connector_, connector_.m_serverCertificate, list);
    EXPECT_EQ(connector_.m_clientPksPassword, Bytes({0x21}));
    ExpectMemberFlags(connector_, connector_.m_clientPksPassword, list);
    EXPECT_EQ(connector_.m_clientPinnedCertificate, Bytes({0x31, 0x32, 0x33}));
    ExpectMemberFlags(connector_, connector_.m_clientPinnedCertificate, list);
    EXPECT_EQ(connector_.m_useClientPinnedCertificate, 1u);
    ExpectMemberFlags(connector_, connector_.m_useClientPinnedCertificate, list);
    ASSERT_EQ(connector_.m_servers.count(), 2u);
    EXPECT_EQ(Std16(connector_.m_servers[0].m_address), u"onprem-a");
    EXPECT_EQ(connector_.m_servers[0].m_port, 9443u);
    EXPECT_EQ(Std16(connector_.m_servers[1].m_address), u"onprem-b");
    EXPECT_EQ(connector_.m_servers[1].m_port, 9444u);
    ExpectMemberFlags(connector_, connector_.m_servers, list);
    EXPECT_EQ(connector_.m_synchronizationPeriod, 78u);
    ExpectMemberFlags(connector_, connector_.m_synchronizationPeriod, list);
    // The element's single timeout reaches both m_firstTimeout and m_timeout, each with the list's
    // flags.
    EXPECT_EQ(connector_.m_firstTimeout, 6001u);
    ExpectMemberFlags(connector_, connector_.m_firstTimeout, list);
    EXPECT_EQ(connector_.m_timeout, 6001u);
    ExpectMemberFlags(connector_, connector_.m_timeout, list);

    // The telemetry switch is on because the element sets both telemetry enabled and
    // collectTelemetry.
    EXPECT_EQ(switchT_.m_enabled, 1u);
    ExpectMemberFlags(switchT_, switchT_.m_enabled, list);
    const cEdrTelemetrySettings& t = telemetry_;
    ASSERT_EQ(t.m_servers.count(), 2u);
    EXPECT_EQ(Std16(t.m_servers[0].m_address), u"receiver-a");
    EXPECT_EQ(t.m_servers[0].m_port, 5044u);
    EXPECT_EQ(Std16(t.m_servers[1].m_address), u"receiver-b");
    EXPECT_EQ(t.m_servers[1].m_port, 5045u);
    ExpectMemberFlags(t, t.m_servers, list);
    EXPECT_EQ(t.m_serverCertificate, Bytes({0x41}));
    ExpectMemberFlags(t, t.m_serverCertificate, list);
    EXPECT_EQ(t.m_clientPksPassword, Bytes({0x51, 0x52}));
    ExpectMemberFlags(t, t.m_clientPksPassword, list);
    EXPECT_EQ(t.m_clientPinnedCertificate, Bytes({0x61, 0x62, 0x63, 0x64}));
    ExpectMemberFlags(t, t.m_clientPinnedCertificate, list);
    EXPECT_EQ(t.m_useClientPinnedCertificate, 1u);
    ExpectMemberFlags(t, t.m_useClientPinnedCertificate, list);
    EXPECT_EQ(Std16(t.m_persistentDataPath), u"D:\\telemetry");
    ExpectMemberFlags(t, t.m_persistentDataPath, list);
    EXPECT_EQ(t.m_firstTimeout, 5001u);
    ExpectMemberFlags(t, t.m_firstTimeout, list);
    EXPECT_EQ(t.m_timeout, 5001u);
    ExpectMemberFlags(t, t.m_timeout, list);
    // useProxy false must arrive as 0; the apply test starts it at 1 so the write is seen.
    EXPECT_EQ(t.m_useProxy, 0u);
    ExpectMemberFlags(t, t.m_useProxy, list);
    // Rate limits and transfer values sit in two blocks nested in the telemetry object, each
    // checked through its own structure for flags.
    const cTelemetryRateLimits& limits = t.m_rateLimits;
    EXPECT_EQ(limits.m_useRequestCountLimits, 0u);
    ExpectMemberFlags(limits, limits.m_useRequestCountLimits, list);
    EXPECT_EQ(limits.m_maximumNumberOfEventsInHour, 3002u);
    ExpectMemberFlags(limits, limits.m_maximumNumberOfEventsInHour, list);
    EXPECT_EQ(limits.m_eventLimitExceededPercentage, 17u);
    ExpectMemberFlags(limits, limits.m_eventLimitExceededPercentage, list);
    const cTelemetryTransfer& transfer = t.m_transfer;
    EXPECT_EQ(transfer.m_maximumDataTransferTime, 31u);
    ExpectMemberFlags(transfer, transfer.m_maximumDataTransferTime, list);
    EXPECT_EQ(transfer.m_maximumNumberOfEventsInPackage, 1027u);
    ExpectMemberFlags(transfer, transfer.m_maximumNumberOfEventsInPackage, list);
    EXPECT_EQ(transfer.m_minPacketsInFallbackSendIteration, 3u);
    ExpectMemberFlags(transfer, transfer.m_minPacketsInFallbackSendIteration, list);
    EXPECT_EQ(transfer.m_maxPacketsInFallbackSendIteration, 1026u);
    ExpectMemberFlags(transfer, transfer.m_maxPacketsInFallbackSendIteration, list);
    EXPECT_EQ(transfer.m_onlyTaggedEvents, 1u);
    ExpectMemberFlags(transfer, transfer.m_onlyTaggedEvents, list);
  }

  // The product as DistinctOnPremises would leave it, with the first timeouts apart from the
  // timeouts, since only the timeouts are read.
  void FillDistinctOnPremisesMembers() {
    switchA_.m_enabled = 1;
    connector_.m_serverCertificate = Bytes({0x11, 0x12});
    connector_.m_clientPksPassword = Bytes({0x21});
    connector_.m_clientPinnedCertificate = Bytes({0x31, 0x32, 0x33});
    connector_.m_useClientPinnedCertificate = 1;
    // On a failed resize the ASSERT returns from this helper before the indexed writes.
    ASSERT_EQ(connector_.m_servers.resize(2), 0);
    connector_.m_servers[0].m_address = Text16(u"onprem-a");
    connector_.m_servers[0].m_port = 9443;
    connector_.m_servers[1].m_address = Text16(u"onprem-b");
    connector_.m_servers[1].m_port = 9444;
    connector_.m_synchronizationPeriod = 78;
    // 1 and 2 differ from the timeouts 6001 and 5001, so a read that took a first timeout would
    // fail ExpectDistinctOnPremises.
    connector_.m_firstTimeout = 1;
    connector_.m_timeout = 6001;

    switchT_.m_enabled = 1;
    cEdrTelemetrySettings& t = telemetry_;
    ASSERT_EQ(t.m_servers.resize(2), 0);
    t.m_servers[0].m_address = Text16(u"receiver-a");
    t.m_servers[0].m_port = 5044;
    t.m_servers[1].m_address = Text16(u"receiver-b");
    t.m_servers[1].m_port = 5045;
    t.m_serverCertificate = Bytes({0x41});
    t.m_clientPksPassword = Bytes({0x51, 0x52});
    t.m_clientPinnedCertificate = Bytes({0x61, 0x62, 0x63, 0x64});
    t.m_useClientPinnedCertificate = 1;
    t.m_persistentDataPath = Text16(u"D:\\telemetry");
    t.m_firstTimeout = 2;
    t.m_timeout = 5001;
    t.m_useProxy = 0;
    t.m_rateLimits.m_useRequestCountLimits = 0;
    t.m_rateLimits.m_maximumNumberOfEventsInHour = 3002;
    t.m_rateLimits.m_eventLimitExceededPercentage = 17;
    t.m_transfer.m_maximumDataTransferTime = 31;
    t.m_transfer.m_maximumNumberOfEventsInPackage = 1027;
    t.m_transfer.m_minPacketsInFallbackSendIteration = 3;
    t.m_transfer.m_maxPacketsInFallbackSendIteration = 1026;
    t.m_transfer.m_onlyTaggedEvents = 1;
  }

  // The read element against DistinctOnPremises, field by field.
  static void ExpectDistinctOnPremises(const AmbrikConnector::EdrOnPremSettings& read) {
    namespace dft = distinct_field_table;
    // The expected element is rebuilt from DistinctOnPremises, so its values live in one place;
    // strings are compared through Plain.
    const AmbrikConnector::EdrOnPremSettings want = DistinctOnPremises();
    EXPECT_EQ(read.enabled, want.enabled);
    EXPECT_EQ(read.serverCertificate, want.serverCertificate);
    EXPECT_EQ(read.clientPKSPassword, want.clientPKSPassword);
    EXPECT_EQ(read.clientPinnedCertificate, want.clientPinnedCertificate);
    EXPECT_EQ(read.useClientPinnedCertificate, want.useClientPinnedCertificate);
    ASSERT_EQ(read.ambrikServers.size(), 2u);
    // The index is streamed into the failure message so a mismatch names the entry.
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(dft::Plain(read.ambrikServers[i].address), dft::Plain(want.ambrikServers[i].address)) << i;
      EXPECT_EQ(read.ambrikServers[i].port, want.ambrikServers[i].port) << i;
    }
    EXPECT_EQ(read.synchonizationPeriod, want.synchonizationPeriod);
    EXPECT_EQ(read.timeout, want.timeout);
    const AmbrikConnector::EdrTelemetrySettings& t = read.edrTelemetrySettings;
    const AmbrikConnector::EdrTelemetrySettings& w = want.edrTelemetrySettings;
    EXPECT_EQ(t.enabled, w.enabled);
    EXPECT_EQ(t.collectTelemetry, w.collectTelemetry);
    ASSERT_EQ(t.edrTelemetryServers.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(dft::Plain(t.edrTelemetryServers[i].address), dft::Plain(w.edrTelemetryServers[i].address)) << i;
      EXPECT_EQ(t.edrTelemetryServers[i].port, w.edrTelemetryServers[i].port) << i;
    }
    EXPECT_EQ(t.serverCertificate, w.serverCertificate);
    EXPECT_EQ(t.clientPKSPassword, w.clientPKSPassword);
    EXPECT_EQ(t.clientPinnedCertificate, w.clientPinnedCertificate);
    EXPECT_EQ(t.useClientPinnedCertificate, w.useClientPinnedCertificate);
    EXPECT_EQ(dft::Plain(t.persistentDataPath), dft::Plain(w.persistentDataPath));
    EXPECT_EQ(t.timeout, w.timeout);
    EXPECT_EQ(t.useProxy, w.useProxy);
    EXPECT_EQ(t.maximumDataTransferTime, w.maximumDataTransferTime);
    EXPECT_EQ(t.maximumNumberOfEventsInPackage, w.maximumNumberOfEventsInPackage);
    EXPECT_EQ(t.useRequestCountLimits, w.useRequestCountLimits);
    EXPECT_EQ(t.onlyTaggedEvents, w.onlyTaggedEvents);
    EXPECT_EQ(t.maximumNumberOfEventsInHour, w.maximumNumberOfEventsInHour);
    EXPECT_EQ(t.eventLimitExceededPercentage, w.eventLimitExceededPercentage);
    EXPECT_EQ(t.minPacketsInFallbackSendIteration, w.minPacketsInFallbackSendIteration);
    EXPECT_EQ(t.maxPacketsInFallbackSendIteration, w.maxPacketsInFallbackSendIteration);
  }

  // The fields that the on-premises mode writes, each with a value and flags of its own: the
  // element drives the connector and the telemetry, every member with the flags of the list,
  // and the mode takes those flags too.
  DistinctFieldTable<AmbrikConnector::Settings> OnPremisesModeFields() {
    namespace dft = distinct_field_table;
    using Elements = qor::types::vector_t<AmbrikConnector::EdrOnPremSettings>;
    using Exclusions = qor::types::vector_t<AmbrikConnector::EdrTelemetryExclusions>;
    // Local references captured by the [&] lambdas below, as in the normal table.
    cTmProfileSettings& record = switchA_;
    cAmbrikConnectorSettings& connector = connector_;
    cEdrTelemetrySettings& telemetry = telemetry_;
    DistinctFieldTable<AmbrikConnector::Settings> table;
    // The element list maps to the connector switch: the after-apply lambda only checks that it is
    // on, and the full member check is done by ExpectDistinctOnPremisesMembers in the test. A
    // plain element comes first and the distinct one last, so only using the last element passes;
    // a read gives back a single element.
    table.AddWith(
        "edrOnPremSettings", [](auto& s) -> auto& { return s.edrOnPremSettings; },
        [&] { return FieldOf(record, record.m_enabled); },
        [](Elements& elements) {
          elements.push_back(OnPremises(false, false, false));
          elements.push_back(DistinctOnPremises());
        },
        [](const auto& enabled) { EXPECT_EQ(enabled, 1u); }, [this](auto&) { FillDistinctOnPremisesMembers(); },
        [](const Elements& elements) {
          ASSERT_EQ(elements.size(), 1u);
          ExpectDistinctOnPremises(elements[0]);
        });
    // Exclusions map to the telemetry's two rule texts: applying merges the elements' arrays in
    // order into compact JSON, [2] and [4] becoming [2,4], [1] and [3] becoming [1,3]; reading
    // returns one element holding the two stored texts.
    table.AddWith(
        "edrTelemetryExclusions", [](auto& s) -> auto& { return s.edrTelemetryExclusions; },
        [&] { return FieldOf(telemetry, telemetry.m_rules); },
        [](Exclusions& exclusions) {
          exclusions.push_back({Text16(u"{\"inclusiveRules\": [1]}"), Text16(u"{\"rules\": [2]}")});
          exclusions.push_back({Text16(u"{\"inclusiveRules\": [3]}"), Text16(u"{\"rules\": [4]}")});
        },
        [&](const qor::string16_t& rules) {
          EXPECT_EQ(Std16(rules), u"{\"rules\":[2,4]}");
          EXPECT_EQ(Std16(telemetry.m_inclusiveRules), u"{\"inclusiveRules\":[1,3]}");
        },
        [&](qor::string16_t& rules) {
          // The product side also fills m_inclusiveRules, since both texts feed the one element
          // read back.
          rules = Text16(u"{\"rules\":[6]}");
          telemetry.m_inclusiveRules = Text16(u"{\"inclusiveRules\":[5]}");
        },
        [](const Exclusions& exclusions) {
          ASSERT_EQ(exclusions.size(), 1u);
          EXPECT_EQ(dft::Plain(exclusions[0].includeRules), u"{\"inclusiveRules\":[5]}");
          EXPECT_EQ(dft::Plain(exclusions[0].excludeRules), u"{\"rules\":[6]}");
        });
    // Event types are written in this mode too, with the same mapping as in normal mode.
    table.AddWith(
        "eventTypes", [](auto& s) -> auto& { return s.eventTypes; },
        [&] { return FieldOf(telemetry, telemetry.m_eventTypes); },
        [](qor::types::vector_t<AmbrikConnector::CollectEventType>& types) {
          types.push_back({Text16(u"network"), false});
          types.push_back({Text16(u"registry"), true});
        },
        [](const cVector<cTelemetryEventType>& types) {
          ASSERT_EQ(types.count(), 2u);
          EXPECT_EQ(dft::Plain(types[0].m_type), u"network");
          EXPECT_EQ(types[0].m_collect, 0u);
          EXPECT_EQ(dft::Plain(types[1].m_type), u"registry");
          EXPECT_EQ(types[1].m_collect, 1u);
        },
        [](cVector<cTelemetryEventType>& types) {
          // The first entry's m_collect is left as resize leaves it; the read expects false.
          ASSERT_EQ(types.resize(2), 0);
          types[0].m_type = Text16(u"network");
          types[1].m_type = Text16(u"registry");
          types[1].m_collect = 1;
        },
        [](const qor::types::vector_t<AmbrikConnector::CollectEventType>& types) {
          ASSERT_EQ(types.size(), 2u);
          EXPECT_EQ(dft::Plain(types[0].type), u"network");
          EXPECT_FALSE(types[0].collect);
          EXPECT_EQ(dft::Plain(types[1].type), u"registry");
          EXPECT_TRUE(types[1].collect);
        });
    // In this mode m_mode carries the element list's flags rather than the mode field's own.
    table.Add("mode", [](auto& s) -> auto& { return s.mode; }, [&] { return FieldOf(connector, connector.m_mode); }, 1u,
              1u)
        .SharingFlagsOf("edrOnPremSettings");
    return table;
  }

  // Default member initializers run in declaration order, so both settings objects are added
  // before their records are looked up under the same profile names.
  cAmbrikConnectorSettings& connector_ = AddSettings<cAmbrikConnectorSettings>("AmbrikConnector");
  cEdrTelemetrySettings& telemetry_ = AddSettings<cEdrTelemetrySettings>("EdrTelemetry");
  // Each record's m_enabled is that profile's on/off switch, which the converter reads and writes
  // next to the settings objects.
  cTmProfileSettings& switchA_ = Record("AmbrikConnector");
  cTmProfileSettings& switchT_ = Record("EdrTelemetry");
};

TEST_F(AmbrikConnectorConverter, EachNormalModeFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // What the table turns off starts otherwise, so that a dropped write shows.
  connector_.m_useProxy = 1;
  connector_.m_mode = 1;
  connector_.m_eventTransfer.m_useRequestCountLimits = 1;
  const auto table = NormalModeFields();
  AmbrikConnector::Settings in;
  // Fill puts every field's value and its own flags into in; ExpectApplied then checks each
  // product member for both.
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
  // The first timeout is the timeout again.
  EXPECT_EQ(connector_.m_firstTimeout, 6000u);
  // m_firstTimeout has no row of its own, so its flags are compared with the flags the table gave
  // timeout.
  const FlagPair timeout = table.FlagsOf("timeout");
  EXPECT_EQ(Flags(connector_, connector_.m_firstTimeout), std::make_pair(timeout.mandatory, timeout.locked));
}

TEST_F(AmbrikConnectorConverter, EachNormalModeFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  // FillProduct writes each field's product value, and ExpectRead compares the settings Get
  // returns against the table.
  const auto table = NormalModeFields();
  table.FillProduct();
  table.ExpectRead(Get());
}

TEST_F(AmbrikConnectorConverter, EachOnPremisesFieldIsAppliedToItsOwnMemberWithTheBitsOfTheList) {
  // What the element turns off starts otherwise, so that a dropped write shows.
  telemetry_.m_useProxy = 1;
  telemetry_.m_rateLimits.m_useRequestCountLimits = 1;
  const auto table = OnPremisesModeFields();
  AmbrikConnector::Settings in;
  table.Fill(in);
  // The top-level fields of the normal mode, with values and flags of their own, are not the
  // element's and must not reach the connector.
  in.enabled = {false, false, true};
  in.serverCertificate = {Bytes({0xEE}), false, true};
  in.timeout = {4444, false, true};
  in.synchonizationPeriod = {55, false, true};
  Apply(in);
  // The list's row only checks the switch, so the element's members are checked separately with
  // the list's flags.
  table.ExpectApplied();
  ExpectDistinctOnPremisesMembers(table.FlagsOf("edrOnPremSettings"));
  // m_inclusiveRules has no row of its own, so its flags are compared with those the table gave
  // the exclusions.
  ExpectMemberFlags(telemetry_, telemetry_.m_inclusiveRules, table.FlagsOf("edrTelemetryExclusions"));
}

TEST_F(AmbrikConnectorConverter, EachOnPremisesFieldIsReadFromItsOwnMember) {
  // Through FillDistinctOnPremisesMembers the first timeouts differ from the timeouts, so this
  // read shows that only m_timeout is used.
  const auto table = OnPremisesModeFields();
  table.FillProduct();
  table.ExpectRead(Get());
}

TEST_F(AmbrikConnectorConverter, NormalModesWriteTheTopLevelFieldsAndTheTelemetryOfTheLastElement) {
  // Modes 0 and 2 both act as the normal mode, and both are stored as 0.
  for (const uint32_t mode : {0u, 2u}) {
    SCOPED_TRACE(mode);
    AmbrikConnector::Settings settings;
    settings.enabled = {true, true, false};
    settings.serverCertificate = {Bytes({1, 2}), false, true};
    settings.clientPKSPassword = {Bytes({9}), true, true};
    settings.ambrikServers = {{{Text16(u"a"), 443}, {Text16(u"b"), 8443}}, true, false};
    // -1 stored in an unsigned 32-bit member becomes 0xFFFFFFFF; the read below gives back -1.
    settings.synchonizationPeriod = {-1, false, false};
    settings.timeout = {5000, false, true};
    settings.useProxy = {false, true, true};
    settings.eventTransferSettings.maximumDataTransferTime = {60, true, false};
    settings.mode = {mode, false, true};
    // The first element has telemetry off and the last has it on, so the switch being on shows
    // that the last element's telemetry is the one written, with the list's flags (true, false).
    settings.edrOnPremSettings = {{OnPremises(false, false, false), OnPremises(false, true, true)}, true, false};
    Apply(settings);

    EXPECT_EQ(switchA_.m_enabled, 1u);
    EXPECT_EQ(Flags(switchA_, switchA_.m_enabled), std::make_pair(true, false));
    EXPECT_EQ(connector_.m_serverCertificate, Bytes({1, 2}));
    EXPECT_EQ(Flags(connector_, connector_.m_serverCertificate), std::make_pair(false, true));
    EXPECT_EQ(connector_.m_clientPksPassword, Bytes({9}));
    // Servers come from the top-level list, not from the element's onprem entry.
    ASSERT_EQ(connector_.m_servers.count(), 2u);
    EXPECT_EQ(Std16(connector_.m_servers[1].m_address), u"b");
    EXPECT_EQ(connector_.m_servers[1].m_port, 8443u);
    EXPECT_EQ(Flags(connector_, connector_.m_servers), std::make_pair(true, false));
    EXPECT_EQ(connector_.m_synchronizationPeriod, 0xFFFFFFFFu);
    EXPECT_EQ(connector_.m_firstTimeout, 5000u);
    EXPECT_EQ(connector_.m_timeout, 5000u);
    EXPECT_EQ(Flags(connector_, connector_.m_firstTimeout), std::make_pair(false, true));
    EXPECT_EQ(Flags(connector_, connector_.m_timeout), std::make_pair(false, true));
    // Mode 2 is stored as 0 as well.
    EXPECT_EQ(connector_.m_mode, 0u);
    EXPECT_EQ(Flags(connector_, connector_.m_mode), std::make_pair(true, false)) << "the mode takes the flags of enabled";
    const cAmbrikEventTransfer& transfer = connector_.m_eventTransfer;
    EXPECT_EQ(transfer.m_maximumDataTransferTime, 60u);
    EXPECT_EQ(Flags(transfer, transfer.m_maximumDataTransferTime), std::make_pair(true, false));

    // The telemetry of the last element, every member with the flags of the list.
    EXPECT_EQ(switchT_.m_enabled, 1u);
    EXPECT_EQ(Flags(switchT_, switchT_.m_enabled), std::make_pair(true, false));
    ASSERT_EQ(telemetry_.m_servers.count(), 1u);
    EXPECT_EQ(Std16(telemetry_.m_servers[0].m_address), u"receiver");
    EXPECT_EQ(telemetry_.m_servers[0].m_port, 5044u);
    // m_protocol has no settings field; Apply sets it to 2 on the server it writes.
    EXPECT_EQ(telemetry_.m_servers[0].m_protocol, 2u);
    EXPECT_EQ(telemetry_.m_firstTimeout, 5000u);
    EXPECT_EQ(telemetry_.m_timeout, 5000u);
    EXPECT_EQ(Std16(telemetry_.m_persistentDataPath), u"C:\\data");
    EXPECT_EQ(telemetry_.m_rateLimits.m_maximumNumberOfEventsInHour, 10u);
    EXPECT_EQ(telemetry_.m_transfer.m_onlyTaggedEvents, 1u);
    for (const auto& flags : {Flags(telemetry_, telemetry_.m_servers), Flags(telemetry_, telemetry_.m_firstTimeout),
                             Flags(telemetry_, telemetry_.m_persistentDataPath),
                             Flags(telemetry_.m_rateLimits, telemetry_.m_rateLimits.m_maximumNumberOfEventsInHour),
                             Flags(telemetry_.m_transfer, telemetry_.m_transfer.m_onlyTaggedEvents)}) {
      EXPECT_EQ(flags, std::make_pair(true, false));
    }

    // Reading back gives one element built from the telemetry, although two were applied.
    const AmbrikConnector::Settings read = Get();
    EXPECT_EQ(read.ambrikServers.QXPOLV_Val.size(), 2u);
    EXPECT_EQ(read.timeout.QXPOLV_Val, 5000u);
    EXPECT_EQ(read.synchonizationPeriod.QXPOLV_Val, -1);
    EXPECT_EQ(read.mode.QXPOLV_Val, 0u);
    ASSERT_EQ(read.edrOnPremSettings.QXPOLV_Val.size(), 1u);
    const AmbrikConnector::EdrTelemetrySettings& t = read.edrOnPremSettings.QXPOLV_Val[0].edrTelemetrySettings;
    ASSERT_EQ(t.edrTelemetryServers.size(), 1u);
    EXPECT_EQ(Std16(t.edrTelemetryServers[0].address), u"receiver");
    EXPECT_EQ(t.edrTelemetryServers[0].port, 5044);
    EXPECT_EQ(t.timeout, 5000u);
  }
}

TEST_F(AmbrikConnectorConverter, TheTelemetrySwitchIsOnOnlyWhenEnabledAndCollectAreBothSet) {
  for (const bool enabled : {false, true})
    for (const bool collect : {false, true}) {
      AmbrikConnector::Settings settings;
      // Each pass applies over the product left by the pass before, with the element's connector
      // switch off.
      settings.edrOnPremSettings.QXPOLV_Val.push_back(OnPremises(false, enabled, collect));
      Apply(settings);
      // Only enabled and collect both true turn the telemetry switch on.
      EXPECT_EQ(switchT_.m_enabled, enabled && collect ? 1u : 0u) << enabled << collect;
    }
}

TEST_F(AmbrikConnectorConverter, OnPremisesModeDrivesTheConnectorFromTheLastElement) {
  // Members the element does not carry start at values the test can recognise afterwards.
  connector_.m_useProxy = 1;
  connector_.m_eventTransfer.m_maximumDataTransferTime = 99;
  AmbrikConnector::Settings settings;
  settings.enabled = {false, false, true};
  settings.useProxy = {false, false, false};
  settings.mode = {1, false, false};
  // The list's flags (true, true) go to the switch and to m_mode, whose own flags are (false,
  // false).
  settings.edrOnPremSettings = {{OnPremises(true, false, false)}, true, true};
  Apply(settings);

  // The switch follows the element's enabled, not the top-level false.
  EXPECT_EQ(switchA_.m_enabled, 1u);
  EXPECT_EQ(Flags(switchA_, switchA_.m_enabled), std::make_pair(true, true));
  EXPECT_EQ(connector_.m_mode, 1u);
  EXPECT_EQ(Flags(connector_, connector_.m_mode), std::make_pair(true, true));
  ASSERT_EQ(connector_.m_servers.count(), 1u);
  EXPECT_EQ(Std16(connector_.m_servers[0].m_address), u"onprem");
  EXPECT_EQ(connector_.m_clientPksPassword, Bytes({8, 8}));
  EXPECT_EQ(connector_.m_synchronizationPeriod, 77u);
  EXPECT_EQ(connector_.m_firstTimeout, 6000u);
  EXPECT_EQ(connector_.m_timeout, 6000u);
  EXPECT_EQ(connector_.m_useProxy, 1u) << "the proxy switch is not the element's";
  // Event-transfer members are not written in this mode.
  EXPECT_EQ(connector_.m_eventTransfer.m_maximumDataTransferTime, 99u);
  EXPECT_EQ(Get().mode.QXPOLV_Val, 1u);
}

TEST_F(AmbrikConnectorConverter, OnPremisesModeWithoutElementsWritesOnlyEventTypesAndRuleSets) {
  // Members an element would write start at marker values; with no element they must keep them.
  connector_.m_timeout = 1;
  switchA_.m_enabled = 1;
  telemetry_.m_timeout = 2;
  AmbrikConnector::Settings settings;
  settings.enabled = {false, true, true};
  settings.mode = {1, false, false};
  settings.eventTypes = {{{Text16(u"process"), true}}, true, false};
  // An empty exclude text leaves m_rules empty, while the include text is still written in compact
  // form.
  settings.edrTelemetryExclusions.QXPOLV_Val.push_back({Text16(u"{\"inclusiveRules\": [1]}"), Text16(u"")});
  Apply(settings);

  EXPECT_EQ(connector_.m_timeout, 1u);
  EXPECT_EQ(switchA_.m_enabled, 1u);
  EXPECT_EQ(telemetry_.m_timeout, 2u);
  ASSERT_EQ(telemetry_.m_eventTypes.count(), 1u);
  EXPECT_EQ(Std16(telemetry_.m_eventTypes[0].m_type), u"process");
  EXPECT_EQ(telemetry_.m_eventTypes[0].m_collect, 1u);
  EXPECT_EQ(Flags(telemetry_, telemetry_.m_eventTypes), std::make_pair(true, false));
  EXPECT_EQ(Std16(telemetry_.m_inclusiveRules), u"{\"inclusiveRules\":[1]}");
  EXPECT_EQ(Std16(telemetry_.m_rules), u"");
}

TEST_F(AmbrikConnectorConverter, OnPremisesConnectorAndTelemetryMayNotBothBeSwitchedOnFromTheTop) {
  connector_.m_timeout = 1;
  AmbrikConnector::Settings settings;
  // Top-level enabled, mode 1 and an element with the connector and both telemetry switches on
  // make up the combination under test.
  settings.enabled.QXPOLV_Val = true;
  settings.mode.QXPOLV_Val = 1;
  settings.edrOnPremSettings.QXPOLV_Val.push_back(OnPremises(true, true, true));
  settings.eventTypes.QXPOLV_Val.push_back({Text16(u"process"), true});
  // The converter's check fails before anything is written: the connector timeout, the telemetry
  // switch and the event types keep their starting values.
  EXPECT_EQ(FailedCheck([&] { Apply(settings); }), std::make_pair(std::string(source_file), 363));
  EXPECT_EQ(connector_.m_timeout, 1u);
  EXPECT_EQ(switchT_.m_enabled, 0u);
  EXPECT_EQ(telemetry_.m_eventTypes.count(), 0u);
}

TEST_F(AmbrikConnectorConverter, ReadingGivesOneOnPremisesElementAndOneExclusionsElement) {
  switchA_.m_enabled = 1;
  switchT_.m_enabled = 1;
  // A stored 5 reads back as 0, as the check below expects.
  connector_.m_mode = 5;
  connector_.m_timeout = 1234;
  telemetry_.m_servers.append()->m_address = Text16(u"t");
  // Stored rule texts are read without parsing, so a text that is not JSON comes back as written.
  telemetry_.m_inclusiveRules = Text16(u"not json");
  telemetry_.m_rules = Text16(u"{\"rules\":[]}");
  // Sets the bit of one member in a policy mask, found by the member's field index in its
  // structure.
  auto set_flags = [&](tq::PolicyBits& mask, auto& structure, const void* member) {
    mask.Set(structure.GetFieldIndex(member), true);
  };
  // The mandatory bit on the connector switch shows up as the first flag of both mode and the
  // element list; the locked bit on m_rules shows up as the second flag of the exclusions.
  set_flags(switchA_.m_mandatoryMask, switchA_, &switchA_.m_enabled);
  set_flags(telemetry_.m_lockedMask, telemetry_, &telemetry_.m_rules);

  const AmbrikConnector::Settings read = Get();
  EXPECT_EQ(read.mode.QXPOLV_Val, 0u) << "only 1 is the on-premises mode";
  EXPECT_EQ(Flags(read.mode), std::make_pair(true, false));
  ASSERT_EQ(read.edrOnPremSettings.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(Flags(read.edrOnPremSettings), std::make_pair(true, false));
  const AmbrikConnector::EdrOnPremSettings& element = read.edrOnPremSettings.QXPOLV_Val[0];
  EXPECT_TRUE(element.enabled);
  EXPECT_EQ(element.timeout, 1234u);
  EXPECT_TRUE(element.edrTelemetrySettings.enabled);
  EXPECT_TRUE(element.edrTelemetrySettings.collectTelemetry);
  ASSERT_EQ(read.edrTelemetryExclusions.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(Flags(read.edrTelemetryExclusions), std::make_pair(false, true));
  EXPECT_EQ(Std16(read.edrTelemetryExclusions.QXPOLV_Val[0].includeRules), u"not json");
  EXPECT_EQ(Std16(read.edrTelemetryExclusions.QXPOLV_Val[0].excludeRules), u"{\"rules\":[]}");

  // The element's telemetry enabled and collectTelemetry both follow the one telemetry switch.
  switchT_.m_enabled = 0;
  const AmbrikConnector::EdrTelemetrySettings off = Get().edrOnPremSettings.QXPOLV_Val[0].edrTelemetrySettings;
  EXPECT_FALSE(off.enabled);
  EXPECT_FALSE(off.collectTelemetry);
}

TEST_F(AmbrikConnectorConverter, RuleSetsMergeOnApplyAndEmptyTextsStayEmpty) {
  telemetry_.m_rules = Text16(u"old");
  AmbrikConnector::Settings settings;
  // Both include texts are empty, so m_inclusiveRules stays empty instead of becoming a merged
  // array.
  settings.edrTelemetryExclusions = {{{Text16(u""), Text16(u"{\"rules\": [1]}")}, {Text16(u""), Text16(u"{\"rules\": [2]}")}},
                                     true, true};
  Apply(settings);
  EXPECT_EQ(Std16(telemetry_.m_rules), u"{\"rules\":[1,2]}");
  EXPECT_EQ(Std16(telemetry_.m_inclusiveRules), u"");
  EXPECT_EQ(Flags(telemetry_, telemetry_.m_rules), std::make_pair(true, true));
  EXPECT_EQ(Flags(telemetry_, telemetry_.m_inclusiveRules), std::make_pair(true, true));

  // An empty list clears m_rules, though it held the merged result.
  settings.edrTelemetryExclusions.QXPOLV_Val.clear();
  Apply(settings);
  EXPECT_EQ(Std16(telemetry_.m_rules), u"");

  // Read empty texts, apply them again: still empty.
  Apply(Get());
  EXPECT_EQ(Std16(telemetry_.m_rules), u"");
  EXPECT_EQ(Std16(telemetry_.m_inclusiveRules), u"");

  // A truncated JSON text fails a check, and the throw comes before m_rules is written.
  telemetry_.m_rules = Text16(u"{\"rules\":[3]}");
  settings.edrTelemetryExclusions.QXPOLV_Val.push_back({Text16(u""), Text16(u"{\"rules\": [1")});
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);
  EXPECT_EQ(Std16(telemetry_.m_rules), u"{\"rules\":[3]}") << "a text that is not JSON changes nothing";
}

TEST_F(AmbrikConnectorConverter, SettingsOfAnotherTypeFailAtTheirOwnLine) {
  // Each case names a profile whose settings object is swapped for one of another type, and the
  // positions at which Get and Apply are expected to fail.
  struct Case {
    const char* profile;
    int32_t read_line;
    int32_t write_line;
  };
  for (const Case c : {Case{"AmbrikConnector", 537, 573}, Case{"EdrTelemetry", 542, 578}}) {
    SCOPED_TRACE(c.profile);
    cTmProfileSettings& record = Record(c.profile);
    // The real object is moved out and restored at the end of the pass, so only one profile is
    // wrong at a time and the fixture gets its object back.
    cSerObjPtr<> kept = std::move(record.m_settingsObject);
    // create must return 0 for the swap to take place before the calls are tried.
    ASSERT_EQ(record.m_settingsObject.create(cMdrSettings::ser_id), 0);
    EXPECT_EQ(FailedCheck([&] { Get(); }), std::make_pair(std::string(source_file), c.read_line));
    EXPECT_EQ(FailedCheck([&] { Apply(AmbrikConnector::Settings()); }),
              std::make_pair(std::string(source_file), c.write_line));
    record.m_settingsObject = std::move(kept);
  }
}

}  // namespace
