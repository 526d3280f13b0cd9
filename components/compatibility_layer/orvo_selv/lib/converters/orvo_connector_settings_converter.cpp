/*
 * Converts the connector settings between one compatibility structure and two product profiles:
 * the connector profile and the MQTT subscriber profile. GetSettings reads each profile's enable
 * switch, then the connector record and the broker address, and then the MQTT credentials from
 * whichever record the subscriber switch selects. ApplySettings takes both profiles for writing
 * and fills them through the Write helpers, so credentials, timeout and certificates land in both
 * records. One product server list carries either the compatibility's own servers or its MQTT
 * servers, chosen by the data diode's MQTT switch. The promiscuous-mode record shares a single set
 * of policy flags.
 */
#include "converters/orvo_connector_settings_converter.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "components/compatibility_layer/converter_helpers.h"
#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "converters/decimal_text.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Paired with the line numbers below, this forms the source locations that failed profile checks
// and list builds report.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/orvo_connector_settings_converter";
constexpr int32_t read_connector_line = 152;
constexpr int32_t read_subscriber_line = 160;
constexpr int32_t write_connector_line = 258;
constexpr int32_t write_subscriber_line = 266;
constexpr int32_t server_list_line = 280;
constexpr int32_t rule_list_line = 300;

// Each table pairs its rows with the names of the two types it joins; the MQTT type and endpoint
// type tables map 0 and 1 to themselves.
constexpr EnumRow mqtt_type_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable mqtt_type_table = {mqtt_type_rows, "unsigned int",
                                       "enum dremo_settings_compatibility::orvo::OrvoConnector::MqttType"};
// A single row, so only one broker protocol value has a counterpart on the other side.
constexpr EnumRow broker_protocol_rows[] = {{1, 0}};
constexpr EnumTable broker_protocol_table = {broker_protocol_rows, "unsigned int",
                                             "enum dremo_settings_compatibility::orvo::OrvoConnector::MqttProtocolType"};
constexpr EnumRow endpoint_type_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable endpoint_type_table = {endpoint_type_rows,
                                           "enum xdr::orvo_connector::OrvoConnectorTaskSettings::EndpointType",
                                           "enum dremo_settings_compatibility::orvo::OrvoConnector::EndpointType"};
// Used only when writing, to derive the product protocol type from the MQTT switch in
// WriteDataDiode.
constexpr EnumRow data_diode_protocol_rows[] = {{1, 0}, {2, 1}};
constexpr EnumTable data_diode_protocol_table = {
    data_diode_protocol_rows, "enum xdr::orvo_connector::DataDiodeSettings::ProtocolType", "bool"};

// The address kinds of cIpPrefix and where its forms keep their parts (offsets into the bytes
// after the kind word).
constexpr uint32_t prefix_ipv4 = 4;
// IPv4 keeps its address word at offset 0 and its prefix length byte at 4. IPv6 keeps two 64-bit
// halves at 0 and 8, a 32-bit scope id at 16 and its length byte at 20.
constexpr uint32_t prefix_ipv6 = 6;
constexpr uint32_t ipv4_length_offset = 4;
constexpr uint32_t ipv6_high_offset = 8;
constexpr uint32_t ipv6_scope_offset = 16;
constexpr uint32_t ipv6_length_offset = 20;
// Versions reported by OctetsToIsolationAddress, which WriteSubnet checks to choose the prefix
// kind.
constexpr uint32_t isolation_version_ipv4 = 4;
constexpr uint32_t isolation_version_ipv6 = 6;

// Function-local statics build each profile name once, on first use, and the references they
// return live until program exit.
const qor::string8_t& ConnectorProfile() {
  static const qor::string8_t name("OrvoConnector");
  return name;
}
const qor::string8_t& SubscriberProfile() {
  static const qor::string8_t name("MqttSubscriber");
  return name;
}

// Reads a possibly unaligned word from the address bytes through memcpy instead of a cast load;
// the bytes are taken in host order.
template <typename T>
T WordAt(const cIpPrefix& prefix, uint32_t offset) noexcept {
  T word{};
  std::memcpy(&word, prefix.m_address + offset, sizeof word);
  return word;
}

template <typename T>
void StoreWord(cIpPrefix& prefix, uint32_t offset, T word) noexcept {
  std::memcpy(prefix.m_address + offset, &word, sizeof word);
}

// A kind other than 4 or 6 leaves out untouched. Example: an IPv6 prefix with scope word 3 and
// length byte 64 yields zone text "3" and mask 64, while an IPv4 prefix never sets the zone.
void ReadSubnet(const cIpPrefix& prefix, IpAddressWithMask& out) {
  if (prefix.m_kind == prefix_ipv4) {
    out.octets = tq_qor::IpV4ToOctets(WordAt<uint32_t>(prefix, 0));
    out.mask = prefix.m_address[ipv4_length_offset];
  } else if (prefix.m_kind == prefix_ipv6) {
    out.octets = tq_qor::IpV6ToOctets(WordAt<uint64_t>(prefix, 0), WordAt<uint64_t>(prefix, ipv6_high_offset));
    // The scope id travels as decimal text; to_string yields only ASCII digits and a sign, so
    // widening each char to char16_t is exact.
    const std::string zone = std::to_string(WordAt<uint32_t>(prefix, ipv6_scope_offset));
    out.zoneIPv6 = qor::string16_t(zone.begin(), zone.end());
    out.mask = prefix.m_address[ipv6_length_offset];
  }
}

// The scope id a zone text names. A text that is not valid UTF-16 has no narrow form.
uint32_t ZoneToScope(const qor::string16_t& zone) {
  // Checks the code units before parsing: a lone low surrogate, or a high one not followed by a
  // low one, throws std::bad_cast. Example: u"5" passes and yields 5, while a text ending in
  // 0xD800 throws.
  for (size_t i = 0; i < zone.size(); ++i) {
    const char16_t unit = zone[i];
    if (unit >= 0xDC00 && unit <= 0xDFFF) throw std::bad_cast();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == zone.size() || zone[i + 1] < 0xDC00 || zone[i + 1] > 0xDFFF) throw std::bad_cast();
      ++i;
    }
  }
  // The signed 32-bit reading is cast to the unsigned scope word that cIpPrefix stores.
  return static_cast<uint32_t>(ReadSigned32(zone.data(), zone.data() + zone.size()));
}

// 4 or 16 octets, or none for no address; any other count is refused as every octet
// conversion refuses it.
cIpPrefix WriteSubnet(const IpAddressWithMask& subnet) {
  const cIsolationIpAddress address = OctetsToIsolationAddress(subnet.octets);
  cIpPrefix prefix;
  if (address.m_version == isolation_version_ipv4) {
    prefix.m_kind = prefix_ipv4;
    // Only the first four address bytes are copied for IPv4, followed by the length byte at its
    // offset.
    std::memcpy(prefix.m_address, address.m_address, sizeof(uint32_t));
    prefix.m_address[ipv4_length_offset] = subnet.mask;
  } else if (address.m_version == isolation_version_ipv6) {
    prefix.m_kind = prefix_ipv6;
    std::memcpy(prefix.m_address, address.m_address, sizeof address.m_address);
    // A malformed zone throws from here, so the prefix is never returned half built.
    StoreWord(prefix, ipv6_scope_offset, ZoneToScope(subnet.zoneIPv6));
    prefix.m_address[ipv6_length_offset] = subnet.mask;
  }
  return prefix;
}

// The server entries of a product list as compatibility servers of either kind.
template <typename Server, typename Entry>
qor::types::vector_t<Server> ReadServers(const cVector<Entry>& entries) {
  // Reserving the entry count up front lets each emplace_back fill the vector without
  // reallocating.
  qor::types::vector_t<Server> out;
  out.reserve(entries.count());
  for (const Entry& entry : entries) {
    Server& server = out.emplace_back();
    server.address = entry.m_address;
    server.port = entry.m_port;
  }
  return out;
}

template <typename Entry, typename Server>
void WriteServers(cVector<Entry>& member, const qor::types::vector_t<Server>& servers) {
  // The member ends up with one entry per server, in order; the location identifies this list if
  // the build fails its check.
  BuildProductList(
      member, servers,
      [](const Server& server, Entry& entry) {
        entry.m_address = server.address;
        entry.m_port = server.port;
      },
      {source_file, server_list_line});
}

// Copies a compatibility value's mandatory and locked bits onto a product field; because flags can
// be any policy value, one value's bits can mark a different field.
template <typename S, typename M>
void MarkAs(const tq_qor::FieldRef<S, M>& field, const auto& flags) {
  field.SetPolicyFlags(flags.QXPOLV_Mnd, flags.QXPOLV_ValLck);
}

// The reverse of MarkAs: it copies the field's mandatory and locked bits into a compatibility
// value without touching its value.
template <typename Target, typename S, typename M>
void ReadFlagsOf(Target& target, const tq_qor::FieldRef<S, M>& field) {
  target.QXPOLV_Mnd = field.mandatory();
  target.QXPOLV_ValLck = field.locked();
}

void ReadConnector(cOrvoConnectorSettings& connector, OrvoConnector::Settings& settings) {
  tq_qor::StructContext<cOrvoConnectorSettings> structure(connector);
  ReadPolicyValue(settings.serverCertificate, structure.Field(connector.m_serverCertificate));
  ReadPolicyValue(settings.clientPKSPassword, structure.Field(connector.m_clientPksPassword));
  ReadPolicyValue(settings.useClientPinnedCertificate, structure.Field(connector.m_useClientPinnedCertificate));
  ReadPolicyValue(settings.clientPinnedCertificate, structure.Field(connector.m_clientPinnedCertificate));
  ReadPolicyValue(settings.synchronizationPeriod, structure.Field(connector.m_synchronizationPeriod));
  ReadPolicyValue(settings.timeout, structure.Field(connector.m_timeout));
  ReadPolicyValue(settings.useProxy, structure.Field(connector.m_useProxy));
  ReadPolicyValue(settings.connectorTaskName, structure.Field(connector.m_connectorTaskName));
  ReadPolicyEnum(settings.endpointType, structure.Field(connector.m_endpointType), endpoint_type_table);

  OrvoConnector::DataDiodeSettings& diode = settings.dataDiodeSettings;
  // One product list serves two compatibility lists. The data diode's MQTT switch, read raw here,
  // decides which list gets the entries, and the other stays empty.
  const auto servers = structure.Field(connector.m_servers);
  if (connector.m_dataDiode.m_mqttEnabled == 0) {
    settings.orvoServers.QXPOLV_Val = ReadServers<OrvoConnector::OrvoServer>(connector.m_servers);
  } else {
    diode.mqttServers.QXPOLV_Val = ReadServers<OrvoConnector::MqttServer>(connector.m_servers);
  }
  // Both lists take the product list's flags, whichever of them received the entries.
  ReadFlagsOf(settings.orvoServers, servers);
  ReadFlagsOf(diode.mqttServers, servers);

  cOrvoEventTransfer& transfer = connector.m_eventTransfer;
  OrvoConnector::EventTransferSettings& events = settings.eventTransferSettings;
  tq_qor::StructContext<cOrvoEventTransfer> nested(transfer);
  ReadPolicyValue(events.maximumDataTransferTime, nested.Field(transfer.m_maximumDataTransferTime));
  ReadPolicyValue(events.useRequestCountLimits, nested.Field(transfer.m_useRequestCountLimits));
  ReadPolicyValue(events.maximumNumberOfEventsInHour, nested.Field(transfer.m_maximumNumberOfEventsInHour));
  ReadPolicyValue(events.eventLimitExceededPercentage, nested.Field(transfer.m_eventLimitExceededPercentage));
  ReadPolicyValue(events.collectTelemetry, nested.Field(transfer.m_collectTelemetry));

  // The promiscuous-mode record has no bits of its own: all of it reads those of its first field.
  cPromiscuousMode& promiscuous = connector.m_promiscuousMode;
  OrvoConnector::PromiscuousModeSettings& mode = settings.promiscuousModeSettings;
  const auto promiscuousFlags = structure.Field(promiscuous.m_enable);
  ReadPolicyValue(mode.enable, promiscuousFlags);
  // useRules is read with its own value, but its flags are then overwritten by those of the enable
  // field.
  ReadPolicyValue(mode.useRules, structure.Field(promiscuous.m_useRules));
  ReadFlagsOf(mode.useRules, promiscuousFlags);
  mode.rules.QXPOLV_Val.reserve(promiscuous.m_rules.count());
  for (const cPromiscuousRule& rule : promiscuous.m_rules) {
    OrvoConnector::PromiscuousModeRule& out = mode.rules.QXPOLV_Val.emplace_back();
    out.enable = rule.m_enable != 0;
    out.name = rule.m_name;
    // An unknown prefix kind leaves the rule's subnet at its defaults.
    ReadSubnet(rule.m_interfaceSubnet, out.interfaceSubnet);
  }
  ReadFlagsOf(mode.rules, promiscuousFlags);

  cDataDiodeSettings& dataDiode = connector.m_dataDiode;
  tq_qor::StructContext<cDataDiodeSettings> diodeContext(dataDiode);
  // The diode switches are read with their flags only here, after their raw value has already
  // chosen the server list.
  ReadPolicyValue(diode.enabled, diodeContext.Field(dataDiode.m_enabled));
  ReadPolicyValue(diode.mqttEnabled, diodeContext.Field(dataDiode.m_mqttEnabled));
}

void ReadSubscriber(cMqttSubscriberSettings& subscriber, OrvoConnector::MqttSubscriberServer& server) {
  cMqttBrokerAddress& broker = subscriber.m_mqtt.m_server;
  tq_qor::StructContext<cMqttBrokerAddress> brokerContext(broker);
  ReadPolicyValue(server.address, brokerContext.Field(broker.m_address));
  ReadPolicyValue(server.port, brokerContext.Field(broker.m_port));
  ReadPolicyEnum(server.protocol, brokerContext.Field(broker.m_protocol), broker_protocol_table);
}

// Works on any record with m_user and m_password: the connector's diode credentials or the
// subscriber's MQTT connection.
template <typename Record>
void ReadCredentials(Record& record, OrvoConnector::MqttSettings& mqtt) {
  tq_qor::StructContext<Record> context(record);
  ReadPolicyValue(mqtt.user, context.Field(record.m_user));
  ReadPolicyValue(mqtt.pass, context.Field(record.m_password));
}

void WriteConnector(const OrvoConnector::Settings& settings, cOrvoConnectorSettings& connector) {
  tq_qor::StructContext<cOrvoConnectorSettings> structure(connector);
  WritePolicyValue(structure.Field(connector.m_serverCertificate), settings.serverCertificate);
  // The password goes through the secret writer, unlike the plain values around it.
  WriteSecretPolicyValue(structure.Field(connector.m_clientPksPassword), settings.clientPKSPassword);
  WritePolicyValue(structure.Field(connector.m_clientPinnedCertificate), settings.clientPinnedCertificate);
  WritePolicyValue(structure.Field(connector.m_useClientPinnedCertificate), settings.useClientPinnedCertificate);

  const OrvoConnector::DataDiodeSettings& diode = settings.dataDiodeSettings;
  // Mirrors the read: the MQTT switch picks which compatibility list fills the single product list
  // and whose flags mark it.
  if (!diode.mqttEnabled.QXPOLV_Val) {
    WriteServers(connector.m_servers, settings.orvoServers.QXPOLV_Val);
    MarkAs(structure.Field(connector.m_servers), settings.orvoServers);
  } else {
    WriteServers(connector.m_servers, diode.mqttServers.QXPOLV_Val);
    MarkAs(structure.Field(connector.m_servers), diode.mqttServers);
  }

  WritePolicyValue(structure.Field(connector.m_synchronizationPeriod), settings.synchronizationPeriod);
  // One compatibility timeout feeds both the first and the ongoing timeout. Only m_timeout is read
  // back, so a product m_firstTimeout that differs is overwritten on the next apply.
  WritePolicyValue(structure.Field(connector.m_firstTimeout), settings.timeout);
  WritePolicyValue(structure.Field(connector.m_timeout), settings.timeout);
  WritePolicyValue(structure.Field(connector.m_useProxy), settings.useProxy);
  WritePolicyValue(structure.Field(connector.m_connectorTaskName), settings.connectorTaskName);
  WritePolicyEnum(structure.Field(connector.m_endpointType), settings.endpointType, endpoint_type_table);

  cOrvoEventTransfer& transfer = connector.m_eventTransfer;
  const OrvoConnector::EventTransferSettings& events = settings.eventTransferSettings;
  tq_qor::StructContext<cOrvoEventTransfer> nested(transfer);
  WritePolicyValue(nested.Field(transfer.m_maximumDataTransferTime), events.maximumDataTransferTime);
  WritePolicyValue(nested.Field(transfer.m_useRequestCountLimits), events.useRequestCountLimits);
  WritePolicyValue(nested.Field(transfer.m_maximumNumberOfEventsInHour), events.maximumNumberOfEventsInHour);
  WritePolicyValue(nested.Field(transfer.m_eventLimitExceededPercentage), events.eventLimitExceededPercentage);
  WritePolicyValue(nested.Field(transfer.m_collectTelemetry), events.collectTelemetry);

  cPromiscuousMode& promiscuous = connector.m_promiscuousMode;
  const OrvoConnector::PromiscuousModeSettings& mode = settings.promiscuousModeSettings;
  // The rules list is rebuilt to match mode.rules in order; a rule whose zone is malformed throws
  // out of WriteSubnet during the build.
  BuildProductList(
      promiscuous.m_rules, mode.rules.QXPOLV_Val,
      [](const OrvoConnector::PromiscuousModeRule& rule, cPromiscuousRule& out) {
        out.m_enable = rule.enable ? 1 : 0;
        out.m_name = rule.name;
        out.m_interfaceSubnet = WriteSubnet(rule.interfaceSubnet);
      },
      {source_file, rule_list_line});
  // enable and useRules are written raw, and then the whole promiscuous record is marked with
  // enable's flags. This matches the read, which gives every part enable's flags; the flags of
  // useRules and rules are never written.
  promiscuous.m_enable = mode.enable.QXPOLV_Val ? 1 : 0;
  promiscuous.m_useRules = mode.useRules.QXPOLV_Val ? 1 : 0;
  MarkAs(structure.Field(promiscuous), mode.enable);
}

void WriteBroker(const OrvoConnector::MqttSubscriberServer& server, cMqttBrokerAddress& broker) {
  tq_qor::StructContext<cMqttBrokerAddress> context(broker);
  WritePolicyValue(context.Field(broker.m_address), server.address);
  WritePolicyValue(context.Field(broker.m_port), server.port);
  WritePolicyEnum(context.Field(broker.m_protocol), server.protocol, broker_protocol_table);
}

void WriteSubscriber(const OrvoConnector::Settings& settings, cMqttSubscriberSettings& subscriber) {
  tq_qor::StructContext<cMqttSubscriberSettings> structure(subscriber);
  // The subscriber's server list always takes orvoServers, whatever the MQTT switch says, and the
  // certificate, password, timeout and period writes repeat those made to the connector.
  WriteServers(subscriber.m_servers, settings.orvoServers.QXPOLV_Val);
  MarkAs(structure.Field(subscriber.m_servers), settings.orvoServers);
  WritePolicyValue(structure.Field(subscriber.m_serverCertificate), settings.serverCertificate);
  WriteSecretPolicyValue(structure.Field(subscriber.m_clientPksPassword), settings.clientPKSPassword);
  WritePolicyValue(structure.Field(subscriber.m_clientPinnedCertificate), settings.clientPinnedCertificate);
  WritePolicyValue(structure.Field(subscriber.m_useClientPinnedCertificate), settings.useClientPinnedCertificate);
  WritePolicyValue(structure.Field(subscriber.m_firstTimeout), settings.timeout);
  WritePolicyValue(structure.Field(subscriber.m_timeout), settings.timeout);
  WritePolicyValue(structure.Field(subscriber.m_synchronizationPeriod), settings.synchronizationPeriod);
}

void WriteDataDiode(const OrvoConnector::DataDiodeSettings& diode, cDataDiodeSettings& dataDiode) {
  tq_qor::StructContext<cDataDiodeSettings> context(dataDiode);
  WritePolicyValue(context.Field(dataDiode.m_enabled), diode.enabled);
  WritePolicyValue(context.Field(dataDiode.m_mqttEnabled), diode.mqttEnabled);
  const auto& mqttEnabled = diode.mqttEnabled;
  // The product protocol type has no compatibility field of its own. The MQTT switch, as 0 or 1,
  // is turned through data_diode_protocol_table, and the field takes the switch's flags.
  dataDiode.m_protocolType = ConvertEnum(data_diode_protocol_table, ConversionDirection::CompatibilityToProduct,
                                         mqttEnabled.QXPOLV_Val ? 1 : 0);
  MarkAs(context.Field(dataDiode.m_protocolType), mqttEnabled);

  const OrvoConnector::MqttSettings& mqtt = diode.mqtt;
  cMqttCredentials& credentials = dataDiode.m_credentials;
  tq_qor::StructContext<cMqttCredentials> credentialsContext(credentials);
  WritePolicyValue(credentialsContext.Field(credentials.m_user), mqtt.user);
  // The has-user and has-password words record whether the text is non-empty, so user "" gives
  // m_hasUser 0. Each takes the flags of its text.
  credentials.m_hasUser = mqtt.user.QXPOLV_Val.empty() ? 0 : 1;
  MarkAs(credentialsContext.Field(credentials.m_hasUser), mqtt.user);
  WriteSecretPolicyValue(credentialsContext.Field(credentials.m_password), mqtt.pass);
  credentials.m_hasPassword = mqtt.pass.QXPOLV_Val.empty() ? 0 : 1;
  MarkAs(credentialsContext.Field(credentials.m_hasPassword), mqtt.pass);
}

void WriteMqttConnection(const OrvoConnector::Settings& settings, cMqttConnection& connection) {
  const OrvoConnector::MqttSettings& mqtt = settings.dataDiodeSettings.mqtt;
  tq_qor::StructContext<cMqttConnection> context(connection);
  // The same user and password also go into the subscriber's MQTT connection, so either record can
  // serve GetSettings whichever MQTT type is chosen.
  WritePolicyValue(context.Field(connection.m_timeout), settings.timeout);
  WritePolicyValue(context.Field(connection.m_user), mqtt.user);
  WriteSecretPolicyValue(context.Field(connection.m_password), mqtt.pass);
}

}  // namespace

OrvoConnector::Settings OrvoConnectorSettingsConverter::GetSettings(IProfileSettingsAccess& access) {
  // access[] fetches for reading. CheckedSettings views the profile's settings as
  // cOrvoConnectorSettings and passes the location for a failed check.
  cTmProfileInfo& connectorProfile = access[ConnectorProfile()];
  auto& connector = compatibility_layer::CheckedSettings<cOrvoConnectorSettings>(connectorProfile,
                                                                                 {source_file, read_connector_line});
  OrvoConnector::Settings settings;
  cTmProfileSettings& connectorRecord = connectorProfile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> connectorContext(connectorRecord);
  // The connector profile's own enable switch becomes the compatibility enabled value.
  ReadPolicyValue(settings.enabled, connectorContext.Field(connectorRecord.m_enabled));

  cTmProfileInfo& subscriberProfile = access[SubscriberProfile()];
  auto& subscriber = compatibility_layer::CheckedSettings<cMqttSubscriberSettings>(
      subscriberProfile, {source_file, read_subscriber_line});
  OrvoConnector::MqttSettings& mqtt = settings.dataDiodeSettings.mqtt;
  cTmProfileSettings& subscriberRecord = subscriberProfile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> subscriberContext(subscriberRecord);
  // The MQTT type comes from the subscriber profile's enable switch through mqtt_type_table. It
  // must be read before the credentials because it picks their source.
  ReadPolicyEnum(mqtt.type, subscriberContext.Field(subscriberRecord.m_enabled), mqtt_type_table);

  ReadConnector(connector, settings);
  ReadSubscriber(subscriber, settings.dataDiodeSettings.mqttSubcriberServer);
  // Type 0 takes the credentials from the connector's diode record; any other type takes them from
  // the subscriber's MQTT connection.
  if (mqtt.type.QXPOLV_Val == 0) {
    ReadCredentials(connector.m_dataDiode.m_credentials, mqtt);
  } else {
    ReadCredentials(subscriber.m_mqtt, mqtt);
  }
  return settings;
}

void OrvoConnectorSettingsConverter::ApplySettings(const OrvoConnector::Settings& settings,
                                                   IProfileSettingsAccess& access) {
  // The profiles are taken for writing one after the other. The connector's enable switch is
  // already written if the subscriber profile then fails its check.
  cTmProfileInfo& connectorProfile = access.GetProfileForWrite(ConnectorProfile());
  auto& connector = compatibility_layer::CheckedSettings<cOrvoConnectorSettings>(connectorProfile,
                                                                                 {source_file, write_connector_line});
  cTmProfileSettings& connectorRecord = connectorProfile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> connectorContext(connectorRecord);
  WritePolicyValue(connectorContext.Field(connectorRecord.m_enabled), settings.enabled);

  cTmProfileInfo& subscriberProfile = access.GetProfileForWrite(SubscriberProfile());
  auto& subscriber = compatibility_layer::CheckedSettings<cMqttSubscriberSettings>(
      subscriberProfile, {source_file, write_subscriber_line});
  cTmProfileSettings& subscriberRecord = subscriberProfile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> subscriberContext(subscriberRecord);
  WritePolicyEnum(subscriberContext.Field(subscriberRecord.m_enabled), settings.dataDiodeSettings.mqtt.type,
                  mqtt_type_table);

  // WriteBroker and WriteMqttConnection both write inside subscriber.m_mqtt, at different members,
  // and WriteDataDiode fills the connector's diode record that WriteConnector leaves alone.
  WriteConnector(settings, connector);
  WriteBroker(settings.dataDiodeSettings.mqttSubcriberServer, subscriber.m_mqtt.m_server);
  WriteSubscriber(settings, subscriber);
  WriteDataDiode(settings.dataDiodeSettings, connector.m_dataDiode);
  WriteMqttConnection(settings, subscriber.m_mqtt);
}

}  // namespace dremo_settings_compatibility::orvo
