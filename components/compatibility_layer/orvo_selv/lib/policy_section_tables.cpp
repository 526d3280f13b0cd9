/*
 * Holds the constant lookup table that maps description sections to settings-type names.
 */
#include "policy_section_tables.h"

namespace dremo_settings_compatibility {

// The table is a function-local static, so it is built once on first use and shared afterwards.
// Keys are unique, but values may repeat: "Fw" and "Firewall" both name "FirewallType", so one
// type name can serve several sections.
const std::map<qor::string16_t, qor::string16_t>& SectionToSettingsType() {
  static const std::map<qor::string16_t, qor::string16_t> types = {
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
  };
  return types;
}

}  // namespace dremo_settings_compatibility
