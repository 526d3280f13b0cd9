/*
 * Checks the policy section table against fixed section names, each expected to map to a
 * settings-type name or to none, and checks the fixed list of settings ids that carry a level.
 */
#include "policy_section_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using dremo_settings_compatibility::SectionToSettingsType;
using dremo_settings_compatibility::SettingsIdsWithLevel;

// Looks the section up in the table and copies the found type into a std::u16string so gtest can
// compare it; a missing section yields the marker "(none)".
std::u16string TypeOf(const char16_t* section) {
  const auto found = SectionToSettingsType().find(qor::string16_t(section));
  if (found == SectionToSettingsType().end()) return u"(none)";
  return std::u16string(found->second.data(), found->second.size());
}

TEST(PolicySectionTables, SectionsNameTheirSettingsTypes) {
  const struct {
    const char16_t* section;
    std::u16string type;
  } rows[] = {
      {u"AMSI", u"AmsiType"},
      {u"BehaviorDetection", u"BehaviorDetectionType"},
      {u"EntAppControl", u"EntAppControlType"},
      {u"File_Monitoring", u"FileMonitoringType"},
      {u"Firewall", u"FirewallType"},
      {u"Fw", u"FirewallType"},
      {u"SiemTelemetry", u"TelemetryType"},
      {u"SystemIntegrityMonitorOnDemandTask", u"SystemIntegrityMonitorOnDemandType"},
      {u"WindowsFirewallMonitoring", u"WindowsFirewallMonitoringType"},
      {u"EdrSorvikOnPrem", u"EdrSorvikOnPremType"},
      {u"AmbrikConnector", u"AmbrikConnectorType"},
      {u"EdrTarvel", u"EdrTarvelType"},
      {u"Inventory_Scan", u"InventoryScanType"},
      {u"PlcInvestigateTask", u"PlcInvestigateType"},
      {u"PlcCheckTask", u"PlcCheckType"},
      {u"Scan_Objects", u"(none)"},
      {u"amsi", u"(none)"},
      {u"", u"(none)"},
  };
  for (const auto& row : rows) EXPECT_EQ(TypeOf(row.section), row.type);
  // Fifteen rows above map to a type, so this count shows the table holds no other entries; "amsi"
  // finding nothing while "AMSI" is found shows the lookup is case-sensitive.
  EXPECT_EQ(SectionToSettingsType().size(), 15u);
}

TEST(PolicySectionTables, ThreeSettingsCarryALevel) {
  EXPECT_THAT(SettingsIdsWithLevel, testing::ElementsAre(0x05260a14, 0x09cd4838, 0xa33d34e0));
}

}  // namespace
