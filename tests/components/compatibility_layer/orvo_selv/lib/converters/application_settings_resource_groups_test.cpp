// The groups of the general application settings that limit the product's use of the
// machine and of remote access: quarantine storage, incidents, remoting, CPU limit,
// battery-safe mode and concession of resources, each field with a value and flags of its
// own.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "converter_test_support.h"
#include "converters/application_settings_converter.h"
#include "distinct_field_table.h"

namespace {

namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using Converter = dremo_settings_compatibility::orvo::ApplicationSettingsConverter;
namespace dft = distinct_field_table;

// The incident list of the table: the entries differ in both fields, so that neither a
// swapped entry nor a switch taken from its neighbour passes.
struct IncidentRow {
  bool on;
  const char16_t* eventType;
};
constexpr IncidentRow incident_rows[] = {{true, u"virus found"}, {false, u"update failed"}};
constexpr size_t incident_count = std::size(incident_rows);

// The flags that differ from `flags` in both bits.
FlagPair Opposite(FlagPair flags) { return {!flags.mandatory, !flags.locked}; }

class ApplicationSettingsResourceGroups : public ConverterTest {
 protected:
  app::Settings Get() { return Converter::GetSettings(converter_, store_); }
  void Apply(const app::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // Values differ from the schema's defaults and from the product's freshly built members,
  // so that a dropped read or write shows by its value as well as by its flags.
  DistinctFieldTable<app::Settings> Fields() {
    DistinctFieldTable<app::Settings> table;
    cProductSettings& product = product_;
    cTrustedZoneTaskSettings& trustedZone = trustedZone_;
    table.Add(
        "performance.concedeResources", [](auto& s) -> auto& { return s.performance.concedeResources; },
        [&] { return FieldOf(trustedZone, trustedZone.m_concedeResources); }, true, uint8_t{1});
    // The pair's flags are kept on its first word; the second is checked by the tests.
    table.Add(
        "performance.enableBatterySafeMode", [](auto& s) -> auto& { return s.performance.enableBatterySafeMode; },
        [&] { return FieldOf(product, product.m_batterySafeModeOn); }, true, 1u);
    table.Add(
        "performance.useCpuLimitForScanningThreads",
        [](auto& s) -> auto& { return s.performance.useCpuLimitForScanningThreads; },
        [&] { return FieldOf(product, product.m_scanThreadsCpuLimitOn); }, false, 0u);
    table.Add(
        "performance.cpuUpperLimit", [](auto& s) -> auto& { return s.performance.cpuUpperLimit; },
        [&] { return FieldOf(product, product.m_cpuUpperLimit); }, 37u, 37u);

    // Sizes beyond 32 bits, so that a limit cut to a word shows.
    cQuarantineSettings& quarantine = product.m_quarantine;
    table.Add(
        "quarantineStorage.quarantineUseLimit", [](auto& s) -> auto& { return s.quarantineStorage.quarantineUseLimit; },
        [&] { return FieldOf(quarantine, quarantine.m_useSizeLimit); }, true, 1u);
    table.Add(
        "quarantineStorage.quarantineLimitMB", [](auto& s) -> auto& { return s.quarantineStorage.quarantineLimitMB; },
        [&] { return FieldOf(quarantine, quarantine.m_sizeLimit); }, uint64_t{0x100000007}, uint64_t{0x100000007});
    table.Add(
        "quarantineStorage.quarantineUseThresholdAvailable",
        [](auto& s) -> auto& { return s.quarantineStorage.quarantineUseThresholdAvailable; },
        [&] { return FieldOf(quarantine, quarantine.m_useFreeSpaceThreshold); }, false, 0u);
    table.Add(
        "quarantineStorage.quarantineThresholdAvailableSpaceMB",
        [](auto& s) -> auto& { return s.quarantineStorage.quarantineThresholdAvailableSpaceMB; },
        [&] { return FieldOf(quarantine, quarantine.m_freeSpaceThreshold); }, uint64_t{0x200000009},
        uint64_t{0x200000009});

    cIncidentsSettings& incidents = product.m_incidents;
    table.AddWith(
        "incidents.incidentOptions", [](auto& s) -> auto& { return s.incidents.incidentOptions; },
        [&] { return FieldOf(incidents, incidents.m_options); },
        [](qor::types::vector_t<app::Incident>& options) {
          for (const IncidentRow& row : incident_rows) options.push_back(app::Incident{row.on, row.eventType});
        },
        [](const cVector<cIncidentOption>& options) {
          ASSERT_EQ(options.count(), incident_count);
          for (size_t i = 0; i < incident_count; ++i) {
            EXPECT_EQ(options[i].m_enabled, incident_rows[i].on ? 1u : 0u) << i;
            EXPECT_EQ(dft::Plain(options[i].m_eventType), incident_rows[i].eventType) << i;
          }
        },
        [](cVector<cIncidentOption>& options) {
          ASSERT_EQ(options.resize(incident_count), 0);
          for (size_t i = 0; i < incident_count; ++i) {
            options[i].m_enabled = incident_rows[i].on ? 1 : 0;
            dft::Assign(options[i].m_eventType, incident_rows[i].eventType);
          }
        },
        [](const qor::types::vector_t<app::Incident>& options) {
          ASSERT_EQ(options.size(), incident_count);
          for (size_t i = 0; i < incident_count; ++i) {
            EXPECT_EQ(options[i].isIncidentable, incident_rows[i].on) << i;
            EXPECT_EQ(dft::Plain(options[i].eventType), incident_rows[i].eventType) << i;
          }
        });

    // The three remoting words are written with the flags of the TLS-PSK port.
    const char* const remoting = "remoting.serverTlsPskPort";
    table.Add(
        remoting, [](auto& s) -> auto& { return s.remoting.serverTlsPskPort; },
        [&] { return FieldOf(product, product.m_tlsPskPort); }, 14001u, 14001u);
    table
        .Add(
            "remoting.serverSspiPort", [](auto& s) -> auto& { return s.remoting.serverSspiPort; },
            [&] { return FieldOf(product, product.m_sspiPort); }, 14002u, 14002u)
        .SharingFlagsOf(remoting);
    table
        .Add(
            "remoting.serverTlsPskEnabled", [](auto& s) -> auto& { return s.remoting.serverTlsPskEnabled; },
            [&] { return FieldOf(product, product.m_tlsPskOn); }, false, 0u)
        .SharingFlagsOf(remoting);
    return table;
  }

  Converter converter_{host_.services()};
  cProductSettings& product_ = AddSettings<cProductSettings>("Product");
  cTrustedZoneTaskSettings& trustedZone_ = AddSettings<cTrustedZoneTaskSettings>("TrustedZoneTask");
};

TEST_F(ApplicationSettingsResourceGroups, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // The members the table turns off start on, and the incident list is longer than the one
  // applied, so that a dropped write or a surplus entry left behind shows.
  product_.m_scanThreadsCpuLimitOn = 1;
  product_.m_quarantine.m_useFreeSpaceThreshold = 1;
  product_.m_tlsPskOn = 1;
  ASSERT_EQ(product_.m_incidents.m_options.resize(incident_count + 1), 0);
  product_.m_batterySafeModeValue = 77;
  const uint8_t criticalAreaScan = trustedZone_.m_launchCriticalAreaScan;
  const uint32_t threatTypes = trustedZone_.m_threatTypes;
  const auto table = Fields();
  app::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();

  // The battery-safe pair is flagged as a whole, its second word kept.
  EXPECT_EQ(product_.m_batterySafeModeValue, 77u);
  const FlagPair battery = table.FlagsOf("performance.enableBatterySafeMode");
  ExpectMemberFlags(product_, product_.m_batterySafeModeValue, battery);
  // The switch is one byte of the trusted zone's settings: the members on either side keep
  // their values and take no bits.
  EXPECT_EQ(trustedZone_.m_launchCriticalAreaScan, criticalAreaScan);
  ExpectMemberFlags(trustedZone_, trustedZone_.m_launchCriticalAreaScan, {false, false});
  EXPECT_EQ(trustedZone_.m_threatTypes, threatTypes);
  ExpectMemberFlags(trustedZone_, trustedZone_.m_threatTypes, {false, false});
}

TEST_F(ApplicationSettingsResourceGroups, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  table.FillProduct();
  // The groups the product flags as a whole are read by the bits of their first word: the
  // other words carry other bits here, so that bits read from them show.
  const FlagPair remoting = table.FlagsOf("remoting.serverTlsPskPort");
  SetFieldBits(product_, &product_.m_tlsPskPort, Opposite(remoting));
  SetFieldBits(product_, &product_.m_tlsPskOn, Opposite(remoting));
  SetFieldBits(product_, &product_.m_batterySafeModeValue,
          Opposite(table.FlagsOf("performance.enableBatterySafeMode")));
  table.ExpectRead(Get());
}

}  // namespace
