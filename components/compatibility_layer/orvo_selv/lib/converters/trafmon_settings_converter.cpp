/*
 * Reads and writes the traffic monitor settings held in two product profiles. The traffic decoding
 * switch always comes from the "Product" profile; the ports and includes come from
 * "TrafficMonitor", and only when that profile exists. Both GetSettings and ApplySettings handle
 * the "Product" profile first, then check for the monitor profile, then work through its fields in
 * the same order. Lists are read by ReadPorts and ReadIncludes and written through
 * BuildProductList with WritePort and WriteInclude. Each list's policy flags travel separately
 * from its elements.
 */
#include "converters/trafmon_settings_converter.h"

#include <cstdint>
#include <limits>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/trafmon_settings_converter";
// These constants identify the call sites for the access helpers' error location and the
// exceptions thrown here.
constexpr int32_t read_product_line = 102;
constexpr int32_t read_monitor_line = 111;
constexpr int32_t write_product_line = 129;
constexpr int32_t write_monitor_line = 138;
constexpr int32_t port_range_line = 150;
constexpr int32_t lists_line = 152;

// These are the product profile names; both functions build 8-bit strings from them on every call.
constexpr char product_profile[] = "Product";
constexpr char monitor_profile[] = "TrafficMonitor";

using namespace TrafficMonitorSettings;

void ReadPorts(PolicyValue<qor::types::vector_t<PortSettings>>& out,
               const tq_qor::FieldRef<cTrafficMonitorSettings, cVector<cMonitoredPort>>& field) {
  // The elements are collected into a local vector that uses the output's allocator. It is swapped
  // in only after every element has loaded, so a throwing LoadText leaves the output's value
  // unchanged.
  qor::types::vector_t<PortSettings> ports(out.QXPOLV_Val.get_allocator(), field.value().count());
  for (const cMonitoredPort& port : field.value()) {
    PortSettings& element = ports.emplace_back();
    element.enabled = port.m_enabled != 0;
    element.port = port.m_port;
    detail::LoadText(port.m_description, element.description);
  }
  out.QXPOLV_Val.swap(ports);
  // The flags are read after the swap, from the field reference, separately from the elements.
  detail::ReadPolicyFlags(out, field);
}

void ReadIncludes(PolicyValue<qor::types::vector_t<IncludeSettings>>& out,
                  const tq_qor::FieldRef<cTrafficMonitorSettings, cVector<cTrafficInclude>>& field) {
  // Same pattern as ReadPorts: build locally, swap, then read the policy flags.
  qor::types::vector_t<IncludeSettings> includes(out.QXPOLV_Val.get_allocator(), field.value().count());
  for (const cTrafficInclude& include : field.value()) {
    IncludeSettings& element = includes.emplace_back();
    element.enabled = include.m_enabled != 0;
    detail::LoadText(include.m_imagePath, element.imagePath);
    detail::LoadText(include.m_description, element.description);
  }
  out.QXPOLV_Val.swap(includes);
  detail::ReadPolicyFlags(out, field);
}

// A port is 16 bits wide in the product: a larger number would be stored as another port.
void WritePort(const PortSettings& port, cMonitoredPort& out) {
  // For example, port 70000 would be truncated to 70000 − 65536 = 4464. It throws instead, and the
  // message carries the offending number.
  if (port.port > std::numeric_limits<uint16_t>::max())
    throw qor::CheckFailedException(source_file, port_range_line) << "port out of range: " << port.port;
  out.m_enabled = port.enabled ? 1 : 0;
  out.m_port = static_cast<uint16_t>(port.port);
  detail::StoreText(port.description, out.m_description);
}

void WriteInclude(const IncludeSettings& include, cTrafficInclude& out) {
  // The include has no range check; its enabled flag maps to 1 or 0, and its texts go through
  // StoreText.
  out.m_enabled = include.enabled ? 1 : 0;
  detail::StoreText(include.imagePath, out.m_imagePath);
  detail::StoreText(include.description, out.m_description);
}

}  // namespace

TrafficMonitorSettings::Settings TrafficMonitorSettingsConverter::GetSettings(TrafficMonitorSettingsConverter&,
                                                                              IProfileSettingsAccess& access) {
  TrafficMonitorSettings::Settings settings;
  const qor::string8_t productProfile(product_profile), monitorProfile(monitor_profile);
  auto& product =
      compatibility_layer::GetSettings<cProductSettings>(access, productProfile, {source_file, read_product_line});
  tq_qor::StructContext<cProductSettings> productStructure(product);
  // The decoding switch is read before the monitor profile is checked, so it is filled in whether
  // or not that profile exists.
  ReadPolicyValue(settings.trafficDecoding.limitTraffic, productStructure.Field(product.m_limitTraffic));

  // An absent monitor profile is not an error; the port settings keep their defaults.
  if (!access.IsProfileExist(monitorProfile)) return settings;
  auto& monitor = compatibility_layer::GetSettings<cTrafficMonitorSettings>(access, monitorProfile,
                                                                            {source_file, read_monitor_line});
  tq_qor::StructContext<cTrafficMonitorSettings> structure(monitor);
  PortsMonitoringSettings& ports = settings.portsMonitoring;
  ReadPolicyValue(ports.allPorts, structure.Field(monitor.m_allPorts));
  ReadPorts(ports.ports, structure.Field(monitor.m_ports));
  ReadPolicyValue(ports.includesSettings.useTrafmonIncludes, structure.Field(monitor.m_useTrafmonIncludes));
  ReadPolicyValue(ports.includesSettings.enabled, structure.Field(monitor.m_includesEnabled));
  ReadIncludes(ports.includesSettings.includes, structure.Field(monitor.m_includes));
  return settings;
}

void TrafficMonitorSettingsConverter::ApplySettings(TrafficMonitorSettingsConverter&,
                                                    const TrafficMonitorSettings::Settings& settings,
                                                    IProfileSettingsAccess& access) {
  const qor::string8_t productProfile(product_profile), monitorProfile(monitor_profile);
  // GetSettingsForWrite is used rather than GetSettings, so the changes are made on the profile's
  // writable settings.
  auto& product = compatibility_layer::GetSettingsForWrite<cProductSettings>(access, productProfile,
                                                                             {source_file, write_product_line});
  tq_qor::StructContext<cProductSettings> productStructure(product);
  WritePolicyValue(productStructure.Field(product.m_limitTraffic), settings.trafficDecoding.limitTraffic);

  // The "Product" write above has already happened by this point, so a missing monitor profile
  // still leaves the decoding switch written.
  if (!access.IsProfileExist(monitorProfile)) return;
  auto& monitor = compatibility_layer::GetSettingsForWrite<cTrafficMonitorSettings>(access, monitorProfile,
                                                                                    {source_file, write_monitor_line});
  tq_qor::StructContext<cTrafficMonitorSettings> structure(monitor);
  const PortsMonitoringSettings& ports = settings.portsMonitoring;
  WritePolicyValue(structure.Field(monitor.m_allPorts), ports.allPorts);
  // The element values come from the policy value's value member only; its flags are applied on
  // the next line.
  BuildProductList(monitor.m_ports, ports.ports.QXPOLV_Val, WritePort, {source_file, lists_line});
  // Set after the list is rebuilt, using the policy value's mandatory and lock members.
  structure.Field(monitor.m_ports).SetPolicyFlags(ports.ports.QXPOLV_Mnd, ports.ports.QXPOLV_ValLck);
  WritePolicyValue(structure.Field(monitor.m_useTrafmonIncludes), ports.includesSettings.useTrafmonIncludes);
  WritePolicyValue(structure.Field(monitor.m_includesEnabled), ports.includesSettings.enabled);
  const auto& includes = ports.includesSettings.includes;
  // Includes are written in the same way as ports: elements first through WriteInclude, then the
  // policy flags.
  BuildProductList(monitor.m_includes, includes.QXPOLV_Val, WriteInclude, {source_file, lists_line});
  structure.Field(monitor.m_includes).SetPolicyFlags(includes.QXPOLV_Mnd, includes.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
