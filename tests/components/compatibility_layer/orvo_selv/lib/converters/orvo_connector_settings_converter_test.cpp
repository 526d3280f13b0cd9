#include "converters/orvo_connector_settings_converter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include "profile_converter_fixture.h"

namespace {

using dremo_settings_compatibility::orvo::IpAddressWithMask;
using dremo_settings_compatibility::orvo::OrvoConnectorSettingsConverter;
namespace OrvoConnector = dremo_settings_compatibility::orvo::OrvoConnector;

constexpr char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/orvo_connector_settings_converter";

class OrvoConnectorConverter : public ProfileConverterTest {
 protected:
  OrvoConnectorConverter() { subscriber_.m_mqtt.m_server.m_protocol = 1; }

  OrvoConnector::Settings Get() { return OrvoConnectorSettingsConverter::GetSettings(store_); }
  void Apply(const OrvoConnector::Settings& s) { OrvoConnectorSettingsConverter::ApplySettings(s, store_); }

  cOrvoConnectorSettings& connector_ = AddSettings<cOrvoConnectorSettings>("OrvoConnector");
  cMqttSubscriberSettings& subscriber_ = AddSettings<cMqttSubscriberSettings>("MqttSubscriber");
};

TEST_F(OrvoConnectorConverter, TheMqttFlagChoosesWhichListTheConnectorsServersAre) {
  for (const bool mqtt : {false, true}) {
    SCOPED_TRACE(mqtt);
    OrvoConnector::Settings settings;
    settings.orvoServers = {{{Text16(u"platform"), 8081}}, true, false};
    settings.dataDiodeSettings.mqttServers = {{{Text16(u"broker"), 1883}}, false, true};
    settings.dataDiodeSettings.mqttEnabled = {mqtt, true, true};
    settings.timeout = {4000, false, false};
    Apply(settings);

    ASSERT_EQ(connector_.m_servers.count(), 1u);
    EXPECT_EQ(Std16(connector_.m_servers[0].m_address), mqtt ? u"broker" : u"platform");
    EXPECT_EQ(Flags(connector_, connector_.m_servers), mqtt ? std::make_pair(false, true) : std::make_pair(true, false));
    ASSERT_EQ(subscriber_.m_servers.count(), 1u);
    EXPECT_EQ(Std16(subscriber_.m_servers[0].m_address), u"platform") << "the subscriber always takes the platform list";
    EXPECT_EQ(connector_.m_dataDiode.m_protocolType, mqtt ? 2u : 1u);
    EXPECT_EQ(Flags(connector_.m_dataDiode, connector_.m_dataDiode.m_protocolType), std::make_pair(true, true));
    for (const uint32_t timeout : {connector_.m_firstTimeout, connector_.m_timeout, subscriber_.m_firstTimeout,
                                   subscriber_.m_timeout, subscriber_.m_mqtt.m_timeout}) {
      EXPECT_EQ(timeout, 4000u);
    }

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
    settings.dataDiodeSettings.mqtt.type = {type, true, false};
    settings.dataDiodeSettings.mqtt.user = {qor::string8_t(""), false, true};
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
  OrvoConnector::Settings named;
  named.dataDiodeSettings.mqtt.user.QXPOLV_Val = qor::string8_t("user");
  Apply(named);
  EXPECT_EQ(connector_.m_dataDiode.m_credentials.m_hasUser, 1u);
  EXPECT_EQ(connector_.m_dataDiode.m_credentials.m_hasPassword, 0u);
}

TEST_F(OrvoConnectorConverter, SubnetsConvertBetweenOctetsAndAddressRecords) {
  struct Case {
    const char* what;
    qor::blob_t octets;
    std::u16string zone;
    uint8_t mask;
    uint32_t kind;
    std::u16string read_zone;
  };
  qor::blob_t v6;
  for (uint8_t i = 0; i < 16; ++i) v6.push_back(static_cast<uint8_t>(0xF0 + i));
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
    settings.promiscuousModeSettings.enable = {true, true, false};
    Apply(settings);
    ASSERT_EQ(connector_.m_promiscuousMode.m_rules.count(), 1u);
    EXPECT_EQ(connector_.m_promiscuousMode.m_rules[0].m_interfaceSubnet.m_kind, c.kind);
    EXPECT_EQ(Flags(connector_, connector_.m_promiscuousMode.m_rules), std::make_pair(true, false));

    const OrvoConnector::Settings read = Get();
    ASSERT_EQ(read.promiscuousModeSettings.rules.QXPOLV_Val.size(), 1u);
    const IpAddressWithMask& subnet = read.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet;
    EXPECT_EQ(subnet.octets, c.octets);
    EXPECT_EQ(subnet.mask, c.mask);
    EXPECT_EQ(Std16(subnet.zoneIPv6), c.read_zone);
    EXPECT_EQ(Flags(read.promiscuousModeSettings.rules), std::make_pair(true, false));
  }

  // The IPv4 record keeps the host-order address word first, the prefix length after it.
  const cIpPrefix& stored = connector_.m_promiscuousMode.m_rules[0].m_interfaceSubnet;
  EXPECT_EQ(stored.m_kind, 0u);
  OrvoConnector::Settings settings;
  settings.promiscuousModeSettings.rules.QXPOLV_Val.push_back({});
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.octets = Bytes({10, 0, 0, 1});
  Apply(settings);
  uint32_t word = 0;
  std::memcpy(&word, connector_.m_promiscuousMode.m_rules[0].m_interfaceSubnet.m_address, sizeof word);
  EXPECT_EQ(word, 0x0A000001u);
}

TEST_F(OrvoConnectorConverter, SubnetsOfOtherOctetCountsAndZonesThatAreNotUtf16AreRefused) {
  OrvoConnector::Settings settings;
  settings.promiscuousModeSettings.rules.QXPOLV_Val.push_back({});
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.octets = Bytes({1, 2, 3, 4, 5, 6});
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);
  EXPECT_EQ(connector_.m_promiscuousMode.m_rules.count(), 0u);

  qor::blob_t v6;
  for (int i = 0; i < 16; ++i) v6.push_back(0);
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.octets = v6;
  settings.promiscuousModeSettings.rules.QXPOLV_Val[0].interfaceSubnet.zoneIPv6 =
      Text16(std::u16string(u"1") + char16_t(0xD800));
  EXPECT_THROW(Apply(settings), std::bad_cast);
}

TEST_F(OrvoConnectorConverter, ValuesOutsideTheTablesFailAndSettingsOfAnotherTypeFailAtTheirLines) {
  subscriber_.m_mqtt.m_server.m_protocol = 2;
  EXPECT_THROW(Get(), qor::CheckFailedException);
  OrvoConnector::Settings settings;
  settings.dataDiodeSettings.mqttSubcriberServer.protocol.QXPOLV_Val = 1;
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);

  struct Case {
    const char* profile;
    int32_t read_line;
    int32_t write_line;
  };
  for (const Case c : {Case{"OrvoConnector", 152, 258}, Case{"MqttSubscriber", 160, 266}}) {
    SCOPED_TRACE(c.profile);
    cTmProfileSettings& record = Record(c.profile);
    cSerObjPtr<> kept = std::move(record.m_settingsObject);
    ASSERT_EQ(record.m_settingsObject.create(cMdrSettings::ser_id), 0);
    EXPECT_EQ(FailedCheck([&] { Get(); }), std::make_pair(std::string(source_file), c.read_line));
    EXPECT_EQ(FailedCheck([&] { Apply(OrvoConnector::Settings()); }),
              std::make_pair(std::string(source_file), c.write_line));
    record.m_settingsObject = std::move(kept);
  }
}

}  // namespace
