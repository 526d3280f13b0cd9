// The connector and telemetry records as the catalogue writes them: the targeted-attack
// platform, the platform connector, the Orvo connector, SIEM telemetry, detection and
// response, managed detection and response, and the cloud reputation network.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "record_support.h"
#include "schema/structures.h"

namespace {

namespace orvo = dremo_settings_compatibility::orvo;
using schema_test::DescriptorOf;
using schema_test::FieldNames;
using schema_test::FieldOf;
using schema_test::Joined;
using schema_test::Members;
using schema_test::RecordDefaults;
using schema_test::Under;

// Each row names a record by serId and lists the members expected to be non-zero after default
// construction. Rows with {} expect none. A member of a nested structure is written as a dotted
// path, so a parent's row repeats its children's defaults under a prefix built with Under and
// merged with Joined.
TEST(ConnectorTelemetryRecords, StartWithTheCatalogueDefaults) {
  // Each connector's event transfer settings, held by value in its settings.
  const Members ambrik_event_transfer = {{"maximumDataTransferTime", 30},     {"useRequestCountLimits", 1},
                                         {"maximumNumberOfEventsInHour", 3000}, {"eventLimitExceededPercentage", 15},
                                         {"collectTelemetry", 1},               {"maxPacketsInFallbackSendIteration", 1024}};
  // The same list as the platform connector's, minus maxPacketsInFallbackSendIteration. Each list
  // is used twice: once as the transfer record's own row and once under "eventTransferSettings."
  // in the connector's row. Editing the list therefore moves both expectations together.
  const Members orvo_event_transfer = {{"maximumDataTransferTime", 30},
                                       {"useRequestCountLimits", 1},
                                       {"maximumNumberOfEventsInHour", 3000},
                                       {"eventLimitExceededPercentage", 15},
                                       {"collectTelemetry", 1}};
  // A two-level path into the subscriber server inside the data diode settings; the spelling
  // "mqttSubcriberServer" matches the field name that KeepTheCataloguesSpellings pins.
  const Members data_diode = {{"mqttSubcriberServer.port", 1883}};
  // Only the transfer time is non-zero for SIEM. Its timeout default of 5000 sits in the row
  // below, not here, and differs from the 10000 of the other connectors.
  const Members siem_event_transfer = {{"maximumDataTransferTime", 30}};
  // The 0xd7e49f58 row lists ten non-zero members, while CarryTheirSchemaNames-style checks
  // elsewhere count 18 fields for that record. That leaves eight members that must start at zero.
  const std::vector<RecordDefaults> records = {
      {0x1f411a9c, {}},
      // Platform connector.
      {0x1c4d38bb, Joined({{{"synchonizationPeriod", 300}, {"timeout", 10000}, {"useProxy", 1}},
                           Under("eventTransferSettings.", ambrik_event_transfer)})},
      {0x27251d48, {{"port", 443}}},
      {0x08a26bc4, ambrik_event_transfer},
      {0x86bafeb7, {}},
      {0x5286c15d, {{"synchonizationPeriod", 300}, {"timeout", 10000}}, {"edrTelemetrySettings"}},
      {0xd7e49f58,
       {{"timeout", 10000},
        {"useProxy", 1},
        {"maximumDataTransferTime", 30},
        {"maximumNumberOfEventsInPackage", 1024},
        {"useRequestCountLimits", 1},
        {"maximumNumberOfEventsInHour", 3000},
        {"eventLimitExceededPercentage", 15},
        {"minPacketsInFallbackSendIteration", 2},
        {"maxPacketsInFallbackSendIteration", 1024},
        {"collectTelemetry", 1}}},
      {0xd5ab5dff, {}},
      {0x2d8ef8db, {}},
      // Orvo connector.
      {0x5fcb0180, Joined({{{"synchronizationPeriod", 300}, {"timeout", 10000}},
                           Under("eventTransferSettings.", orvo_event_transfer), Under("dataDiodeSettings.", data_diode)})},
      {0x79752e33, {{"port", 8081}}},
      {0x8b4b76a2, orvo_event_transfer},
      {0x5fff71e3, {}},
      {0x9ebd2c9c, {}},
      {0xee49fe5d, data_diode},
      {0xd0aab8a1, {{"port", 1883}}},
      {0x46b8beeb, {{"port", 1883}}},
      {0x23bcfc74, {}},
      // SIEM telemetry.
      {0xe6a864e0, Joined({{{"timeout", 5000}}, Under("eventTransferSettings.", siem_event_transfer)})},
      {0xe4a74628, {{"port", 8081}}},
      {0x8e9ce72e, siem_event_transfer},
      // Detection and response, managed detection and response.
      {0x13d87c0b, {}},
      {0xea45186a, {}},
      {0x4ec38643, {}},
      {0xdc1586f2, {}},
      // Cloud reputation network.
      {0x40b61f3b,
       {{"yeltInaccessibleSeverity", 1}, {"yeltInaccessibleCloudAvModeSeverity", 2}, {"showStatisticsAgreement", 1}}},
      {0xb43e4c32, {}},
      {0xfe46795b, {{"port", 1883}}},  // the policy value of the MQTT subscriber server
  };
  // EXPECT rather than ASSERT, so every row is checked even after one fails.
  for (const RecordDefaults& record : records) {
    // The hex serId in the message identifies which row failed, since the loop gives no other
    // trace.
    EXPECT_TRUE(schema_test::HasDefaults(record)) << std::hex << record.serId;
  }
}

// Settings records are named with "__" between namespace parts. PolicyValue instantiations keep
// the C++ spelling, with "::" and template arguments.
TEST(ConnectorTelemetryRecords, CarryTheirSchemaNames) {
  const schema_test::RecordName expected[] = {
      {0x1f411a9c, "dremo_settings_compatibility__orvo__AMBRIK__Settings"},
      {0x1c4d38bb, "dremo_settings_compatibility__orvo__AmbrikConnector__Settings"},
      {0x5fcb0180, "dremo_settings_compatibility__orvo__OrvoConnector__Settings"},
      {0xe6a864e0, "dremo_settings_compatibility__orvo__SiemTelemetry__Settings"},
      {0x13d87c0b, "dremo_settings_compatibility__orvo__Edr__Settings"},
      {0xdc1586f2, "dremo_settings_compatibility__orvo__MDR__Settings"},
      {0x40b61f3b, "dremo_settings_compatibility__orvo__Yelt__Settings"},
      {0xea45186a, "dremo_settings_compatibility__orvo__Edr__KillchainSettings"},
      {0xa62f14f5, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Edr::KillchainSettings>"},
      {0x681bc3cd, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::OrvoConnector::MqttSettings>"},
      {0x52e895ba,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::AmbrikConnector::"
       "EdrTelemetryServer>>"},
  };
  // NamesAre checks every pair in one assertion. A rename of any listed record or wrapper
  // therefore fails here.
  EXPECT_TRUE(schema_test::NamesAre(expected));

  // Each row pins two counts for one component, so adding or removing a record or wrapper in any
  // of these components must be mirrored in its row.
  const schema_test::ComponentCounts counts[] = {
      {"AMBRIK", 1, 0},        {"AmbrikConnector", 8, 8}, {"OrvoConnector", 9, 11}, {"SiemTelemetry", 3, 3},
      {"Edr", 3, 2},           {"MDR", 1, 0},             {"Yelt", 2, 2},
  };
  EXPECT_TRUE(schema_test::CountsAre(counts));
}

// Misspelt and capitalised names are part of the interface: the classes and the descriptors
// both carry them.
TEST(ConnectorTelemetryRecords, KeepTheCataloguesSpellings) {
  // Assigning through ServerAddress and ServerPort compiles only while the class keeps these
  // capitalised names. The FieldNames check below pins the same names in the descriptor.
  orvo::AMBRIK::Settings platform;
  platform.ServerAddress.QXPOLV_Val = u"platform.example";
  platform.ServerPort.QXPOLV_Val = 8443;
  // Names come in descriptor row order, so reordering the class's members changes this list.
  EXPECT_EQ(FieldNames(0x1f411a9c), (std::vector<std::string_view>{"enabled", "ServerAddress", "ServerPort"}));

  // Default construction alone must give the 300 listed in the first test for this record.
  const orvo::AmbrikConnector::Settings connector;
  EXPECT_EQ(connector.synchonizationPeriod.QXPOLV_Val, 300);
  // The platform connector's field spelled "synchonizationPeriod" refers to the signed 32-bit
  // PolicyValue descriptor, as the streamed text states. The Orvo connector's
  // "synchronizationPeriod" refers to the unsigned one. Both spellings must stay.
  EXPECT_EQ(FieldOf(0x1c4d38bb, "synchonizationPeriod").code, 0xc7954d84u) << "PolicyValue<int32_t>";
  // In 0x5286c15d the same spelling is a plain signed integer row, not a nested PolicyValue, as
  // the signed_integer flag shows.
  EXPECT_EQ(FieldOf(0x5286c15d, "synchonizationPeriod").flags, qor::field_flags::signed_integer);
  EXPECT_EQ(FieldOf(0x5fcb0180, "synchronizationPeriod").code, 0xa211699au) << "PolicyValue<uint32_t>";

  // The port is unsigned, hence 1883u.
  const orvo::OrvoConnector::DataDiodeSettings diode;
  EXPECT_EQ(diode.mqttSubcriberServer.port.QXPOLV_Val, 1883u);
  EXPECT_EQ(FieldNames(0xee49fe5d), (std::vector<std::string_view>{"enabled", "mqttEnabled", "mqttServers",
                                                                   "mqttSubcriberServer", "mqtt"}));
  // 18 fields, of which the first test expects ten to start non-zero.
  EXPECT_EQ(FieldNames(0xd7e49f58).size(), 18u);
  // A field's code is the serId of the PolicyValue descriptor that wraps its type; the streamed
  // text names that type.
  EXPECT_EQ(FieldOf(0x40b61f3b, "settingsRevision").code, 0x2a1e9d28u) << "PolicyValue<int64_t>";
  EXPECT_EQ(FieldOf(0x5fcb0180, "connectorTaskName").code, 0xdc9db86bu) << "PolicyValue<qor::string8_t>";
}

// Key-store passwords and the MQTT password are masked in trace dumps; certificates are not.
TEST(ConnectorTelemetryRecords, MarkPasswordsSensitive) {
  // A local table of serId, field name and the expected answer of IsSensitive. It covers both
  // sensitive and non-sensitive fields, so a check that marked everything sensitive would fail.
  const struct {
    uint32_t serId;
    const char* field;
    bool sensitive;
  } expected[] = {
      {0x1c4d38bb, "clientPKSPassword", true},      {0x5286c15d, "clientPKSPassword", true},
      {0xd7e49f58, "clientPKSPassword", true},      {0x5fcb0180, "clientPKSPassword", true},
      {0xe6a864e0, "clientPKSPassword", true},      {0x23bcfc74, "pass", true},
      {0x23bcfc74, "user", false},                  {0x1c4d38bb, "serverCertificate", false},
      {0x1c4d38bb, "clientPinnedCertificate", false}, {0xdc1586f2, "configuration", false},
  };
  // Each field is checked separately, and the message carries the serId and field name.
  for (const auto& e : expected) {
    EXPECT_EQ(schema_test::IsSensitive(e.serId, e.field), e.sensitive) << std::hex << e.serId << " " << e.field;
  }
  // The MQTT password is held as a blob policy value; the neighbouring user field is not
  // sensitive.
  EXPECT_EQ(FieldOf(0x23bcfc74, "pass").code, 0xeb1704a4u) << "PolicyValue<qor::blob_t>";
}

// A structure with no fields still has size 1, as an empty C++ class does. Its first row is
// already the terminator.
TEST(ConnectorTelemetryRecords, HoldTheFieldlessKillChainSettingsByValue) {
  const qor::StructDescriptor& killchain = DescriptorOf(0xea45186a);
  EXPECT_TRUE(killchain.fields[0].is_terminator());
  EXPECT_EQ(killchain.size, 1u);
  const qor::FieldDescriptor& held = FieldOf(0x13d87c0b, "killchainSettings");
  // For a nested structure the row's code is the serId of the nested descriptor, and its nested
  // record reports that descriptor's size of 1.
  EXPECT_EQ(held.code, 0xea45186au);
  EXPECT_EQ(held.flags, qor::field_flags::nested_structure);
  EXPECT_EQ(held.nested()->size, 1u);
  // The empty structure keeps its place in the Edr field order between enabled and
  // cloudSandboxSettings.
  EXPECT_EQ(FieldNames(0x13d87c0b), (std::vector<std::string_view>{"enabled", "killchainSettings",
                                                                   "cloudSandboxSettings", "enabledExtendedIocScan"}));
}

}  // namespace
