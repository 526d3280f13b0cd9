/*
 * Tests the PLC checker and investigator converters, which share one converter file and the PLC
 * configuration types but keep separate profiles and product objects. Whole settings travel
 * through a settings manager both ways. Distinct-value tables catch swapped or dropped fields in
 * the nested configuration, connection, endpoint and firmware records. Further cases cover the
 * controller type range, firmware timestamp and hash conversion, clearing of policy bits, password
 * zeroing before heap blocks are freed, allocation failures and profiles without their own
 * settings object. The fixture creates both product objects up front, so every test starts with
 * both profiles present.
 */
#include "converters/plc_checker_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "hostenv/win32_controls.h"
#include "settings_round_trip.h"
#include "tollenhost/heap_controls.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace plc = dremo_settings_compatibility::orvo::PlcChecker;
using dsc::ProfileInfo;
using Investigator = dsc::orvo::PlcInvestigatorSettingsConverter;
using Checker = dsc::orvo::PlcCheckerSettingsConverter;

constexpr const char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/plc_checker_settings_converter";
// The checks expect a product firmware timestamp to be this offset plus ten times the
// compatibility timestamp; for example, compatibility 1 is stored as the offset plus 10.
constexpr uint64_t time_offset = 5049112320000000000ull;
// Type name that appears in the controller type conversion failure messages, in both directions.
const std::string plc_type_enum = "enum dremo_settings_compatibility::orvo::PlcChecker::PlcType";

// These helpers turn each side's string types into standard strings so EXPECT_EQ can compare and
// print them.
std::string Narrow(const qor::string8_t& text) { return std::string(text.data(), text.size()); }
std::u16string Wide(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

// Endpoint with the given address and port and fixed non-zero values for its remaining fields.
plc::PlcEndpoint Endpoint(const char* address, uint16_t port) {
  plc::PlcEndpoint endpoint;
  endpoint.ipAddress = address;
  endpoint.portNumber = port;
  endpoint.rackNumber = 7;
  endpoint.slotNumber = 9;
  endpoint.vdAddress = 0x1234;
  endpoint.telnetPort = 2323;
  return endpoint;
}

// Firmware with the given hash bytes, timestamp and info; the description always carries a
// non-ASCII character to exercise the text conversion.
plc::Firmware Firmware(std::initializer_list<uint8_t> hash, int64_t timestamp, const char* info) {
  plc::Firmware firmware;
  for (const uint8_t byte : hash) firmware.hash.push_back(byte);
  firmware.timestamp = timestamp;
  firmware.plcInfo = info;
  firmware.description = u"firmware \u00e9";
  return firmware;
}

// A configuration whose every field differs from both sides' defaults.
plc::PlcCheckerConfig Config(const char* id, uint32_t type) {
  plc::PlcCheckerConfig config;
  config.id = id;
  config.internalId = "internal-7";
  config.description = u"Line \u00c4 controller";
  config.plcType = type;
  // A zero timeout and a zero host address must be stored as given, not replaced by either side's
  // default.
  config.settings.connectionTimeout = 0;
  // The password holds UTF-8 bytes beyond ASCII; the product check below reads it back as wide
  // text.
  config.settings.password = "p\xc3\xa4ss";
  config.settings.isVirtualController = true;
  config.settings.readDbDataBlocks = true;
  config.settings.isPasswordEnabled = true;
  config.settings.login = "operator";
  config.settings.hostIpAddress = "10.0.0.2";
  config.settings.hostVdAddress = 0;
  // The third endpoint repeats the first, so a converter that dropped duplicates would store only
  // two.
  config.endpoints.push_back(Endpoint("192.168.0.10", 102));
  config.endpoints.push_back(Endpoint("192.168.0.11", 103));
  config.endpoints.push_back(Endpoint("192.168.0.10", 102));
  config.enabled = false;
  config.pollingInterval = 5;
  config.goodFirmwares.push_back(Firmware({1, 2, 3}, 1, "v1"));
  // The second firmware has an empty hash and a zero timestamp, the edge cases of both
  // conversions.
  config.goodFirmwares.push_back(Firmware({}, 0, "v0"));
  return config;
}

class PlcConverters : public SettingsRoundTripTest {
 protected:
  // Both product objects exist before each test, so the checker and investigator profiles are
  // present unless a test removes one.
  PlcConverters() {
    EXPECT_EQ(Record("PlcCheckTask").m_settingsObject.create(cPlcCheckerSettings::ser_id), 0);
    EXPECT_EQ(Record("PlcInvestigateTask").m_settingsObject.create(cPlcInvestigatorSettings::ser_id), 0);
  }

  // The typed accessors below cast the record's object and rely on the constructor's objects still
  // being there.
  cTmProfileSettings& Record(const char* name) { return store_.profiles[name].m_settings; }
  cPlcCheckerSettings& Product() {
    return *static_cast<cPlcCheckerSettings*>(Record("PlcCheckTask").m_settingsObject.get());
  }
  cPlcInvestigatorSettings& InvestigatorProduct() {
    return *static_cast<cPlcInvestigatorSettings*>(Record("PlcInvestigateTask").m_settingsObject.get());
  }
  // Mandatory and locked bits of a checker product member, in that order.
  template <typename M>
  std::pair<bool, bool> Bits(const M& member) {
    return {Product().TestPolicyBit(Product().m_mandatoryMask, &member),
            Product().TestPolicyBit(Product().m_lockedMask, &member)};
  }

  // Each converter call names its profile and type, so the checker and the investigator reach
  // their own records.
  static ProfileInfo Profile(const char* name, const char* type) {
    return ProfileInfo(qor::string8_t(name), qor::string8_t(type), true, false);
  }
  plc::PlcCheckerSettings Read() { return Checker::GetSettings(checker_, store_, Profile("PlcCheckTask", "plc_check")); }
  void Apply(const plc::PlcCheckerSettings& settings) {
    Checker::ApplySettings(checker_, settings, store_, Profile("PlcCheckTask", "plc_check"));
  }
  plc::PlcInvestigatorSettings ReadInvestigator() {
    return Investigator::GetSettings(investigator_, store_, Profile("PlcInvestigateTask", "plc_investigate"));
  }
  void ApplyInvestigator(const plc::PlcInvestigatorSettings& settings) {
    Investigator::ApplySettings(investigator_, settings, store_, Profile("PlcInvestigateTask", "plc_investigate"));
  }

  Checker checker_{host_.services()};
  Investigator investigator_{host_.services()};
};

TEST_F(PlcConverters, EveryFieldTravelsThroughTheDispatchBothWays) {
  plc::PlcCheckerSettings checker;
  // The checker list is mandatory only and holds a duplicate configuration, and performOnce is
  // locked only. The investigator list has the opposite flags, so mixing up the two structures
  // shows in the bits.
  checker.plcConfigList = {{}, true, false};
  checker.plcConfigList.QXPOLV_Val.push_back(Config("plc-a", 17));
  checker.plcConfigList.QXPOLV_Val.push_back(Config("plc-b", 0));
  checker.plcConfigList.QXPOLV_Val.push_back(Config("plc-a", 17));
  checker.performOnce = {true, false, true};
  plc::PlcInvestigatorSettings investigator;
  investigator.plcConfigList = {{}, false, true};
  investigator.plcConfigList.QXPOLV_Val.push_back(Config("plc-c", 3));
  investigator.plcConfigList.QXPOLV_Val.push_back(Config("plc-d", 4));

  // Each round trip uses a fresh manager and compares the read-back settings with the applied ones
  // as JSON.
  const auto roundTrip = [this](uint32_t id, const qor::any_struct_t& applied) {
    SCOPED_TRACE(id);
    dsc::SettingsManager manager = RealManager(2);
    manager.ApplySettings(applied, store_);
    EXPECT_EQ(Json(manager.GetSettings(id, store_)), Json(applied));
  };
  roundTrip(0xa32c16d0, Holding(0xa32c16d0, checker));
  roundTrip(0x2ced1703, Holding(0x2ced1703, investigator));
  // Neither side's connection default survives, and the product keeps order and duplicates.
  ASSERT_EQ(Product().m_plcConfigList.count(), 3u);
  const cPlcCheckerConfig& first = Product().m_plcConfigList[0];
  EXPECT_EQ(first.m_settings.m_connectionTimeout, 0u);
  EXPECT_EQ(first.m_settings.m_hostVdAddress, 0u);
  EXPECT_EQ(Wide(first.m_settings.m_password), u"p\u00e4ss");
  EXPECT_EQ(Wide(first.m_description), u"Line \u00c4 controller");
  EXPECT_EQ(first.m_enabled, 0u);
  EXPECT_EQ(first.m_pollingInterval, 5u);
  // All three endpoints remain, including the repeated one.
  ASSERT_EQ(first.m_endpoints.count(), 3u);
  EXPECT_EQ(Wide(first.m_endpoints[1].m_ipAddress), u"192.168.0.11");
  EXPECT_EQ(first.m_endpoints[1].m_vdAddress, 0x1234u);
  EXPECT_EQ(Wide(Product().m_plcConfigList[1].m_id), u"plc-b");
  EXPECT_EQ(Bits(Product().m_plcConfigList), std::make_pair(true, false));
  EXPECT_EQ(Bits(Product().m_performOnce), std::make_pair(false, true));
  // The investigator's own product received its two configurations, apart from the checker's
  // three.
  EXPECT_EQ(InvestigatorProduct().m_plcConfigList.count(), 2u);

  // A product record as constructed reads the product's defaults, not the schema's.
  ASSERT_NE(Product().m_plcConfigList.append(), nullptr);
  const plc::PlcCheckerSettings read = Read();
  // Index 3 is the appended record after the three written ones; its values are the product's
  // constructor defaults.
  const plc::PlcCheckerConfig& fresh = read.plcConfigList.QXPOLV_Val[3];
  EXPECT_EQ(fresh.settings.connectionTimeout, 10000u);
  EXPECT_EQ(fresh.settings.hostVdAddress, 3u);
  EXPECT_TRUE(fresh.enabled);
  EXPECT_EQ(fresh.pollingInterval, 60000u);
}

// Configuration v of a distinct-value table: every number and text its own, and the switches
// of configurations 0 and 1 (2 and 3) in patterns that tell any two of them apart.
bool Switch(uint32_t v, int which) {
  // One row per configuration 0 to 3, one column per switch (three connection switches, then
  // enabled); all four rows differ.
  static constexpr bool patterns[4][4] = {
      {true, false, true, false}, {true, true, false, true}, {false, true, false, true}, {false, false, true, false}};
  return patterns[v][which];
}
// Appends the decimal configuration number; for example, Numbered("id-", 2) gives "id-2".
std::string Numbered(const char* text, uint32_t v) { return text + std::to_string(v); }

// Each number field has its own base (type 10, host address 20, rack 30, slot 40, port 100,
// endpoint address 500, polling 700, timeout 1000, telnet 2300) plus v. Fields of one kind then
// differ between configurations, and fields that a swap would exchange hold different numbers.
plc::PlcCheckerConfig DistinctConfig(uint32_t v) {
  plc::PlcCheckerConfig config;
  config.id = Numbered("id-", v).c_str();
  config.internalId = Numbered("internal-", v).c_str();
  // Only two description texts exist, matching the numbered form for configurations 0 and 1, the
  // only ones written from this side.
  config.description = qor::string16_t(v == 0 ? u"description 0" : u"description 1");
  config.plcType = 10 + v;
  config.settings.connectionTimeout = 1000 + v;
  config.settings.password = Numbered("password-", v).c_str();
  config.settings.isVirtualController = Switch(v, 0);
  config.settings.readDbDataBlocks = Switch(v, 1);
  config.settings.isPasswordEnabled = Switch(v, 2);
  config.settings.login = Numbered("login-", v).c_str();
  config.settings.hostIpAddress = Numbered("10.0.0.", v).c_str();
  config.settings.hostVdAddress = static_cast<uint16_t>(20 + v);
  plc::PlcEndpoint endpoint;
  endpoint.ipAddress = Numbered("192.168.1.", v).c_str();
  endpoint.portNumber = static_cast<uint16_t>(100 + v);
  endpoint.rackNumber = static_cast<uint8_t>(30 + v);
  endpoint.slotNumber = static_cast<uint8_t>(40 + v);
  endpoint.vdAddress = static_cast<uint16_t>(500 + v);
  endpoint.telnetPort = static_cast<uint16_t>(2300 + v);
  config.endpoints.push_back(endpoint);
  config.enabled = Switch(v, 3);
  config.pollingInterval = 700 + v;
  // The hash starts with v, and the timestamp 1 + v is stored by the product as the offset plus
  // ten times that.
  config.goodFirmwares.push_back(Firmware({static_cast<uint8_t>(v), 0xEE}, 1 + v, Numbered("info-", v).c_str()));
  return config;
}

// Widens byte by byte, which is right only for ASCII texts such as those Numbered produces.
std::u16string Wide16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Checks the fields every product configuration has; the checker overload below adds the rest.
void ExpectProductConfig(const cPlcConfig& config, uint32_t v) {
  SCOPED_TRACE(v);
  EXPECT_EQ(Wide(config.m_id), Wide16(Numbered("id-", v)));
  EXPECT_EQ(Wide(config.m_internalId), Wide16(Numbered("internal-", v)));
  EXPECT_EQ(Wide(config.m_description), Wide16(Numbered("description ", v)));
  EXPECT_EQ(config.m_plcType, 10 + v);
  const cPlcConnectionSettings& settings = config.m_settings;
  EXPECT_EQ(settings.m_connectionTimeout, 1000 + v);
  EXPECT_EQ(Wide(settings.m_password), Wide16(Numbered("password-", v)));
  EXPECT_EQ(settings.m_isVirtualController, Switch(v, 0) ? 1u : 0u);
  EXPECT_EQ(settings.m_readDbDataBlocks, Switch(v, 1) ? 1u : 0u);
  EXPECT_EQ(settings.m_isPasswordEnabled, Switch(v, 2) ? 1u : 0u);
  EXPECT_EQ(Wide(settings.m_login), Wide16(Numbered("login-", v)));
  EXPECT_EQ(Wide(settings.m_hostIpAddress), Wide16(Numbered("10.0.0.", v)));
  EXPECT_EQ(settings.m_hostVdAddress, 20 + v);
  // A failed ASSERT returns only from this helper, so the endpoint checks are skipped while the
  // test goes on.
  ASSERT_EQ(config.m_endpoints.count(), 1u);
  const cPlcEndpoint& endpoint = config.m_endpoints[0];
  EXPECT_EQ(Wide(endpoint.m_ipAddress), Wide16(Numbered("192.168.1.", v)));
  EXPECT_EQ(endpoint.m_portNumber, 100 + v);
  EXPECT_EQ(endpoint.m_rackNumber, 30 + v);
  EXPECT_EQ(endpoint.m_slotNumber, 40 + v);
  EXPECT_EQ(endpoint.m_vdAddress, 500 + v);
  EXPECT_EQ(endpoint.m_telnetPort, 2300 + v);
}

void ExpectProductConfig(const cPlcCheckerConfig& config, uint32_t v) {
  // The cast selects the base overload for the shared fields.
  ExpectProductConfig(static_cast<const cPlcConfig&>(config), v);
  SCOPED_TRACE(v);
  EXPECT_EQ(config.m_enabled, Switch(v, 3) ? 1u : 0u);
  EXPECT_EQ(config.m_pollingInterval, 700 + v);
  ASSERT_EQ(config.m_goodFirmwares.count(), 1u);
  const cPlcFirmware& firmware = config.m_goodFirmwares[0];
  ASSERT_EQ(firmware.m_hash.count(), 2u);
  EXPECT_EQ(firmware.m_hash[0], v);
  EXPECT_EQ(firmware.m_hash[1], 0xEEu);
  // For v = 0 the compatibility timestamp 1 must be stored as the offset plus 10.
  EXPECT_EQ(firmware.m_timestamp, time_offset + 10 * (1 + v));
  EXPECT_EQ(Wide(firmware.m_plcInfo), Wide16(Numbered("info-", v)));
  EXPECT_EQ(Wide(firmware.m_description), u"firmware \u00e9");
}

// Fills a product configuration with the same pattern; the tables use configurations 2 and 3 here,
// so the read-back values differ from the written ones.
void FillProductConfig(cPlcConfig& config, uint32_t v) {
  config.m_id = cStringObj(Numbered("id-", v).c_str());
  config.m_internalId = cStringObj(Numbered("internal-", v).c_str());
  config.m_description = cStringObj(Numbered("description ", v).c_str());
  config.m_plcType = static_cast<uint16_t>(10 + v);
  cPlcConnectionSettings& settings = config.m_settings;
  settings.m_connectionTimeout = 1000 + v;
  settings.m_password = cStringObj(Numbered("password-", v).c_str());
  settings.m_isVirtualController = Switch(v, 0) ? 1 : 0;
  settings.m_readDbDataBlocks = Switch(v, 1) ? 1 : 0;
  settings.m_isPasswordEnabled = Switch(v, 2) ? 1 : 0;
  settings.m_login = cStringObj(Numbered("login-", v).c_str());
  settings.m_hostIpAddress = cStringObj(Numbered("10.0.0.", v).c_str());
  settings.m_hostVdAddress = static_cast<uint16_t>(20 + v);
  // Resizing to one endpoint leaves the record with exactly the endpoint the read check expects.
  ASSERT_EQ(config.m_endpoints.resize(1), 0);
  cPlcEndpoint& endpoint = config.m_endpoints[0];
  endpoint.m_ipAddress = cStringObj(Numbered("192.168.1.", v).c_str());
  endpoint.m_portNumber = static_cast<uint16_t>(100 + v);
  endpoint.m_rackNumber = static_cast<uint8_t>(30 + v);
  endpoint.m_slotNumber = static_cast<uint8_t>(40 + v);
  endpoint.m_vdAddress = static_cast<uint16_t>(500 + v);
  endpoint.m_telnetPort = static_cast<uint16_t>(2300 + v);
}

void FillProductConfig(cPlcCheckerConfig& config, uint32_t v) {
  FillProductConfig(static_cast<cPlcConfig&>(config), v);
  config.m_enabled = Switch(v, 3) ? 1 : 0;
  config.m_pollingInterval = 700 + v;
  // Two hash bytes, v then 0xEE, and a timestamp that the read must turn back into 1 + v.
  ASSERT_EQ(config.m_goodFirmwares.resize(1), 0);
  cPlcFirmware& firmware = config.m_goodFirmwares[0];
  ASSERT_EQ(firmware.m_hash.resize(2), 0);
  firmware.m_hash[0] = static_cast<uint8_t>(v);
  firmware.m_hash[1] = 0xEE;
  firmware.m_timestamp = time_offset + 10 * (1 + v);
  firmware.m_plcInfo = cStringObj(Numbered("info-", v).c_str());
  firmware.m_description = cStringObj(u"firmware \u00e9");
}

// Checks the compatibility configuration read back from a filled product record.
void ExpectConfig(const plc::PlcConfig& config, uint32_t v) {
  SCOPED_TRACE(v);
  EXPECT_EQ(Narrow(config.id), Numbered("id-", v));
  EXPECT_EQ(Narrow(config.internalId), Numbered("internal-", v));
  // The description is compared as UTF-16 text, since it is a wide string on the compatibility
  // side too.
  EXPECT_EQ(std::u16string(config.description.data(), config.description.size()), Wide16(Numbered("description ", v)));
  EXPECT_EQ(static_cast<uint32_t>(config.plcType), 10 + v);
  EXPECT_EQ(config.settings.connectionTimeout, 1000 + v);
  EXPECT_EQ(Narrow(config.settings.password), Numbered("password-", v));
  EXPECT_EQ(config.settings.isVirtualController, Switch(v, 0));
  EXPECT_EQ(config.settings.readDbDataBlocks, Switch(v, 1));
  EXPECT_EQ(config.settings.isPasswordEnabled, Switch(v, 2));
  EXPECT_EQ(Narrow(config.settings.login), Numbered("login-", v));
  EXPECT_EQ(Narrow(config.settings.hostIpAddress), Numbered("10.0.0.", v));
  EXPECT_EQ(config.settings.hostVdAddress, 20 + v);
  ASSERT_EQ(config.endpoints.size(), 1u);
  EXPECT_EQ(Narrow(config.endpoints[0].ipAddress), Numbered("192.168.1.", v));
  EXPECT_EQ(config.endpoints[0].portNumber, 100 + v);
  EXPECT_EQ(config.endpoints[0].rackNumber, 30 + v);
  EXPECT_EQ(config.endpoints[0].slotNumber, 40 + v);
  EXPECT_EQ(config.endpoints[0].vdAddress, 500 + v);
  EXPECT_EQ(config.endpoints[0].telnetPort, 2300 + v);
}

void ExpectConfig(const plc::PlcCheckerConfig& config, uint32_t v) {
  ExpectConfig(static_cast<const plc::PlcConfig&>(config), v);
  SCOPED_TRACE(v);
  EXPECT_EQ(config.enabled, Switch(v, 3));
  EXPECT_EQ(config.pollingInterval, 700 + v);
  ASSERT_EQ(config.goodFirmwares.size(), 1u);
  const plc::Firmware& firmware = config.goodFirmwares[0];
  ASSERT_EQ(firmware.hash.size(), 2u);
  EXPECT_EQ(firmware.hash[0], v);
  EXPECT_EQ(firmware.hash[1], 0xEEu);
  // The product's offset plus 10 × (1 + v) must read back as 1 + v.
  EXPECT_EQ(firmware.timestamp, static_cast<int64_t>(1 + v));
  EXPECT_EQ(Narrow(firmware.plcInfo), Numbered("info-", v));
}

TEST_F(PlcConverters, EachFieldOfTheCheckerTravelsWithItsOwnValueAndFlags) {
  cPlcCheckerSettings& product = Product();
  DistinctFieldTable<plc::PlcCheckerSettings> table;
  // The list is written as configurations 0 and 1 but filled as 2 and 3, so each direction is
  // checked against its own values.
  table
      .AddWith(
          "plcConfigList", [](auto& s) -> auto& { return s.plcConfigList; },
          [&] { return FieldOf(product, product.m_plcConfigList); },
          [](auto& list) {
            list.clear();
            list.push_back(DistinctConfig(0));
            list.push_back(DistinctConfig(1));
          },
          [](const cVector<cPlcCheckerConfig>& list) {
            ASSERT_EQ(list.count(), 2u);
            ExpectProductConfig(list[0], 0);
            ExpectProductConfig(list[1], 1);
          },
          [](cVector<cPlcCheckerConfig>& list) {
            ASSERT_EQ(list.resize(2), 0);
            FillProductConfig(list[0], 2);
            FillProductConfig(list[1], 3);
          },
          [](const auto& list) {
            ASSERT_EQ(list.size(), 2u);
            ExpectConfig(list[0], 2);
            ExpectConfig(list[1], 3);
          })
      .Add(
          "performOnce", [](auto& s) -> auto& { return s.performOnce; },
          [&] { return FieldOf(product, product.m_performOnce); }, true, 1u);
  table.Check([&](const plc::PlcCheckerSettings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(PlcConverters, EachFieldOfTheInvestigatorTravelsWithItsOwnValueAndFlags) {
  cPlcInvestigatorSettings& product = InvestigatorProduct();
  DistinctFieldTable<plc::PlcInvestigatorSettings> table;
  // The investigator's records have no enabled, polling or firmware fields, so only the base
  // overloads apply to them.
  table.AddWith(
      "plcConfigList", [](auto& s) -> auto& { return s.plcConfigList; },
      [&] { return FieldOf(product, product.m_plcConfigList); },
      [](auto& list) {
        list.clear();
        for (const uint32_t v : {0u, 1u}) list.push_back(DistinctConfig(v));
      },
      [](const cVector<cPlcConfig>& list) {
        ASSERT_EQ(list.count(), 2u);
        for (const uint32_t v : {0u, 1u}) ExpectProductConfig(list[v], v);
      },
      [](cVector<cPlcConfig>& list) {
        ASSERT_EQ(list.resize(2), 0);
        // Configuration numbers 2 and 3 go to indices 0 and 1.
        for (const uint32_t v : {2u, 3u}) FillProductConfig(list[v - 2], v);
      },
      [](const auto& list) {
        ASSERT_EQ(list.size(), 2u);
        for (const uint32_t v : {2u, 3u}) ExpectConfig(list[v - 2], v);
      });
  table.Check([&](const plc::PlcInvestigatorSettings& s) { ApplyInvestigator(s); },
              [&] { return ReadInvestigator(); });
}

TEST_F(PlcConverters, ControllerTypesOutsideTheTableAreRefusedBothWays) {
  // Types 0 to 17 are accepted by the checker and read back unchanged.
  for (uint32_t type = 0; type < 18; ++type) {
    plc::PlcCheckerSettings settings;
    settings.plcConfigList.QXPOLV_Val.push_back(Config("plc", type));
    Apply(settings);
    EXPECT_EQ(Product().m_plcConfigList[0].m_plcType, type);
    EXPECT_EQ(Read().plcConfigList.QXPOLV_Val[0].plcType, type);
  }
  // 18, and a value beyond 16 bits, are refused on write with a message naming both types, and the
  // investigator's product list stays empty.
  for (const uint32_t type : {18u, 70000u}) {
    plc::PlcInvestigatorSettings settings;
    settings.plcConfigList.QXPOLV_Val.push_back(Config("plc", type));
    const Outcome applied = RunOperation([&] { ApplyInvestigator(settings); });
    EXPECT_EQ(applied.message, U16("Unsupported value \"" + std::to_string(type) + "\" for conversion[" + plc_type_enum +
                                   " -> unsigned short]"));
    EXPECT_EQ(InvestigatorProduct().m_plcConfigList.count(), 0u);
  }
  // The record left by the last accepted type now holds 18, which the read refuses in the other
  // direction.
  Product().m_plcConfigList[0].m_plcType = 18;
  const Outcome read = RunOperation([&] { Read(); });
  EXPECT_EQ(read.message, U16("Unsupported value \"18\" for conversion[unsigned short -> " + plc_type_enum + "]"));
}

TEST_F(PlcConverters, FirmwareTimesAndHashesKeepTheirValues) {
  struct Case {
    int64_t compatibility;
    uint64_t product;
  };
  // Pairs of compatibility and product timestamps: zero maps to zero, one step to the offset plus
  // 10, the largest product value to -1, and the product value 5, below the offset, to the number
  // computed here.
  const Case cases[] = {{0, 0},
                        {1, time_offset + 10},
                        {-1, UINT64_MAX},
                        {static_cast<int64_t>((5 - time_offset) / 10), 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compatibility);
    // Each case starts from one default record with one default firmware, then sets only its
    // timestamp.
    Product().m_plcConfigList.clear();
    ASSERT_NE(Product().m_plcConfigList.append(), nullptr);
    cPlcFirmware* firmware = Product().m_plcConfigList[0].m_goodFirmwares.append();
    ASSERT_NE(firmware, nullptr);
    firmware->m_timestamp = c.product;
    EXPECT_EQ(Read().plcConfigList.QXPOLV_Val[0].goodFirmwares[0].timestamp, c.compatibility);
  }
  plc::PlcCheckerSettings settings;
  plc::PlcCheckerConfig config = Config("plc", 1);
  config.goodFirmwares.clear();
  // Hashes of zero, one and 33 bytes; the first two firmwares also carry timestamps 0 and 1,
  // checked on the product side.
  config.goodFirmwares.push_back(Firmware({}, 0, ""));
  config.goodFirmwares.push_back(Firmware({0xAB}, 1, ""));
  config.goodFirmwares.push_back(Firmware({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
                                          0, ""));
  settings.plcConfigList.QXPOLV_Val.push_back(config);
  Apply(settings);
  const cVector<cPlcFirmware>& stored = Product().m_plcConfigList[0].m_goodFirmwares;
  EXPECT_EQ(stored[1].m_timestamp, time_offset + 10);
  EXPECT_EQ(stored[0].m_timestamp, 0u);
  const auto read = Read().plcConfigList.QXPOLV_Val[0].goodFirmwares;
  ASSERT_EQ(read.size(), 3u);
  // Every hash reads back byte for byte, whatever its length.
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].hash, config.goodFirmwares[i].hash) << i;
}

TEST_F(PlcConverters, PerformOnceWithoutFlagsClearsItsBits) {
  plc::PlcCheckerSettings settings;
  // The first apply sets both bits. The second applies the same value with both flags clear, and
  // the bits must then be cleared rather than kept from the first write.
  settings.performOnce = {true, true, true};
  Apply(settings);
  EXPECT_EQ(Bits(Product().m_performOnce), std::make_pair(true, true));
  settings.performOnce = {true, false, false};
  Apply(settings);
  EXPECT_EQ(Product().m_performOnce, 1u);
  EXPECT_EQ(Bits(Product().m_performOnce), std::make_pair(false, false));
  EXPECT_TRUE(Read().performOnce.QXPOLV_Val);
}

// The password must be gone from every block of the older framework's heap that held it.
TEST_F(PlcConverters, EveryProductConnectionRecordZeroesThePasswordBeforeItIsFreed) {
  int blocksWithSecret = 0;
  // The watcher reads each freed block as UTF-16 and counts those that still contain the
  // password's start; the division ignores an odd trailing byte.
  tollenhost::WatchFreedBlocks([&](const void* block, uint32_t bytes) {
    const auto* text = static_cast<const char16_t*>(block);
    if (std::u16string(text, text + bytes / sizeof(char16_t)).find(u"s3cret") != std::u16string::npos)
      ++blocksWithSecret;
  });
  const auto withPasswords = [](std::initializer_list<const char*> ids) {
    plc::PlcCheckerSettings settings;
    for (const char* id : ids) {
      plc::PlcCheckerConfig config = Config(id, 1);
      // Every record gets the same password, so any record freed without zeroing shows in the
      // count.
      config.settings.password = "s3cret-\xc3\xa4";
      settings.plcConfigList.QXPOLV_Val.push_back(config);
    }
    return settings;
  };
  Apply(withPasswords({"a", "b", "c"}));
  // The read confirms the password reached the product before any record is freed.
  EXPECT_EQ(Narrow(Read().plcConfigList.QXPOLV_Val[2].settings.password), "s3cret-\xc3\xa4");
  // The second write replaces every record; the last one destroys them with the settings.
  Apply(withPasswords({"a", "b"}));
  // Destroying the settings frees the two remaining records.
  Record("PlcCheckTask").m_settingsObject.reset();
  // Watching stops before the count is checked, so later frees cannot change it.
  tollenhost::WatchFreedBlocks(nullptr);
  EXPECT_EQ(blocksWithSecret, 0);
}

TEST_F(PlcConverters, AFailingHeapLeavesTheListAndItsBitsAndLeaksNothing) {
  plc::PlcCheckerSettings kept;
  // The kept list has both flags set, so the check can tell whether a failed write touched the
  // bits.
  kept.plcConfigList = {{}, true, true};
  kept.plcConfigList.QXPOLV_Val.push_back(Config("kept", 2));
  plc::PlcCheckerSettings settings;
  settings.plcConfigList.QXPOLV_Val.push_back(Config("new-1", 1));
  settings.plcConfigList.QXPOLV_Val.push_back(Config("new-2", 1));
  // The four steps write the kept settings, then write two new configurations. The first check
  // expects the kept configuration and its bits unchanged, and the second expects both new
  // configurations.
  ForEachAllocationFailure(
      host_.allocator.get(), [&] { Apply(kept); }, [&] { Apply(settings); },
      [&] {
        ASSERT_EQ(Product().m_plcConfigList.count(), 1u);
        EXPECT_EQ(Wide(Product().m_plcConfigList[0].m_id), u"kept");
        EXPECT_EQ(Bits(Product().m_plcConfigList), std::make_pair(true, true));
      },
      [&] { EXPECT_EQ(Product().m_plcConfigList.count(), 2u); });
}

TEST_F(PlcConverters, ProfilesWithoutTheirSettingsFailTheirOwnLines) {
  struct Case {
    const char* profile;
    uint32_t other;
    int32_t read_line;
    int32_t write_line;
  };
  // Each profile is paired with the other converter's settings id as its foreign object, and with
  // the places where its read and its write must fail.
  const Case cases[] = {{"PlcInvestigateTask", cPlcCheckerSettings::ser_id, 191, 212},
                        {"PlcCheckTask", cPlcInvestigatorSettings::ser_id, 236, 258}};
  for (const Case& c : cases) {
    for (const bool foreign : {false, true}) {
      SCOPED_TRACE(std::string(c.profile) + (foreign ? " foreign" : " none"));
      // Each round empties the record; the foreign round then creates the other converter's object
      // in it.
      Record(c.profile).m_settingsObject.reset();
      if (foreign) {
        ASSERT_EQ(Record(c.profile).m_settingsObject.create(c.other), 0);
      }
      // The investigator case is recognised by its read place.
      const bool investigator = c.read_line == 191;
      const Outcome read = RunOperation([&] { investigator ? (void)ReadInvestigator() : (void)Read(); });
      EXPECT_EQ(std::pair(read.file, read.line), std::pair(std::string(converter_file), c.read_line));
      const Outcome applied = RunOperation(
          [&] { investigator ? ApplyInvestigator(plc::PlcInvestigatorSettings()) : Apply(plc::PlcCheckerSettings()); });
      EXPECT_EQ(std::pair(applied.file, applied.line), std::pair(std::string(converter_file), c.write_line));
    }
  }
}

}  // namespace
