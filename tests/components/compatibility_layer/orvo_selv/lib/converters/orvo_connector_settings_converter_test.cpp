/*
 * Tests that the Orvo connector settings convert to and from two product profile records,
 * "OrvoConnector" and "MqttSubscriber", plus their enable switches, all held in the fixture's
 * store. Each test fills one side, runs Apply or Get, and compares the other side field by field.
 * Values and mandatory/locked bits are turned into printed strings through FieldCheck, so a
 * failure names the field and shows both texts. The tests share the fixture's connector_ and
 * subscriber_ records and the switch records that Record returns. They cover the field mapping in
 * both directions, the enum tables, how the MQTT flag picks the server lists, the two copies of
 * the credentials, subnet conversion, and failures that report their position in source_file.
 */
#include "converters/orvo_connector_settings_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "enum_table_check.h"
#include "profile_converter_fixture.h"

namespace {

using dremo_settings_compatibility::orvo::IpAddressWithMask;
using dremo_settings_compatibility::orvo::OrvoConnectorSettingsConverter;
namespace OrvoConnector = dremo_settings_compatibility::orvo::OrvoConnector;

// The path, without extension, that a failed check in the converter reports; the last test
// compares FailedCheck's result with it.
constexpr char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/orvo_connector_settings_converter";

// {mandatory, locked}: the three pairs that differ from the default, handed out so that fields
// next to each other, and fields of the same type in one record, never share value and pair.
using Bits = std::pair<bool, bool>;
// The pair order is {mandatory, locked}, the same order BitsOf returns and the fixture's Flags is
// compared against.
const Bits mnd{true, false};
const Bits lck{false, true};
const Bits both{true, true};

// Writes the value and both bits of one PolicyValue. V is moved into QXPOLV_Val, so a literal such
// as 301u, a string or a whole server vector can be passed.
template <typename T, typename V>
void Set(dremo_settings_compatibility::PolicyValue<T>& field, V value, Bits bits) {
  field.QXPOLV_Val = std::move(value);
  field.QXPOLV_Mnd = bits.first;
  field.QXPOLV_ValLck = bits.second;
}

// Sets the bits of a product member in the structure that keeps them.
template <typename S, typename M>
void Mark(S& structure, M& member, Bits bits) {
  // The flags go through a StructContext built on the enclosing structure, so the same member
  // flagged through another structure would land elsewhere. The tests pass the record that holds
  // the member, or the profile record c for the promiscuous block.
  tq_qor::StructContext<S>(structure).Field(member).SetPolicyFlags(bits.first, bits.second);
}

// Gives the pair in the same {mandatory, locked} order as Bits, so a read field compares directly
// with mnd, lck or both.
template <typename T>
Bits BitsOf(const dremo_settings_compatibility::PolicyValue<T>& value) {
  return {value.QXPOLV_Mnd, value.QXPOLV_ValLck};
}

// Copies exactly size() bytes, so the comparison does not depend on a terminator.
std::string Std8(const qor::string8_t& text) { return std::string(text.data(), text.size()); }
// Keeps only the low byte of each char16_t. That is enough for the ASCII texts these tests use:
// u"eth1" becomes "eth1".
std::string Narrow16(const qor::string16_t& text) {
  std::string out;
  for (const char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}
// A std::vector prints byte by byte in gtest, which a blob may not.
std::vector<uint8_t> Std(const qor::blob_t& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// One field of a fixture: what was found against what was meant, value and bits, both printed.
struct FieldCheck {
  const char* name;
  std::string value;
  std::string expectedValue;
  Bits bits;
  Bits expectedBits;
};

// Both sides are printed before they are compared, so A and E may be different types (a uint32_t
// member against an unsigned literal) as long as they print the same text.
template <typename A, typename E>
FieldCheck Check(const char* name, const A& value, const E& expected, Bits bits, Bits expectedBits) {
  return {name, testing::PrintToString(value), testing::PrintToString(expected), bits, expectedBits};
}

// SCOPED_TRACE tags each failure with the field name. EXPECT rather than ASSERT keeps going
// through every remaining field after a mismatch.
void ExpectFields(const std::vector<FieldCheck>& fields) {
  for (const FieldCheck& field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(field.value, field.expectedValue);
    EXPECT_EQ(field.bits, field.expectedBits);
  }
}

// Fixture holding the two profile records under test; Get and Apply always work on the same
// store_.
class OrvoConnectorConverter : public ProfileConverterTest {
 protected:
  // The broker protocol starts at 1, the only product value in its table. Without it, a Get on an
  // otherwise untouched store would fail, as the last test shows for the value 2.
  OrvoConnectorConverter() { subscriber_.m_mqtt.m_server.m_protocol = 1; }

  // Reads the whole Settings structure, both records and both switches, out of store_.
  OrvoConnector::Settings Get() { return OrvoConnectorSettingsConverter::GetSettings(store_); }
  void Apply(const OrvoConnector::Settings& s) { OrvoConnectorSettingsConverter::ApplySettings(s, store_); }

  // The servers of a list, each as "address:port".
  template <typename List>
  static std::vector<std::string> Servers(const List& list) {
    std::vector<std::string> out;
    // Each entry becomes "address:port", for example "platform.example:8001", so whole lists
    // compare as vectors of strings.
    for (const auto& server : list) out.push_back(Narrow16(server.m_address) + ":" + std::to_string(server.m_port));
    return out;
  }
  // Overload for the compat-side vector_t, whose entries name their members address and port.
  // Partial ordering picks it over the generic one for any vector_t.
  template <typename Server>
  static std::vector<std::string> Servers(const qor::types::vector_t<Server>& list) {
    std::vector<std::string> out;
    for (const Server& server : list) out.push_back(Narrow16(server.address) + ":" + std::to_string(server.port));
    return out;
  }

  // Member initializers run before the constructor body, so subscriber_ is already registered when
  // the body sets its broker protocol.
  cOrvoConnectorSettings& connector_ = AddSettings<cOrvoConnectorSettings>("OrvoConnector");
  cMqttSubscriberSettings& subscriber_ = AddSettings<cMqttSubscriberSettings>("MqttSubscriber");
};

// Every field with a value of its own and bits that no neighbour of its type shares, applied
// and found field by field in the product records; the product held other values before, so
// that a write that does not happen shows as well.
TEST_F(OrvoConnectorConverter, EveryFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // These product values are the opposite of what is applied below (1 against false, protocol 2
  // against the expected 1), so a member the converter skips keeps the wrong value and fails.
  connector_.m_eventTransfer.m_useRequestCountLimits = 1;
  connector_.m_eventTransfer.m_collectTelemetry = 1;
  connector_.m_promiscuousMode.m_useRules = 1;
  connector_.m_dataDiode.m_mqttEnabled = 1;
  connector_.m_dataDiode.m_protocolType = 2;

  OrvoConnector::Settings settings;
  // The connector's enabled flag is expected on the OrvoConnector switch record, as m_enabled 1
  // with the mnd pair.
  Set(settings.enabled, true, mnd);
  qor::types::vector_t<OrvoConnector::OrvoServer> platform;
  platform.push_back({Text16(u"platform.example"), 8001});
  // With mqttEnabled false below, these platform servers and their lck pair go into the server
  // lists of both product records.
  Set(settings.orvoServers, platform, lck);
  Set(settings.serverCertificate, Bytes({1, 2, 3}), mnd);
  Set(settings.clientPKSPassword, Bytes({4, 5}), lck);
  Set(settings.clientPinnedCertificate, Bytes({6}), both);
  Set(settings.useClientPinnedCertificate, true, lck);
  Set(settings.useProxy, true, both);
  Set(settings.synchronizationPeriod, 301u, mnd);
  // One timeout fans out to five members, the first and regular timeouts of both records and the
  // MQTT connection's timeout, all with lck.
  Set(settings.timeout, 10001u, lck);
  Set(settings.connectorTaskName, qor::string8_t("connector task"), both);
  Set(settings.endpointType, 1u, mnd);
  OrvoConnector::EventTransferSettings& events = settings.eventTransferSettings;
  Set(events.maximumDataTransferTime, 31u, both);
  Set(events.useRequestCountLimits, false, mnd);
  Set(events.maximumNumberOfEventsInHour, 3001u, lck);
  Set(events.eventLimitExceededPercentage, 16u, mnd);
  Set(events.collectTelemetry, false, lck);
  OrvoConnector::PromiscuousModeSettings& promiscuous = settings.promiscuousModeSettings;
  // useRules gets mnd and the rule gets no bits at all, yet all three are expected with both. The
  // product keeps one pair on c for the whole promiscuous block, and it carries enable's pair.
  Set(promiscuous.enable, true, both);
  Set(promiscuous.useRules, false, mnd);
  OrvoConnector::PromiscuousModeRule rule;
  rule.enable = true;
  rule.name = Text16(u"eth1");
  // The rule's fields are plain values without bits; four octets make an IPv4 prefix of length 24.
  rule.interfaceSubnet.octets = Bytes({10, 1, 2, 0});
  rule.interfaceSubnet.mask = 24;
  promiscuous.rules.QXPOLV_Val.push_back(rule);
  OrvoConnector::DataDiodeSettings& diode = settings.dataDiodeSettings;
  Set(diode.enabled, true, lck);
  // The protocol type follows this flag: false is expected as protocol 1 with the same both pair,
  // replacing the 2 set above.
  Set(diode.mqttEnabled, false, both);
  qor::types::vector_t<OrvoConnector::MqttServer> brokers;
  brokers.push_back({Text16(u"broker.example"), 8002});
  // The broker list is given its own mnd, but with mqttEnabled false no product member is expected
  // to hold it.
  Set(diode.mqttServers, brokers, mnd);
  Set(diode.mqttSubcriberServer.address, Text16(u"subscriber.example"), mnd);
  Set(diode.mqttSubcriberServer.port, 1884u, lck);
  // Compat protocol 0 is expected as broker m_protocol 1, through the single row {1, 0} of its
  // table.
  Set(diode.mqttSubcriberServer.protocol, 0u, both);
  // The MQTT type lands in the MqttSubscriber switch's m_enabled with lck.
  Set(diode.mqtt.type, 1u, lck);
  // The user is copied to both the diode credentials and the subscriber connection. A non-empty
  // user also sets m_hasUser, with the same mnd pair.
  Set(diode.mqtt.user, qor::string8_t("mqtt user"), mnd);
  // The password likewise goes to both places, and m_hasPassword takes its both pair.
  Set(diode.mqtt.pass, Bytes({9, 8, 7}), both);
  Apply(settings);

  const cOrvoConnectorSettings& c = connector_;
  const cMqttSubscriberSettings& m = subscriber_;
  // The enable switches are separate records, fetched by profile name.
  const cTmProfileSettings& switchO = Record("OrvoConnector");
  const cTmProfileSettings& switchM = Record("MqttSubscriber");
  const cOrvoEventTransfer& transfer = c.m_eventTransfer;
  const cPromiscuousMode& mode = c.m_promiscuousMode;
  const cDataDiodeSettings& dataDiode = c.m_dataDiode;
  const cMqttCredentials& credentials = dataDiode.m_credentials;
  const cMqttConnection& connection = m.m_mqtt;
  const cMqttBrokerAddress& broker = connection.m_server;
  // Expected for both records' m_servers, since both take the platform list here.
  const std::vector<std::string> platformServers{"platform.example:8001"};
  // ASSERT so that indexing m_rules[0] below cannot go out of range.
  ASSERT_EQ(mode.m_rules.count(), 1u);
  ExpectFields({
      Check("switch O", switchO.m_enabled, 1u, Flags(switchO, switchO.m_enabled), mnd),
      Check("switch M (MQTT type)", switchM.m_enabled, 1u, Flags(switchM, switchM.m_enabled), lck),
      Check("C m_servers", Servers(c.m_servers), platformServers, Flags(c, c.m_servers), lck),
      Check("C m_serverCertificate", Std(c.m_serverCertificate), Std(Bytes({1, 2, 3})),
            Flags(c, c.m_serverCertificate), mnd),
      Check("C m_clientPksPassword", Std(c.m_clientPksPassword), Std(Bytes({4, 5})), Flags(c, c.m_clientPksPassword),
            lck),
      Check("C m_clientPinnedCertificate", Std(c.m_clientPinnedCertificate), Std(Bytes({6})),
            Flags(c, c.m_clientPinnedCertificate), both),
      Check("C m_useClientPinnedCertificate", unsigned{c.m_useClientPinnedCertificate}, 1u,
            Flags(c, c.m_useClientPinnedCertificate), lck),
      Check("C m_synchronizationPeriod", c.m_synchronizationPeriod, 301u, Flags(c, c.m_synchronizationPeriod), mnd),
      Check("C m_firstTimeout", c.m_firstTimeout, 10001u, Flags(c, c.m_firstTimeout), lck),
      Check("C m_timeout", c.m_timeout, 10001u, Flags(c, c.m_timeout), lck),
      Check("C m_useProxy", unsigned{c.m_useProxy}, 1u, Flags(c, c.m_useProxy), both),
      Check("C m_connectorTaskName", Std8(c.m_connectorTaskName), std::string("connector task"),
            Flags(c, c.m_connectorTaskName), both),
      Check("C m_endpointType", c.m_endpointType, 1u, Flags(c, c.m_endpointType), mnd),
      Check("m_maximumDataTransferTime", transfer.m_maximumDataTransferTime, 31u,
            Flags(transfer, transfer.m_maximumDataTransferTime), both),
      Check("m_useRequestCountLimits", unsigned{transfer.m_useRequestCountLimits}, 0u,
            Flags(transfer, transfer.m_useRequestCountLimits), mnd),
      Check("m_maximumNumberOfEventsInHour", transfer.m_maximumNumberOfEventsInHour, 3001u,
            Flags(transfer, transfer.m_maximumNumberOfEventsInHour), lck),
      Check("m_eventLimitExceededPercentage", transfer.m_eventLimitExceededPercentage, 16u,
            Flags(transfer, transfer.m_eventLimitExceededPercentage), mnd),
      Check("m_collectTelemetry", unsigned{transfer.m_collectTelemetry}, 0u,
            Flags(transfer, transfer.m_collectTelemetry), lck),
      Check("promiscuous m_enable", unsigned{mode.m_enable}, 1u, Flags(c, mode.m_enable), both),
      Check("promiscuous m_useRules", unsigned{mode.m_useRules}, 0u, Flags(c, mode.m_useRules), both),
      Check("promiscuous rule", Narrow16(mode.m_rules[0].m_name) + "/" + std::to_string(mode.m_rules[0].m_enable),
            std::string("eth1/1"), Flags(c, mode.m_rules), both),
      Check("diode m_enabled", unsigned{dataDiode.m_enabled}, 1u, Flags(dataDiode, dataDiode.m_enabled), lck),
      Check("diode m_mqttEnabled", unsigned{dataDiode.m_mqttEnabled}, 0u, Flags(dataDiode, dataDiode.m_mqttEnabled),
            both),
      Check("diode m_protocolType", dataDiode.m_protocolType, 1u, Flags(dataDiode, dataDiode.m_protocolType), both),
      Check("credentials m_user", Std8(credentials.m_user), std::string("mqtt user"),
            Flags(credentials, credentials.m_user), mnd),
      Check("credentials m_hasUser", unsigned{credentials.m_hasUser}, 1u, Flags(credentials, credentials.m_hasUser),
            mnd),
      Check("credentials m_password", Std(credentials.m_password), Std(Bytes({9, 8, 7})),
            Flags(credentials, credentials.m_password), both),
      Check("credentials m_hasPassword", unsigned{credentials.m_hasPassword}, 1u,
            Flags(credentials, credentials.m_hasPassword), both),
      Check("M m_servers", Servers(m.m_servers), platformServers, Flags(m, m.m_servers), lck),
      Check("M m_serverCertificate", Std(m.m_serverCertificate), Std(Bytes({1, 2, 3})),
            Flags(m, m.m_serverCertificate), mnd),
      Check("M m_clientPksPassword", Std(m.m_clientPksPassword), Std(Bytes({4, 5})), Flags(m, m.m_clientPksPassword),
            lck),
      Check("M m_clientPinnedCertificate", Std(m.m_clientPinnedCertificate), Std(Bytes({6})),
            Flags(m, m.m_clientPinnedCertificate), both),
      Check("M m_useClientPinnedCertificate", unsigned{m.m_useClientPinnedCertificate}, 1u,
            Flags(m, m.m_useClientPinnedCertificate), lck),
      Check("M m_synchronizationPeriod", m.m_synchronizationPeriod, 301u, Flags(m, m.m_synchronizationPeriod), mnd),
      Check("M m_firstTimeout", m.m_firstTimeout, 10001u, Flags(m, m.m_firstTimeout), lck),
      Check("M m_timeout", m.m_timeout, 10001u, Flags(m, m.m_timeout), lck),
      Check("connection m_timeout", connection.m_timeout, 10001u, Flags(connection, connection.m_timeout), lck),
      Check("connection m_user", Std8(connection.m_user), std::string("mqtt user"),
            Flags(connection, connection.m_user), mnd),
      Check("connection m_password", Std(connection.m_password), Std(Bytes({9, 8, 7})),
            Flags(connection, connection.m_password), both),
      Check("broker m_address", Narrow16(broker.m_address), std::string("subscriber.example"),
            Flags(broker, broker.m_address), mnd),
      Check("broker m_port", broker.m_port, 1884u, Flags(broker, broker.m_port), lck),
      Check("broker m_protocol", broker.m_protocol, 1u, Flags(broker, broker.m_protocol), both),
  });
}

// A product record with a value of its own in every member read, and bits that no neighbour
// shares, read field by field; the MQTT type decides whose credentials are read.
TEST_F(OrvoConnectorConverter, EveryFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  // Every member gets a value of its own and a pair its neighbours do not share, so a Get that
  // reads the wrong member shows as a wrong value or wrong bits.
  cOrvoConnectorSettings& c = connector_;
  cMqttSubscriberSettings& m = subscriber_;
  cTmProfileSettings& switchO = Record("OrvoConnector");
  cTmProfileSettings& switchM = Record("MqttSubscriber");
  switchO.m_enabled = 1;
  // switchO's value and lck pair become read.enabled. switchM only gets its bits here; its value
  // is set per loop pass.
  Mark(switchO, switchO.m_enabled, lck);
  Mark(switchM, switchM.m_enabled, both);
  // append returns a pointer to the new entry, or null, which the ASSERT rules out before it is
  // dereferenced.
  cOrvoServerEntry* server = c.m_servers.append();
  ASSERT_NE(server, nullptr);
  server->m_address = Text16(u"read platform");
  server->m_port = 9001;
  Mark(c, c.m_servers, mnd);
  c.m_serverCertificate = Bytes({11});
  Mark(c, c.m_serverCertificate, lck);
  c.m_clientPksPassword = Bytes({12, 13});
  Mark(c, c.m_clientPksPassword, both);
  c.m_clientPinnedCertificate = Bytes({14});
  Mark(c, c.m_clientPinnedCertificate, mnd);
  c.m_useClientPinnedCertificate = 1;
  Mark(c, c.m_useClientPinnedCertificate, both);
  c.m_synchronizationPeriod = 601;
  Mark(c, c.m_synchronizationPeriod, lck);
  // m_firstTimeout gets a value different from m_timeout (and from the connection's 9 below), so
  // the check that timeout reads 20002 proves m_timeout is the source.
  c.m_firstTimeout = 7;
  c.m_timeout = 20002;
  Mark(c, c.m_timeout, mnd);
  c.m_useProxy = 1;
  Mark(c, c.m_useProxy, lck);
  c.m_connectorTaskName = qor::string8_t("read task");
  Mark(c, c.m_connectorTaskName, both);
  c.m_endpointType = 1;
  Mark(c, c.m_endpointType, lck);
  cOrvoEventTransfer& transfer = c.m_eventTransfer;
  transfer.m_maximumDataTransferTime = 61;
  Mark(transfer, transfer.m_maximumDataTransferTime, mnd);
  transfer.m_useRequestCountLimits = 0;
  Mark(transfer, transfer.m_useRequestCountLimits, both);
  transfer.m_maximumNumberOfEventsInHour = 6001;
  Mark(transfer, transfer.m_maximumNumberOfEventsInHour, lck);
  transfer.m_eventLimitExceededPercentage = 26;
  Mark(transfer, transfer.m_eventLimitExceededPercentage, both);
  transfer.m_collectTelemetry = 0;
  Mark(transfer, transfer.m_collectTelemetry, mnd);
  cPromiscuousMode& mode = c.m_promiscuousMode;
  mode.m_enable = 0;
  mode.m_useRules = 1;
  // The rule's bits are not set on the rule; Mark(c, mode, both) below flags the whole block, and
  // every promiscuous field is expected back with both.
  cPromiscuousRule* rule = mode.m_rules.append();
  ASSERT_NE(rule, nullptr);
  rule->m_enable = 1;
  rule->m_name = Text16(u"read eth");
  // The address word 0x0A000001 is copied in host byte order and byte 4 holds the prefix length 8.
  // The read is expected to give octets {10, 0, 0, 1} and mask 8, most significant byte first.
  rule->m_interfaceSubnet.m_kind = 4;
  const uint32_t address = 0x0A000001;
  std::memcpy(rule->m_interfaceSubnet.m_address, &address, sizeof address);
  rule->m_interfaceSubnet.m_address[4] = 8;
  Mark(c, mode, both);
  cDataDiodeSettings& dataDiode = c.m_dataDiode;
  dataDiode.m_enabled = 1;
  Mark(dataDiode, dataDiode.m_enabled, mnd);
  // m_mqttEnabled 0 makes the read put c.m_servers into orvoServers and leave mqttServers empty,
  // though both lists still carry c.m_servers' mnd pair.
  dataDiode.m_mqttEnabled = 0;
  Mark(dataDiode, dataDiode.m_mqttEnabled, lck);
  // The diode copy of the credentials, read when the MQTT type is 0.
  cMqttCredentials& credentials = dataDiode.m_credentials;
  credentials.m_user = qor::string8_t("diode user");
  Mark(credentials, credentials.m_user, lck);
  credentials.m_password = Bytes({21});
  Mark(credentials, credentials.m_password, mnd);
  // The subscriber copy, read when the MQTT type is 1. Its pairs differ from the diode copy's so
  // the source shows in the bits as well.
  cMqttConnection& connection = m.m_mqtt;
  connection.m_user = qor::string8_t("subscriber user");
  Mark(connection, connection.m_user, both);
  connection.m_password = Bytes({31, 32});
  Mark(connection, connection.m_password, lck);
  connection.m_timeout = 9;
  cMqttBrokerAddress& broker = connection.m_server;
  broker.m_address = Text16(u"read broker");
  Mark(broker, broker.m_address, lck);
  broker.m_port = 1999;
  Mark(broker, broker.m_port, both);
  // Product protocol 1 is expected to read as compat 0.
  broker.m_protocol = 1;
  Mark(broker, broker.m_protocol, mnd);

  // The MQTT type is stored in the subscriber switch's m_enabled. For 0 the user and password come
  // from the diode credentials with their lck and mnd pairs; for 1 they come from the connection
  // with both and lck.
  for (const uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    switchM.m_enabled = type;
    const OrvoConnector::Settings read = Get();
    const OrvoConnector::EventTransferSettings& events = read.eventTransferSettings;
    const OrvoConnector::PromiscuousModeSettings& promiscuous = read.promiscuousModeSettings;
    const OrvoConnector::DataDiodeSettings& diode = read.dataDiodeSettings;
    const OrvoConnector::MqttSubscriberServer& subscriberServer = diode.mqttSubcriberServer;
    // ASSERT before taking element 0 of the read rules.
    ASSERT_EQ(promiscuous.rules.QXPOLV_Val.size(), 1u);
    const OrvoConnector::PromiscuousModeRule& readRule = promiscuous.rules.QXPOLV_Val[0];
    ExpectFields({
        Check("enabled", read.enabled.QXPOLV_Val, true, BitsOf(read.enabled), lck),
        Check("mqtt type", diode.mqtt.type.QXPOLV_Val, type, BitsOf(diode.mqtt.type), both),
        Check("orvoServers", Servers(read.orvoServers.QXPOLV_Val), std::vector<std::string>{"read platform:9001"},
              BitsOf(read.orvoServers), mnd),
        Check("mqttServers", Servers(diode.mqttServers.QXPOLV_Val), std::vector<std::string>{},
              BitsOf(diode.mqttServers), mnd),
        Check("serverCertificate", Std(read.serverCertificate.QXPOLV_Val), Std(Bytes({11})),
              BitsOf(read.serverCertificate), lck),
        Check("clientPKSPassword", Std(read.clientPKSPassword.QXPOLV_Val), Std(Bytes({12, 13})),
              BitsOf(read.clientPKSPassword), both),
        Check("clientPinnedCertificate", Std(read.clientPinnedCertificate.QXPOLV_Val), Std(Bytes({14})),
              BitsOf(read.clientPinnedCertificate), mnd),
        Check("useClientPinnedCertificate", read.useClientPinnedCertificate.QXPOLV_Val, true,
              BitsOf(read.useClientPinnedCertificate), both),
        Check("synchronizationPeriod", read.synchronizationPeriod.QXPOLV_Val, 601u,
              BitsOf(read.synchronizationPeriod), lck),
        Check("timeout", read.timeout.QXPOLV_Val, 20002u, BitsOf(read.timeout), mnd),
        Check("useProxy", read.useProxy.QXPOLV_Val, true, BitsOf(read.useProxy), lck),
        Check("connectorTaskName", Std8(read.connectorTaskName.QXPOLV_Val), std::string("read task"),
              BitsOf(read.connectorTaskName), both),
        Check("endpointType", read.endpointType.QXPOLV_Val, 1u, BitsOf(read.endpointType), lck),
        Check("maximumDataTransferTime", events.maximumDataTransferTime.QXPOLV_Val, 61u,
              BitsOf(events.maximumDataTransferTime), mnd),
        Check("useRequestCountLimits", events.useRequestCountLimits.QXPOLV_Val, false,
              BitsOf(events.useRequestCountLimits), both),
        Check("maximumNumberOfEventsInHour", events.maximumNumberOfEventsInHour.QXPOLV_Val, 6001u,
              BitsOf(events.maximumNumberOfEventsInHour), lck),
        Check("eventLimitExceededPercentage", events.eventLimitExceededPercentage.QXPOLV_Val, 26u,
              BitsOf(events.eventLimitExceededPercentage), both),
        Check("collectTelemetry", events.collectTelemetry.QXPOLV_Val, false, BitsOf(events.collectTelemetry), mnd),
        Check("promiscuous enable", promiscuous.enable.QXPOLV_Val, false, BitsOf(promiscuous.enable), both),
        Check("promiscuous useRules", promiscuous.useRules.QXPOLV_Val, true, BitsOf(promiscuous.useRules), both),
        Check("promiscuous rule",
              Narrow16(readRule.name) + "/" + std::to_string(readRule.enable) + "/" +
                  testing::PrintToString(Std(readRule.interfaceSubnet.octets)) + "/" +
                  std::to_string(readRule.interfaceSubnet.mask),
              "read eth/1/" + testing::PrintToString(Std(Bytes({10, 0, 0, 1}))) + "/8", BitsOf(promiscuous.rules),
              both),
        Check("diode enabled", diode.enabled.QXPOLV_Val, true, BitsOf(diode.enabled), mnd),
        Check("diode mqttEnabled", diode.mqttEnabled.QXPOLV_Val, false, BitsOf(diode.mqttEnabled), lck),
        Check("subscriber address", Narrow16(subscriberServer.address.QXPOLV_Val), std::string("read broker"),
              BitsOf(subscriberServer.address), lck),
        Check("subscriber port", subscriberServer.port.QXPOLV_Val, 1999u, BitsOf(subscriberServer.port), both),
        Check("subscriber protocol", subscriberServer.protocol.QXPOLV_Val, 0u, BitsOf(subscriberServer.protocol), mnd),
        Check("mqtt user", Std8(diode.mqtt.user.QXPOLV_Val),
              std::string(type == 0 ? "diode user" : "subscriber user"), BitsOf(diode.mqtt.user),
              type == 0 ? lck : both),
        Check("mqtt pass", Std(diode.mqtt.pass.QXPOLV_Val), Std(type == 0 ? Bytes({21}) : Bytes({31, 32})),
              BitsOf(diode.mqtt.pass), type == 0 ? mnd : lck),
    });
  }
}

// Each table in both directions; the MQTT type is the subscriber's enable switch, so a switch
// other than 0 or 1 fails the read.
TEST_F(OrvoConnectorConverter, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  using Settings = OrvoConnector::Settings;
  // What a read gives for the product member holding a value, and what an apply stores.
  const auto read = [this](uint32_t& member, uint32_t (*field)(const Settings&)) {
    // member is captured by reference into the switch or profile record, so the returned callable
    // works only while that record lives, here for the length of this test.
    return [this, &member, field](uint32_t product) {
      // ReadHolding gets the member, the product value and a call that does a fresh Get and picks
      // the one field.
      return ReadHolding(member, product, [&] { return field(Get()); });
    };
  };
  // Each call starts from a default Settings, sets only the one field, applies it and returns what
  // the product member then holds.
  const auto apply = [this](void (*set)(Settings&, uint32_t), const uint32_t& member) {
    return [this, set, &member](uint32_t value) {
      Settings settings;
      set(settings, value);
      Apply(settings);
      return member;
    };
  };
  // The MQTT type's product side is the subscriber switch, not a member of the subscriber
  // settings.
  uint32_t& mqttSwitch = Record("MqttSubscriber").m_enabled;
  uint32_t& brokerProtocol = subscriber_.m_mqtt.m_server.m_protocol;
  // Each case pairs product and compat values row by row; the broker protocol's single row {1, 0}
  // maps product 1 to compat 0. A case also gives an out-of-table value per direction, 0 and 1 for
  // the broker, and the conversion text the failure is expected to name. The data-diode protocol
  // has only an apply, whose compat side is the mqttEnabled flag (v != 0), and no failing values.
  const EnumTableCase cases[] = {
      {"MQTT type", {{0, 0}, {1, 1}},
       read(mqttSwitch, [](const Settings& s) { return s.dataDiodeSettings.mqtt.type.QXPOLV_Val; }),
       apply([](Settings& s, uint32_t v) { s.dataDiodeSettings.mqtt.type.QXPOLV_Val = v; }, mqttSwitch), 2,
       "unsigned int -> enum dremo_settings_compatibility::orvo::OrvoConnector::MqttType", 2,
       "enum dremo_settings_compatibility::orvo::OrvoConnector::MqttType -> unsigned int"},
      {"endpoint type", {{0, 0}, {1, 1}},
       read(connector_.m_endpointType, [](const Settings& s) { return s.endpointType.QXPOLV_Val; }),
       apply([](Settings& s, uint32_t v) { s.endpointType.QXPOLV_Val = v; }, connector_.m_endpointType), 2,
       "enum xdr::orvo_connector::OrvoConnectorTaskSettings::EndpointType -> "
       "enum dremo_settings_compatibility::orvo::OrvoConnector::EndpointType",
       2,
       "enum dremo_settings_compatibility::orvo::OrvoConnector::EndpointType -> "
       "enum xdr::orvo_connector::OrvoConnectorTaskSettings::EndpointType"},
      {"broker protocol", {{1, 0}},
       read(brokerProtocol,
            [](const Settings& s) { return s.dataDiodeSettings.mqttSubcriberServer.protocol.QXPOLV_Val; }),
       apply([](Settings& s, uint32_t v) { s.dataDiodeSettings.mqttSubcriberServer.protocol.QXPOLV_Val = v; },
             brokerProtocol),
       0, "unsigned int -> enum dremo_settings_compatibility::orvo::OrvoConnector::MqttProtocolType", 1,
       "enum dremo_settings_compatibility::orvo::OrvoConnector::MqttProtocolType -> unsigned int"},
      {"data-diode protocol", {{1, 0}, {2, 1}}, nullptr,
       apply([](Settings& s, uint32_t v) { s.dataDiodeSettings.mqttEnabled.QXPOLV_Val = v != 0; },
             connector_.m_dataDiode.m_protocolType),
       0, nullptr, 0, nullptr},
  };
  // Each case is checked independently.
  for (const EnumTableCase& table : cases) ExpectEnumTable(table);
}

TEST_F(OrvoConnectorConverter, TheMqttFlagChoosesWhichListTheConnectorsServersAre) {
  // Runs once with the platform list chosen and once with the broker list chosen.
  for (const bool mqtt : {false, true}) {
    SCOPED_TRACE(mqtt);
    OrvoConnector::Settings settings;
    // The platform list is mnd {true, false} and the broker list lck {false, true}, so the pair on
    // connector_.m_servers shows which list was taken.
    settings.orvoServers = {{{Text16(u"platform"), 8081}}, true, false};
    settings.dataDiodeSettings.mqttServers = {{{Text16(u"broker"), 1883}}, false, true};
    // Both bits are set on mqttEnabled; the protocol type is expected to take that pair.
    settings.dataDiodeSettings.mqttEnabled = {mqtt, true, true};
    settings.timeout = {4000, false, false};
    Apply(settings);

    ASSERT_EQ(connector_.m_servers.count(), 1u);
    EXPECT_EQ(Std16(connector_.m_servers[0].m_address), mqtt ? u"broker" : u"platform");
    // The connector's list takes the bits of whichever list was chosen.
    EXPECT_EQ(Flags(connector_, connector_.m_servers), mqtt ? std::make_pair(false, true) : std::make_pair(true, false));
    ASSERT_EQ(subscriber_.m_servers.count(), 1u);
    EXPECT_EQ(Std16(subscriber_.m_servers[0].m_address), u"platform") << "the subscriber always takes the platform list";
    // The flag maps to the protocol type: false gives 1 and true gives 2.
    EXPECT_EQ(connector_.m_dataDiode.m_protocolType, mqtt ? 2u : 1u);
    EXPECT_EQ(Flags(connector_.m_dataDiode, connector_.m_dataDiode.m_protocolType), std::make_pair(true, true));
    // A timeout with neither bit set still reaches all five members.
    for (const uint32_t timeout : {connector_.m_firstTimeout, connector_.m_timeout, subscriber_.m_firstTimeout,
                                   subscriber_.m_timeout, subscriber_.m_mqtt.m_timeout}) {
      EXPECT_EQ(timeout, 4000u);
    }

    // The read splits c.m_servers by m_mqttEnabled, so exactly one of the two lists is filled and
    // the other is empty.
    const OrvoConnector::Settings read = Get();
    const auto& platform = read.orvoServers.QXPOLV_Val;
    const auto& brokers = read.dataDiodeSettings.mqttServers.QXPOLV_Val;
    ASSERT_EQ(platform.size(), mqtt ? 0u : 1u);
    ASSERT_EQ(brokers.size(), mqtt ? 1u : 0u);
    EXPECT_EQ(Std16(mqtt ? brokers[0].address : platform[0].address), mqtt ? u"broker" : u"platform");
    EXPECT_EQ(Flags(read.orvoServers), Flags(read.dataDiodeSettings.mqttServers)) << "both lists take the same flags";
  }
}

TEST_F(OrvoConnectorConverter, CredentialsAreWrittenToBothProfilesAndReadByTheMqttType) {
  for (const uint32_t type : {0u, 1u}) {
    SCOPED_TRACE(type);
    OrvoConnector::Settings settings;
    // mandatory only on the type, expected on the switch record.
    settings.dataDiodeSettings.mqtt.type = {type, true, false};
    // An empty user gives m_hasUser 0, and m_hasUser takes the user's pair {false, true}.
    settings.dataDiodeSettings.mqtt.user = {qor::string8_t(""), false, true};
    // A non-empty password gives m_hasPassword 1 with the password's pair and is copied into both
    // records.
    settings.dataDiodeSettings.mqtt.pass = {Bytes({5, 6}), true, true};
    Apply(settings);

    EXPECT_EQ(Record("MqttSubscriber").m_enabled, type);
    EXPECT_EQ(Flags(Record("MqttSubscriber"), Record("MqttSubscriber").m_enabled), std::make_pair(true, false));
    const cMqttCredentials& credentials = connector_.m_dataDiode.m_credentials;
    EXPECT_EQ(credentials.m_hasUser, 0u);
    EXPECT_EQ(Flags(credentials, credentials.m_hasUser), std::make_pair(false, true));
    EXPECT_EQ(credentials.m_hasPassword, 1u);
    EXPECT_EQ(Flags(credentials, credentials.m_hasPassword), std::make_pair(true, true));
    EXPECT_EQ(credentials.m_password, Bytes({5, 6}));
    EXPECT_EQ(subscriber_.m_mqtt.m_password, Bytes({5, 6}));

    // The two copies told apart: each type reads its own.
    connector_.m_dataDiode.m_credentials.m_user = qor::string8_t("diode");
    subscriber_.m_mqtt.m_user = qor::string8_t("subscriber");
    const OrvoConnector::Settings read = Get();
    EXPECT_EQ(read.dataDiodeSettings.mqtt.type.QXPOLV_Val, type);
    const qor::string8_t& user = read.dataDiodeSettings.mqtt.user.QXPOLV_Val;
    EXPECT_EQ(std::string(user.data(), user.size()), type == 0 ? "diode" : "subscriber");
  }
  // A default Settings with only a non-empty user: m_hasUser becomes 1 while the untouched
  // password leaves m_hasPassword 0.
  OrvoConnector::Settings named;
  named.dataDiodeSettings.mqtt.user.QXPOLV_Val = qor::string8_t("user");
  Apply(named);
  EXPECT_EQ(connector_.m_dataDiode.m_credentials.m_hasUser, 1u);
  EXPECT_EQ(connector_.m_dataDiode.m_credentials.m_hasPassword, 0u);
}

TEST_F(OrvoConnectorConverter, SubnetsConvertBetweenOctetsAndAddressRecords) {
  // kind is the m_kind expected in the product record; read_zone is the zone text expected back
  // from Get, which may differ from the zone applied.
  struct Case {
    const char* what;
    qor::blob_t octets;
    std::u16string zone;
    uint8_t mask;
    uint32_t kind;
    std::u16string read_zone;
  };
  qor::blob_t v6;
  // Sixteen distinct bytes 0xF0 through 0xFF make an IPv6 address whose round trip can be told
  // apart byte by byte.
  for (uint8_t i = 0; i < 16; ++i) v6.push_back(static_cast<uint8_t>(0xF0 + i));
  // Read zones, traced from the cases. "12ab" keeps only the leading digits, "12". An empty IPv6
  // zone reads as "0". 99999999999 stops at 2147483647. " -1" skips the space and wraps to
  // 4294967295. An empty blob stores kind 0 and reads back empty.
  const Case cases[] = {
      {"IPv4", Bytes({192, 168, 1, 0}), u"", 24, 4, u""},
      {"IPv6 with a zone of digits then letters", v6, u"12ab", 64, 6, u"12"},
      {"IPv6 with scope 0", v6, u"", 48, 6, u"0"},
      {"IPv6 whose zone passes the 32-bit range", v6, u"99999999999", 8, 6, u"2147483647"},
      {"IPv6 with a negative zone", v6, u" -1", 8, 6, u"4294967295"},
      {"no address", qor::blob_t(), u"", 0, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvoConnector::Settings settings;
    OrvoConnector::PromiscuousModeRule rule;
    rule.enable = true;
    rule.name = Text16(u"eth0");
    rule.interfaceSubnet.octets = c.octets;
    rule.interfaceSubnet.zoneIPv6 = Text16(c.zone);
    rule.interfaceSubnet.mask = c.mask;
    settings.promiscuousModeSettings.rules.QXPOLV_Val.push_back(rule);
    // The rule list takes this enable's pair {true, false}, as the flags checked in both
    // directions show.
    settings.promiscuousModeSettings.enable = {true, true, false};
    Apply(settings);
    ASSERT_EQ(connector_.m_promiscuousMode.m_rules.count(), 1u);
    EXPECT_EQ(connector_.m_promiscuousMode.m_rules[0].m_interfaceSubnet.m_kind, c.kind);
    EXPECT_EQ(Flags(connector_, connector_.m_promiscuousMode.m_rules), std::make_pair(true, false));

    const OrvoConnector::Settings read = Get();
    ASSERT_EQ(read.promiscuousModeSettings.rules.QXPOLV_Val.size(), 1u);
    const IpAddressWithMask& subnet = read.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet;
    // Octets and mask must survive the round trip unchanged for every kind.
    EXPECT_EQ(subnet.octets, c.octets);
    EXPECT_EQ(subnet.mask, c.mask);
    EXPECT_EQ(Std16(subnet.zoneIPv6), c.read_zone);
    EXPECT_EQ(Flags(read.promiscuousModeSettings.rules), std::make_pair(true, false));
  }

  // The IPv4 record keeps the host-order address word first, the prefix length after it.
  const cIpPrefix& stored = connector_.m_promiscuousMode.m_rules[0].m_interfaceSubnet;
  EXPECT_EQ(stored.m_kind, 0u);
  OrvoConnector::Settings settings;
  // A default rule with only the four octets set.
  settings.promiscuousModeSettings.rules.QXPOLV_Val.push_back({});
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.octets = Bytes({10, 0, 0, 1});
  Apply(settings);
  // Read as a host-order word, octets {10, 0, 0, 1} give 0x0A000001: the first octet is the most
  // significant byte.
  uint32_t word = 0;
  std::memcpy(&word, connector_.m_promiscuousMode.m_rules[0].m_interfaceSubnet.m_address, sizeof word);
  EXPECT_EQ(word, 0x0A000001u);
}

TEST_F(OrvoConnectorConverter, SubnetsOfOtherOctetCountsAndZonesThatAreNotUtf16AreRefused) {
  OrvoConnector::Settings settings;
  settings.promiscuousModeSettings.rules.QXPOLV_Val.push_back({});
  // Six octets are neither four nor sixteen, so Apply throws, and the rule list is still empty
  // afterwards.
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.octets = Bytes({1, 2, 3, 4, 5, 6});
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);
  EXPECT_EQ(connector_.m_promiscuousMode.m_rules.count(), 0u);

  qor::blob_t v6;
  // A valid sixteen-byte address, so that only the zone can fail.
  for (int i = 0; i < 16; ++i) v6.push_back(0);
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.octets = v6;
  // A lone high surrogate, 0xD800, is not valid UTF-16; its conversion throws std::bad_cast rather
  // than a failed check.
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.zoneIPv6 =
      Text16(std::u16string(u"1") + char16_t(0xD800));
  EXPECT_THROW(Apply(settings), std::bad_cast);
}

TEST_F(OrvoConnectorConverter, ValuesOutsideTheTablesFailAndSettingsOfAnotherTypeFailAtTheirLines) {
  // 2 is outside the broker protocol table, which holds only product 1.
  subscriber_.m_mqtt.m_server.m_protocol = 2;
  EXPECT_THROW(Get(), qor::CheckFailedException);
  OrvoConnector::Settings settings;
  // Compat 1 is outside the same table's compat side, which holds only 0.
  settings.dataDiodeSettings.mqttSubcriberServer.protocol.QXPOLV_Val = 1;
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);

  // For each profile, where in source_file the read and the write are expected to fail when its
  // settings object has another type.
  struct Case {
    const char* profile;
    int32_t read_line;
    int32_t write_line;
  };
  for (const Case c : {Case{"OrvoConnector", 152, 258}, Case{"MqttSubscriber", 160, 266}}) {
    SCOPED_TRACE(c.profile);
    cTmProfileSettings& record = Record(c.profile);
    // The real settings object is moved aside and replaced by a cMdrSettings object, a different
    // type; create returns 0 on success.
    cSerObjPtr<> kept = std::move(record.m_settingsObject);
    ASSERT_EQ(record.m_settingsObject.create(cMdrSettings::ser_id), 0);
    // FailedCheck is expected to return the file and position of the check that fails, not just
    // report some exception.
    EXPECT_EQ(FailedCheck([&] { Get(); }), std::make_pair(std::string(source_file), c.read_line));
    EXPECT_EQ(FailedCheck([&] { Apply(OrvoConnector::Settings()); }),
              std::make_pair(std::string(source_file), c.write_line));
    // Moving the object back leaves the record as it was, so the next profile's pass meets the
    // other record in its original state.
    record.m_settingsObject = std::move(kept);
  }
}

}  // namespace
