/*
 * Converts device-control settings both ways between the product's cDeviceControlSettings record
 * and the compatibility-layer DeviceControl::Settings. GetSettings converts each product member
 * through the enum tables and the helper functions. Any element whose enum value fails to convert
 * is traced and dropped. Each result is paired with the policy flags of a product field. One
 * product rule list and one trusted-device list are split by kind and type into the bus, device,
 * HID and MTD lists. ApplySettings merges those lists back in a fixed order, writes each product
 * member and then sets its flags. Both methods first take a tracer from the converter's locator
 * and throw CheckFailedException, tagged with converter_file and a per-function constant, when the
 * tracer is missing or a check fails.
 */
#include "converters/device_control_settings_converter.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/trusted_devices_converter.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using namespace DeviceControl;
using Tracer = qor::objptr_t<qor::ITracer>;

// Paired with the constants below, this forms the location that CheckTracer, CheckFailedException,
// Append, AssignRecord and BuildProductList report.
constexpr const char* converter_file =
    "components/compatibility_layer/orvo_selv/lib/converters/device_control_settings_converter";
// Each conversion function passes its own constant, so a failure report shows which step failed;
// the two directions of one conversion use different constants.
constexpr int32_t bus_rules_to_compatibility_line = 76;
constexpr int32_t bus_rules_to_product_line = 110;
constexpr int32_t device_rule_to_compatibility_line = 143;
constexpr int32_t device_rules_line = 197;
constexpr int32_t hid_rules_line = 224;
constexpr int32_t mtd_rules_line = 247;
constexpr int32_t device_rule_to_product_line = 270;
constexpr int32_t device_rules_to_product_line = 330;
constexpr int32_t trusted_devices_to_compatibility_line = 371;
constexpr int32_t trusted_hids_line = 397;
constexpr int32_t trusted_mtd_line = 422;
constexpr int32_t trusted_devices_to_product_line = 451;
constexpr int32_t schedule_data_line = 526;
constexpr int32_t wireless_to_compatibility_line = 552;
constexpr int32_t wireless_to_product_line = 595;
constexpr int32_t bridging_to_compatibility_line = 632;
constexpr int32_t bridging_to_product_line = 656;
constexpr int32_t read_tracer_line = 689;
constexpr int32_t read_settings_line = 692;
constexpr int32_t apply_tracer_line = 815;
constexpr int32_t apply_settings_line = 818;

// The progress of the wireless conversions.
constexpr int32_t progress_trace_level = 700;

// Builds the full compatibility enum type names that each EnumTable carries beside the product
// type name.
#define DC_ENUM(name) "enum dremo_settings_compatibility::orvo::DeviceControl::" name
// The bus, encryption, authentication and connection tables are built from values_below, while the
// action table spells out its pairs.
constexpr EnumTable bus_type_table{values_below<6>, "unsigned int", DC_ENUM("BusType")};
// Rows {2, 5}, {4, 2} and {5, 4} pair different numbers, so those actions change value between the
// two sides; 0, 1 and 3 pair with themselves.
constexpr EnumRow action_rows[] = {{0, 0}, {1, 1}, {2, 5}, {3, 3}, {4, 2}, {5, 4}};
constexpr EnumTable action_table{action_rows, "enum tDcAction", DC_ENUM("Verdict")};
constexpr EnumTable encryption_table{values_below<6>, "enum tDcWirelessEncryptionType",
                                     DC_ENUM("WirelessEncryptionType")};
constexpr EnumTable authentication_table{values_below<13>, "enum tDcWirelessAuthenticationMode",
                                         DC_ENUM("WirelessAuthenticationMode")};
constexpr EnumTable connection_table{values_below<3>, "enum tDcNetworkConnectionType",
                                     DC_ENUM("NetworkConnectionType")};
#undef DC_ENUM

// Builds the trace prefixes; the overloads for both directions of one conversion share a prefix.
#define DC_FUNCTION(name) "dremo_settings_compatibility::orvo::`anonymous-namespace'::" name
constexpr char bus_rules_prefix[] = DC_FUNCTION("TryConvertBusRules");
constexpr char device_rule_prefix[] = DC_FUNCTION("TryConvertDeviceAccessRule");
constexpr char device_rules_prefix[] = DC_FUNCTION("TryConvertDeviceRules");
constexpr char hid_rules_prefix[] = DC_FUNCTION("TryConvertHidAccessRule");
constexpr char mtd_rules_prefix[] = DC_FUNCTION("TryConvertMtdAccessRule");
constexpr char device_access_rules_prefix[] = DC_FUNCTION("TryConvertDeviceAccessRules");
constexpr char trusted_devices_prefix[] = DC_FUNCTION("TryConvertTrustedDevices");
constexpr char trusted_hids_prefix[] = DC_FUNCTION("TryConvertTrustedHids");
constexpr char trusted_mtd_prefix[] = DC_FUNCTION("TryConvertTrustedMtd");
constexpr char wireless_prefix[] = DC_FUNCTION("TryConvertWirelessSettings");
constexpr char bridging_prefix[] = DC_FUNCTION("TryConvertAntiBridgingRules");
#undef DC_FUNCTION

// The read side (through ConvertSelected) and the write side (TryConvertDeviceAccessRules) trace
// the same text for a skipped rule.
constexpr char skipped_device_rule[] = "Skip device access rule as its conversion failed";
constexpr char skipped_hid_rule[] = "Skip HID access rule as its conversion failed";
constexpr char skipped_mtd_rule[] = "Skip MTD access rule as its conversion failed";

// m_kind of an access rule or a trusted device.
constexpr uint32_t bus_rule_kind = 0;
// On read, a rule whose m_kind is neither bus_rule_kind nor device_kind matches no selector and is
// dropped. A trusted device with any other kind counts as an "other" device.
constexpr uint32_t device_kind = 1;

// The flags of m_mask of an operations record.
constexpr uint32_t connect_flag = 0x01;
constexpr uint32_t read_flag = 0x02;
constexpr uint32_t write_flag = 0x04;
constexpr uint32_t disconnect_flag = 0x08;
// Bits of m_mask above delete_flag have no AllowedOperations member, so they are lost on read and
// written as zero.
constexpr uint32_t delete_flag = 0x10;

// m_operationMode of the file monitoring.
constexpr uint32_t write_operations = 0;
// Any other m_operationMode value reads as neither write nor remove.
constexpr uint32_t remove_operations = 1;
// ToProduct writes write_operations when neither operation is set, so a read of false/false
// followed by an apply gives back write = true.
constexpr uint32_t write_and_remove_operations = 2;

// The compatibility-side list type; cVector is the product-side list, filled through Append or
// BuildProductList.
template <typename T>
using Vector = qor::types::vector_t<T>;

void CheckTracer(const Tracer& tracer, int32_t line) {
  // Every conversion calls this first, so a null tracer throws before any element is read or
  // written.
  if (!tracer) throw qor::CheckFailedException(converter_file, line);
}

using detail::ConvertSelected;
using detail::Text;
using detail::TryConvertValue;
using dremo_settings_compatibility::detail::StoreText;

// Copies of converted records that fail otherwise than for lack of memory fail at the line
// of the list function that makes them.
template <typename T>
void Append(cVector<T>& list, const T& element, int32_t line) {
  // Every product-side list in this file is grown through this call; compatibility-side lists use
  // emplace_back directly.
  AppendProductElement(list, element, {converter_file, line});
}

template <typename T>
void AssignRecord(T& target, const T& source, int32_t line) {
  // CheckListResult receives the result of AssignMembers and reports a failure at converter_file
  // and `line`.
  dremo_settings_compatibility::detail::CheckListResult(target.AssignMembers(source), {converter_file, line});
}

// --- Access rules ---

Vector<BusAccessRule> TryConvertBusRules(const cVector<cDcAccessRule>& rules, Tracer tracer) {
  CheckTracer(tracer, bus_rules_to_compatibility_line);
  Vector<BusAccessRule> converted;
  for (const cDcAccessRule& rule : rules) {
    // Rules of the device kind are left to the device, HID and MTD selectors, which read the same
    // list.
    if (rule.m_kind != bus_rule_kind) continue;
    const auto bus = TryConvertValue(tracer, bus_type_table, ConversionDirection::ProductToCompatibility, rule.m_type,
                                     bus_rules_prefix, "Unknown bus type: ");
    // TryConvertValue has already traced the unknown value with the prefix and message, so the
    // rule is only skipped here.
    if (!bus) continue;
    const auto verdict = TryConvertValue(tracer, action_table, ConversionDirection::ProductToCompatibility,
                                         rule.m_action, bus_rules_prefix, "Unknown action type: ");
    if (!verdict) continue;
    // m_audit and m_allowITunes of a bus rule are not read.
    BusAccessRule& element = converted.emplace_back();
    element.busType = *bus;
    element.verdict = *verdict;
  }
  return converted;
}

cVector<cDcAccessRule> TryConvertBusRules(const Vector<BusAccessRule>& rules, Tracer tracer) {
  CheckTracer(tracer, bus_rules_to_product_line);
  cVector<cDcAccessRule> converted;
  for (const BusAccessRule& rule : rules) {
    const auto bus = TryConvertValue(tracer, bus_type_table, ConversionDirection::CompatibilityToProduct, rule.busType,
                                     bus_rules_prefix, "Unknown bus type: ");
    if (!bus) continue;
    const auto action = TryConvertValue(tracer, action_table, ConversionDirection::CompatibilityToProduct,
                                        rule.verdict, bus_rules_prefix, "Unknown action type: ");
    if (!action) continue;
    cDcAccessRule element;
    element.m_kind = bus_rule_kind;
    element.m_type = *bus;
    element.m_action = *action;
    // Every bus rule is written with audit and iTunes access set to 1, so a product bus rule with
    // m_audit 0 comes back with 1 after a read and an apply.
    element.m_audit = 1;
    element.m_allowITunes = 1;
    Append(converted, element, bus_rules_to_product_line);
  }
  return converted;
}

AllowedOperations ToCompatibility(const cDcOperations& operations) {
  AllowedOperations converted;
  // m_enabled and m_adbAccess count as true for any non-zero value.
  converted.enabled = operations.m_enabled != 0;
  converted.scheduleId = operations.m_scheduleId;
  converted.allowConnect = (operations.m_mask & connect_flag) != 0;
  converted.allowRead = (operations.m_mask & read_flag) != 0;
  converted.allowWrite = (operations.m_mask & write_flag) != 0;
  converted.allowDisconnect = (operations.m_mask & disconnect_flag) != 0;
  converted.allowDelete = (operations.m_mask & delete_flag) != 0;
  converted.allowAdbAccess = operations.m_adbAccess != 0;
  return converted;
}

void ToProductOperations(const AllowedOperations& operations, cDcOperations& target) {
  target.m_enabled = operations.enabled ? 1 : 0;
  target.m_scheduleId = operations.scheduleId;
  // Rebuilds the mask from the five flags. For example, allowRead and allowWrite alone give 0x02 |
  // 0x04 = 0x06.
  target.m_mask = (operations.allowConnect ? connect_flag : 0) | (operations.allowRead ? read_flag : 0) |
                  (operations.allowWrite ? write_flag : 0) | (operations.allowDisconnect ? disconnect_flag : 0) |
                  (operations.allowDelete ? delete_flag : 0);
  target.m_adbAccess = operations.allowAdbAccess ? 1 : 0;
}

std::optional<DeviceAccessRule> TryConvertDeviceAccessRule(const cDcAccessRule& rule, Tracer tracer) {
  CheckTracer(tracer, device_rule_to_compatibility_line);
  const auto device = TryConvertValue(tracer, device_type_table, ConversionDirection::ProductToCompatibility,
                                      rule.m_type, device_rule_prefix, "Unknown device type: ");
  // The rule is dropped without reading its attributes when either enum fails; the caller traces
  // the skip.
  if (!device) return std::nullopt;
  const auto verdict = TryConvertValue(tracer, action_table, ConversionDirection::ProductToCompatibility,
                                       rule.m_action, device_rule_prefix, "Unknown action type: ");
  if (!verdict) return std::nullopt;
  DeviceAccessRule converted;
  converted.deviceType = *device;
  converted.verdict = *verdict;
  // Attributes and their operations keep the product's order. TryConvert on principals returns a
  // value, so an attribute is never dropped here.
  for (const cDcRuleAttribute& attribute : rule.m_attributes) {
    Attribute& element = converted.attributes.emplace_back();
    element.principals = TryConvert(tracer, attribute.m_principals);
    for (const cDcOperations& operations : attribute.m_operations)
      element.allowedOperations.push_back(ToCompatibility(operations));
    element.rulePriority = attribute.m_priority;
  }
  converted.audit = rule.m_audit != 0;
  converted.allowITunesAccess = rule.m_allowITunes != 0;
  return converted;
}

// `target` is a newly constructed record.
bool TryConvertDeviceAccessRule(DeviceAccessRule rule, cDcAccessRule& target, Tracer tracer) {
  CheckTracer(tracer, device_rule_to_product_line);
  const auto device = TryConvertValue(tracer, device_type_table, ConversionDirection::CompatibilityToProduct,
                                      rule.deviceType, device_rule_prefix, "Unknown device type: ");
  if (!device) return false;
  const auto action = TryConvertValue(tracer, action_table, ConversionDirection::CompatibilityToProduct, rule.verdict,
                                      device_rule_prefix, "Unknown action type: ");
  if (!action) return false;
  // Members are written only after both enums convert. On a false return the caller discards
  // `target`, so no half-filled rule is appended.
  target.m_type = *device;
  target.m_action = *action;
  target.m_kind = device_kind;
  target.m_audit = rule.audit ? 1 : 0;
  target.m_allowITunes = rule.allowITunesAccess ? 1 : 0;
  // One location serves both nested list builds, so a failed copy of an attribute or of an
  // operation reports the same place.
  const qor::source_location_t check{converter_file, device_rule_to_product_line};
  BuildProductList(
      target.m_attributes, rule.attributes,
      [&](const Attribute& attribute, cDcRuleAttribute& element) {
        BuildProductList(element.m_operations, attribute.allowedOperations, ToProductOperations, check);
        element.m_principals = TryConvert(tracer, attribute.principals);
        element.m_priority = attribute.rulePriority;
      },
      check);
  return true;
}

bool IsOtherDeviceRule(const cDcAccessRule& rule) {
  // A rule of the device kind falls into exactly one of the three selectors below: MTD type, HID
  // type or neither.
  return rule.m_kind == device_kind && rule.m_type != mtd_device_type && !IsHidDeviceType(rule.m_type);
}
bool IsHidRule(const cDcAccessRule& rule) { return rule.m_kind == device_kind && IsHidDeviceType(rule.m_type); }
bool IsMtdRule(const cDcAccessRule& rule) { return rule.m_kind == device_kind && rule.m_type == mtd_device_type; }

// The device rules that `select` picks, in the product's order.
template <typename Select>
Vector<DeviceAccessRule> SelectDeviceRules(const cVector<cDcAccessRule>& rules, const Tracer& tracer, Select select,
                                           const char* prefix, const char* skipped) {
  // ConvertSelected applies `select` and converts each picked rule; a rule whose conversion
  // returns nullopt is traced with `prefix` and `skipped`.
  return ConvertSelected(
      rules, tracer, select, [&](const cDcAccessRule& rule) { return TryConvertDeviceAccessRule(rule, tracer); },
      prefix, skipped);
}

// The three readers below scan the same product list and pick disjoint subsets, so each device
// rule appears in one compatibility list only.
Vector<DeviceAccessRule> TryConvertDeviceRules(const cVector<cDcAccessRule>& rules, Tracer tracer) {
  CheckTracer(tracer, device_rules_line);
  return SelectDeviceRules(rules, tracer, IsOtherDeviceRule, device_rules_prefix, skipped_device_rule);
}

Vector<DeviceAccessRule> TryConvertHidAccessRule(const cVector<cDcAccessRule>& rules, Tracer tracer) {
  CheckTracer(tracer, hid_rules_line);
  return SelectDeviceRules(rules, tracer, IsHidRule, hid_rules_prefix, skipped_hid_rule);
}

Vector<DeviceAccessRule> TryConvertMtdAccessRule(const cVector<cDcAccessRule>& rules, Tracer tracer) {
  CheckTracer(tracer, mtd_rules_line);
  return SelectDeviceRules(rules, tracer, IsMtdRule, mtd_rules_prefix, skipped_mtd_rule);
}

// Elements of the HID and MTD lists of another device type are left out without a trace.
void TryConvertDeviceAccessRules(const Vector<DeviceAccessRule>& deviceRules, const Vector<DeviceAccessRule>& hidRules,
                                 const Vector<DeviceAccessRule>& mtdRules, cVector<cDcAccessRule>& target,
                                 Tracer tracer) {
  // `target` already holds the converted bus rules, so the device rules are appended after them.
  CheckTracer(tracer, device_rules_to_product_line);
  const auto append = [&](const Vector<DeviceAccessRule>& rules, bool (*select)(uint32_t), const char* skipped) {
    for (const DeviceAccessRule& rule : rules) {
      if (!select(rule.deviceType)) continue;
      cDcAccessRule element;
      if (TryConvertDeviceAccessRule(rule, element, tracer))
        Append(target, element, device_rules_to_product_line);
      else
        qor::trace_parts(tracer.get(), qor::failure_trace_level, device_access_rules_prefix, skipped);
    }
  };
  // The general list accepts any device type. An HID-type rule given there is written, and on the
  // next read it lands in the HID list.
  append(deviceRules, [](uint32_t) { return true; }, skipped_device_rule);
  // An HID or MTD list element of another type is skipped here without a trace, unlike in the
  // trusted-device merge.
  append(hidRules, [](uint32_t type) { return IsHidDeviceType(type); }, skipped_hid_rule);
  append(mtdRules, [](uint32_t type) { return type == mtd_device_type; }, skipped_mtd_rule);
}

// --- Trusted devices ---

bool IsHidDevice(const cDcTrustedDevice& device) {
  return device.m_kind == device_kind && IsHidDeviceType(device.m_type);
}
bool IsMtdDevice(const cDcTrustedDevice& device) {
  return device.m_kind == device_kind && device.m_type == mtd_device_type;
}
// Not limited to device_kind: a trusted device of any other kind lands in the general list.
bool IsOtherDevice(const cDcTrustedDevice& device) { return !IsHidDevice(device) && !IsMtdDevice(device); }

template <typename Select>
Vector<TrustedDevice> SelectTrustedDevices(const cVector<cDcTrustedDevice>& devices, const Tracer& tracer,
                                           Select select, const char* prefix, const char* skipped) {
  return ConvertSelected(
      devices, tracer, select, [&](const cDcTrustedDevice& device) { return TryConvert(tracer, device); }, prefix,
      skipped);
}

Vector<TrustedDevice> TryConvertTrustedDevices(const cVector<cDcTrustedDevice>& devices, Tracer tracer) {
  CheckTracer(tracer, trusted_devices_to_compatibility_line);
  // The three readers below split the one product list of trusted devices into disjoint parts,
  // each traced with its own skip message.
  return SelectTrustedDevices(devices, tracer, IsOtherDevice, trusted_devices_prefix,
                              "Skip rule as conversion is failed.");
}

Vector<TrustedDevice> TryConvertTrustedHids(const cVector<cDcTrustedDevice>& devices, Tracer tracer) {
  CheckTracer(tracer, trusted_hids_line);
  return SelectTrustedDevices(devices, tracer, IsHidDevice, trusted_hids_prefix,
                              "Skip HID trusted rule as its conversion failed.");
}

Vector<TrustedDevice> TryConvertTrustedMtd(const cVector<cDcTrustedDevice>& devices, Tracer tracer) {
  CheckTracer(tracer, trusted_mtd_line);
  return SelectTrustedDevices(devices, tracer, IsMtdDevice, trusted_mtd_prefix,
                              "Skip MTD trusted rule as its conversion failed.");
}

// What a list of the merge appends: devices of the types it selects, the others traced and
// left out.
struct TrustedDeviceList {
  // Refers to a list of the caller's settings; the lists array lives only during the merge.
  const Vector<TrustedDevice>& devices;
  bool (*select)(uint32_t);
  const char* skipped;
  // The general list sets this to nullptr; its selector accepts every type, so the text is never
  // traced.
  const char* unexpected;
};

cVector<cDcTrustedDevice> TryConvertTrustedDevices(const Vector<TrustedDevice>& devices,
                                                   const Vector<TrustedDevice>& hids,
                                                   const Vector<TrustedDevice>& mtd, Tracer tracer) {
  CheckTracer(tracer, trusted_devices_to_product_line);
  // The order of the lists fixes the product order: general devices, then HIDs, then MTD devices.
  const TrustedDeviceList lists[] = {
      {devices, [](uint32_t) { return true; }, "Skip rule as convertion is failed.", nullptr},
      {hids, [](uint32_t type) { return IsHidDeviceType(type); }, "Skip rule for HID as its conversion failed.",
       "Skip rule for HID due to unexpected device type: "},
      {mtd, [](uint32_t type) { return type == mtd_device_type; }, "Skip rule for MTD as its conversion failed.",
       "Skip rule for MTD due to unexpected device type: "},
  };
  cVector<cDcTrustedDevice> converted;
  for (const TrustedDeviceList& list : lists) {
    for (const TrustedDevice& device : list.devices) {
      // A device of the wrong type is traced with its type value and is not converted.
      if (!list.select(device.deviceType)) {
        qor::trace_parts(tracer.get(), qor::failure_trace_level, trusted_devices_prefix, list.unexpected, device.deviceType);
        continue;
      }
      cDcTrustedDevice element;
      // The element is appended only when TryConvert reports success; otherwise the list's own
      // skip text is traced.
      if (TryConvert(tracer, device, element))
        Append(converted, element, trusted_devices_to_product_line);
      else
        qor::trace_parts(tracer.get(), qor::failure_trace_level, trusted_devices_prefix, list.skipped);
    }
  }
  return converted;
}

// --- Schedules ---

constexpr uint32_t time_map_bytes = sizeof(cDcTimeMap::m_map);

// The whole time map is copied byte by byte, whatever its contents.
Schedule ToCompatibility(const cDcSchedule& schedule) {
  Schedule converted;
  converted.enabled = schedule.m_timeMap.m_enabled != 0;
  converted.id = schedule.m_id;
  converted.name = Text(schedule.m_name);
  converted.data.append(std::begin(schedule.m_timeMap.m_map), std::end(schedule.m_timeMap.m_map));
  return converted;
}

// `target` is a newly constructed record; the hours that the data does not reach stay set.
void ToProductSchedule(const Schedule& schedule, cDcSchedule& target) {
  target.m_timeMap.m_enabled = schedule.enabled ? 1 : 0;
  target.m_id = schedule.id;
  StoreText(schedule.name, target.m_name);
  // For example, data one byte longer than m_map throws with schedule_data_line. The id and name
  // are already stored, but the record is new and its list is still being built.
  if (schedule.data.size() > time_map_bytes) throw qor::CheckFailedException(converter_file, schedule_data_line);
  std::copy(schedule.data.begin(), schedule.data.end(), target.m_timeMap.m_map);
}

// --- Wireless networks and anti-bridging ---

Vector<TrustedWirelessNetwork> TryConvertWirelessSettings(const cDcWifiSettings& wifi, Tracer tracer) {
  CheckTracer(tracer, wireless_to_compatibility_line);
  // The sizes before and after are traced at progress_trace_level, so the number of dropped
  // networks is their difference.
  qor::trace_parts(tracer.get(), progress_trace_level, wireless_prefix,
              "Conversion of DeviceControl wireless authentication mode (Task -> CompLayer): source.size = ",
              wifi.m_networks.count());
  Vector<TrustedWirelessNetwork> converted;
  for (const cDcWifiNetwork& network : wifi.m_networks) {
    const auto encryption = TryConvertValue(tracer, encryption_table, ConversionDirection::ProductToCompatibility,
                                            network.m_encryption, wireless_prefix, "Unknown encryption type: ");
    // A network is dropped when either enum fails, and the encryption is checked first; the SSID
    // and comment are not read in that case.
    if (!encryption) continue;
    const auto authentication =
        TryConvertValue(tracer, authentication_table, ConversionDirection::ProductToCompatibility,
                        network.m_authentication, wireless_prefix, "Unknown authentication mode: ");
    if (!authentication) continue;
    TrustedWirelessNetwork& element = converted.emplace_back();
    element.ssid = Text(network.m_ssid);
    element.encryptionType = *encryption;
    element.authenticationMode = *authentication;
    element.comment = Text(network.m_comment);
  }
  qor::trace_parts(tracer.get(), progress_trace_level, wireless_prefix, "Conversion finished: result.size = ",
              static_cast<uint32_t>(converted.size()));
  return converted;
}

// Returns a whole cDcWifiSettings, of which ApplySettings keeps only m_networks.
cDcWifiSettings TryConvertWirelessSettings(const Vector<TrustedWirelessNetwork>& networks, Tracer tracer) {
  CheckTracer(tracer, wireless_to_product_line);
  qor::trace_parts(tracer.get(), progress_trace_level, wireless_prefix,
              "Conversion of DeviceControl wireless authentication mode (CompLayer -> Task): "
              "actualTrustedNetworks.size = ",
              static_cast<uint32_t>(networks.size()));
  cDcWifiSettings converted;
  for (const TrustedWirelessNetwork& network : networks) {
    const auto encryption = TryConvertValue(tracer, encryption_table, ConversionDirection::CompatibilityToProduct,
                                            network.encryptionType, wireless_prefix, "Unknown encryption type: ");
    // Networks keep their order; each one that fails an enum is traced by TryConvertValue and left
    // out.
    if (!encryption) continue;
    const auto authentication =
        TryConvertValue(tracer, authentication_table, ConversionDirection::CompatibilityToProduct,
                        network.authenticationMode, wireless_prefix, "Unknown authentication mode: ");
    if (!authentication) continue;
    cDcWifiNetwork element;
    StoreText(network.ssid, element.m_ssid);
    element.m_encryption = *encryption;
    element.m_authentication = *authentication;
    StoreText(network.comment, element.m_comment);
    Append(converted.m_networks, element, wireless_to_product_line);
  }
  qor::trace_parts(tracer.get(), progress_trace_level, wireless_prefix, "Conversion finished: result.size = ",
              converted.m_networks.count());
  return converted;
}

Vector<AntiBridgingRule> TryConvertAntiBridgingRules(const cVector<cDcBridgingRule>& rules, Tracer tracer) {
  CheckTracer(tracer, bridging_to_compatibility_line);
  Vector<AntiBridgingRule> converted;
  for (const cDcBridgingRule& rule : rules) {
    // Only the connection type can fail. A rule with an unknown type is dropped, along with its
    // enabled state.
    const auto connection = TryConvertValue(tracer, connection_table, ConversionDirection::ProductToCompatibility,
                                            rule.m_connectionType, bridging_prefix, "Unknown connection type: ");
    if (!connection) continue;
    AntiBridgingRule& element = converted.emplace_back();
    element.enabled = rule.m_enabled != 0;
    element.connectionType = *connection;
  }
  return converted;
}

cVector<cDcBridgingRule> TryConvertAntiBridgingRules(const Vector<AntiBridgingRule>& rules, Tracer tracer) {
  CheckTracer(tracer, bridging_to_product_line);
  cVector<cDcBridgingRule> converted;
  for (const AntiBridgingRule& rule : rules) {
    const auto connection = TryConvertValue(tracer, connection_table, ConversionDirection::CompatibilityToProduct,
                                            rule.connectionType, bridging_prefix, "Unknown connection type: ");
    if (!connection) continue;
    cDcBridgingRule element;
    // Any non-zero m_enabled reads back as true, so only 0 and 1 survive a round trip as written.
    element.m_enabled = rule.enabled ? 1 : 0;
    element.m_connectionType = *connection;
    Append(converted, element, bridging_to_product_line);
  }
  return converted;
}

// --- The settings ---

// A value with the flags of another member.
template <typename T, typename V, typename S, typename M>
void ReadWithFlags(PolicyValue<T>& out, V&& value, const tq_qor::FieldRef<S, M>& flags) {
  // The value is forwarded, so the temporary lists passed by GetSettings can be moved in rather
  // than copied.
  out.QXPOLV_Val = std::forward<V>(value);
  // The mandatory and locked bits come from `flags`, which may belong to a different product field
  // than the value.
  dremo_settings_compatibility::detail::ReadPolicyFlags(out, flags);
}

// The settings of the device-control profile; the tracer as the locator gives it now.
Tracer CheckedTracer(DeviceControlSettingsConverter& converter, int32_t line) {
  // The tracer is looked up again on each call, from whatever the converter's locator holds at
  // that moment.
  Tracer tracer = qor::GetInterface<qor::ITracer>(converter.locator.get());
  CheckTracer(tracer, line);
  return tracer;
}

cDeviceControlSettings& ComponentSettings(cTmProfileInfo& profile, int32_t line) {
  // The settings are looked up by cDeviceControlSettings::ser_id, with the caller's location for
  // failure reports, and then cast to the product type.
  return static_cast<cDeviceControlSettings&>(
      compatibility_layer::detail::CheckedSettings(profile, cDeviceControlSettings::ser_id, {converter_file, line}));
}

void ReadFileMonitoring(FileOperationsMonitoringSettings& settings, tq_qor::StructContext<cDeviceControlSettings>& structure,
                        const Tracer& tracer) {
  const cDcFileMonitoring& monitoring = structure.structure().m_fileMonitoring;
  // Every field takes the bits of the record's first member.
  const auto flags = structure.Field(structure.structure().m_fileMonitoring.m_enable);
  // The booleans compare with 1, so a stored 2 reads as false.
  ReadWithFlags(settings.enable, monitoring.m_enable == 1, flags);
  ReadWithFlags(settings.useFileFormatFilter, monitoring.m_useFormatFilter == 1, flags);
  ReadWithFlags(settings.minimumFileSize, monitoring.m_minimumFileSize, flags);
  ReadWithFlags(settings.principals, TryConvert(tracer, monitoring.m_principals), flags);
  const uint32_t mode = monitoring.m_operationMode;
  // Mode write_and_remove_operations sets both remove and write; remove_operations sets only
  // remove.
  ReadWithFlags(settings.fileOperations.remove, mode == remove_operations || mode == write_and_remove_operations,
                flags);
  ReadWithFlags(settings.fileOperations.write, mode == write_operations || mode == write_and_remove_operations, flags);
  const cDcFileFormats& formats = monitoring.m_formats;
  FileFormatFilter& filter = settings.fileFormatFilter;
  ReadWithFlags(filter.text, formats.m_text == 1, flags);
  ReadWithFlags(filter.video, formats.m_video == 1, flags);
  ReadWithFlags(filter.audio, formats.m_audio == 1, flags);
  ReadWithFlags(filter.images, formats.m_images == 1, flags);
  ReadWithFlags(filter.executable, formats.m_executable == 1, flags);
  ReadWithFlags(filter.office, formats.m_office == 1, flags);
  ReadWithFlags(filter.databases, formats.m_databases == 1, flags);
  ReadWithFlags(filter.archives, formats.m_archives == 1, flags);
}

cDcFileMonitoring ToProduct(const FileOperationsMonitoringSettings& settings, const Tracer& tracer) {
  cDcFileMonitoring monitoring;
  // The flags of the monitoring settings are not used here; ApplySettings sets them on the whole
  // record from `enable`.
  monitoring.m_enable = settings.enable.QXPOLV_Val ? 1 : 0;
  monitoring.m_minimumFileSize = settings.minimumFileSize.QXPOLV_Val;
  const bool write = settings.fileOperations.write.QXPOLV_Val;
  const bool remove = settings.fileOperations.remove.QXPOLV_Val;
  // Both operations give write_and_remove_operations, remove alone gives remove_operations, and
  // anything else gives write_operations.
  monitoring.m_operationMode = write && remove ? write_and_remove_operations
                               : remove        ? remove_operations
                                               : write_operations;
  monitoring.m_useFormatFilter = settings.useFileFormatFilter.QXPOLV_Val ? 1 : 0;
  const FileFormatFilter& filter = settings.fileFormatFilter;
  cDcFileFormats& formats = monitoring.m_formats;
  formats.m_text = filter.text.QXPOLV_Val ? 1 : 0;
  formats.m_video = filter.video.QXPOLV_Val ? 1 : 0;
  formats.m_audio = filter.audio.QXPOLV_Val ? 1 : 0;
  formats.m_images = filter.images.QXPOLV_Val ? 1 : 0;
  formats.m_executable = filter.executable.QXPOLV_Val ? 1 : 0;
  formats.m_office = filter.office.QXPOLV_Val ? 1 : 0;
  formats.m_databases = filter.databases.QXPOLV_Val ? 1 : 0;
  formats.m_archives = filter.archives.QXPOLV_Val ? 1 : 0;
  monitoring.m_principals = TryConvert(tracer, settings.principals.QXPOLV_Val);
  return monitoring;
}

}  // namespace

DeviceControl::Settings DeviceControlSettingsConverter::GetSettings(DeviceControlSettingsConverter& converter,
                                                                    IProfileSettingsAccess& access,
                                                                    const ProfileInfo& profile) {
  // The tracer is checked before the profile is looked up, so a missing tracer throws without
  // touching the access object.
  const Tracer tracer = CheckedTracer(converter, read_tracer_line);
  // The record is reached through access[profile.name]; ApplySettings uses GetProfileForWrite
  // instead.
  cTmProfileInfo& record = access[profile.name];
  cDeviceControlSettings& product = ComponentSettings(record, read_settings_line);
  tq_qor::StructContext<cTmProfileSettings> profileSettings(record.m_settings);
  tq_qor::StructContext<cDeviceControlSettings> structure(product);
  // The flags of m_rules are shared by the bus, device, HID and MTD rule lists and by the
  // Bluetooth HID switch.
  const auto rules = structure.Field(product.m_rules);
  // The flags of m_trustedDevices are shared by all three trusted-device lists.
  const auto devices = structure.Field(product.m_trustedDevices);
  // Both anti-bridging members take the flags of m_antiBridging.m_enabled.
  const auto bridging = structure.Field(product.m_antiBridging.m_enabled);

  DeviceControl::Settings settings;
  ReadPolicyValue(settings.enabled, profileSettings.Field(record.m_settings.m_enabled));
  ReadWithFlags(settings.busAccessRules, TryConvertBusRules(product.m_rules, tracer), rules);
  ReadWithFlags(settings.deviceAccessRules, TryConvertDeviceRules(product.m_rules, tracer), rules);
  ReadWithFlags(settings.trustedDevices, TryConvertTrustedDevices(product.m_trustedDevices, tracer), devices);
  Vector<Schedule> schedules;
  // Schedules are converted without enum tables, so none of them is dropped.
  for (const cDcSchedule& schedule : product.m_schedules) schedules.push_back(ToCompatibility(schedule));
  ReadWithFlags(settings.schedules, std::move(schedules), structure.Field(product.m_schedules));
  ReadWithFlags(settings.wirelessSettings.trustedNetworks, TryConvertWirelessSettings(product.m_wifi, tracer),
                structure.Field(product.m_wifi.m_networks));
  ReadFileMonitoring(settings.fileOperationsMonitoringSettings, structure, tracer);
  // Compares with 1, so any other stored value reads as disabled.
  ReadWithFlags(settings.antiBridgingSettings.enabled, product.m_antiBridging.m_enabled == 1, bridging);
  ReadWithFlags(settings.antiBridgingSettings.rules,
                TryConvertAntiBridgingRules(product.m_antiBridging.m_rules, tracer), bridging);
  // The switch is kept in m_bluetooth but reported with the bits of the rule list.
  ReadWithFlags(settings.extendedBluetoothSettings.allowHid, product.m_bluetooth.m_allowHid == 1, rules);
  ReadPolicyValue(settings.blockMsg, structure.Field(product.m_blockMessage));
  ReadPolicyValue(settings.complaintAddress, structure.Field(product.m_complaintAddress));
  ReadPolicyValue(settings.complaintSubject, structure.Field(product.m_complaintSubject));
  ReadPolicyValue(settings.complaintMsg, structure.Field(product.m_complaintMessage));
  ReadPolicyValue(settings.allowRequestAccess, structure.Field(product.m_allowRequestAccess));
  ReadPolicyValue(settings.notifyOnly, structure.Field(product.m_notifyOnly));
  ReadWithFlags(settings.hidSettings.hidAccessRules, TryConvertHidAccessRule(product.m_rules, tracer), rules);
  ReadWithFlags(settings.hidSettings.trustedHids, TryConvertTrustedHids(product.m_trustedDevices, tracer), devices);
  ReadWithFlags(settings.mtdSettings.mtdAccessRules, TryConvertMtdAccessRule(product.m_rules, tracer), rules);
  ReadWithFlags(settings.mtdSettings.trustedMtd, TryConvertTrustedMtd(product.m_trustedDevices, tracer), devices);
  return settings;
}

// The members are written in order: enabled, rules, trusted devices, schedules, wireless,
// monitoring, anti-bridging, then the texts and switches. A throw partway leaves the earlier
// members written.
void DeviceControlSettingsConverter::ApplySettings(DeviceControlSettingsConverter& converter,
                                                   const DeviceControl::Settings& settings,
                                                   IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  const Tracer tracer = CheckedTracer(converter, apply_tracer_line);
  // GetProfileForWrite supplies the writable record; GetSettings reads through operator[].
  cTmProfileInfo& record = access.GetProfileForWrite(profileName);
  cDeviceControlSettings& product = ComponentSettings(record, apply_settings_line);
  tq_qor::StructContext<cTmProfileSettings> profileSettings(record.m_settings);
  tq_qor::StructContext<cDeviceControlSettings> structure(product);

  // The profile-level enabled switch is written before any component member, so it takes effect
  // even if a later conversion throws.
  WritePolicyValue(profileSettings.Field(record.m_settings.m_enabled), settings.enabled);

  // One rule list: the bus rules, then the device rules, the HID rules and the MTD rules. It
  // takes the flags of the bus rules alone.
  cVector<cDcAccessRule> rules = TryConvertBusRules(settings.busAccessRules.QXPOLV_Val, tracer);
  TryConvertDeviceAccessRules(settings.deviceAccessRules.QXPOLV_Val, settings.hidSettings.hidAccessRules.QXPOLV_Val,
                              settings.mtdSettings.mtdAccessRules.QXPOLV_Val, rules, tracer);
  // Taking the built storage cannot fail half-way, as a copy could when the heap runs out.
  product.m_rules = std::move(rules);
  // The flags of the device, HID and MTD rule lists are not written; only those of the bus rules
  // reach m_rules.
  SetPolicyFlags(structure.Field(product.m_rules), settings.busAccessRules.QXPOLV_Mnd,
                 settings.busAccessRules.QXPOLV_ValLck);

  // The merge builds a new product list, and assigning it to the member moves the built storage.
  product.m_trustedDevices =
      TryConvertTrustedDevices(settings.trustedDevices.QXPOLV_Val, settings.hidSettings.trustedHids.QXPOLV_Val,
                               settings.mtdSettings.trustedMtd.QXPOLV_Val, tracer);
  // The flags of the HID and MTD trusted lists are ignored; the general trusted-devices flags
  // cover the whole product list.
  SetPolicyFlags(structure.Field(product.m_trustedDevices), settings.trustedDevices.QXPOLV_Mnd,
                 settings.trustedDevices.QXPOLV_ValLck);

  // Each schedule goes through ToProductSchedule; data longer than the time map throws there,
  // after the rules and trusted devices are already written.
  BuildProductList(product.m_schedules, settings.schedules.QXPOLV_Val, ToProductSchedule,
                   {converter_file, schedule_data_line});
  SetPolicyFlags(structure.Field(product.m_schedules), settings.schedules.QXPOLV_Mnd, settings.schedules.QXPOLV_ValLck);

  const PolicyValue<Vector<TrustedWirelessNetwork>>& networks = settings.wirelessSettings.trustedNetworks;
  // The temporary's list is moved out, and the rest of the returned wireless record is discarded.
  product.m_wifi.m_networks = std::move(TryConvertWirelessSettings(networks.QXPOLV_Val, tracer).m_networks);
  SetPolicyFlags(structure.Field(product.m_wifi), networks.QXPOLV_Mnd, networks.QXPOLV_ValLck);

  const FileOperationsMonitoringSettings& monitoring = settings.fileOperationsMonitoringSettings;
  // AssignRecord checks the copy, because the monitoring record holds a principal list.
  AssignRecord(product.m_fileMonitoring, ToProduct(monitoring, tracer), apply_settings_line);
  // The flags of `enable` stand for the whole monitoring record; those of the other monitoring
  // members are ignored.
  SetPolicyFlags(structure.Field(product.m_fileMonitoring), monitoring.enable.QXPOLV_Mnd,
                 monitoring.enable.QXPOLV_ValLck);

  const AntiBridgingSettings& antiBridging = settings.antiBridgingSettings;
  // The bridging record is built whole and then assigned in one checked step, so a failed rule
  // conversion cannot leave the product's enabled switch changed alone.
  cDcAntiBridging bridging;
  bridging.m_enabled = antiBridging.enabled.QXPOLV_Val ? 1 : 0;
  bridging.m_rules = TryConvertAntiBridgingRules(antiBridging.rules.QXPOLV_Val, tracer);
  AssignRecord(product.m_antiBridging, bridging, bridging_to_product_line);
  // The rules' own flags are ignored; the flags of `enabled` are set on the whole anti-bridging
  // record.
  SetPolicyFlags(structure.Field(product.m_antiBridging), antiBridging.enabled.QXPOLV_Mnd,
                 antiBridging.enabled.QXPOLV_ValLck);

  WritePolicyValue(structure.Field(product.m_blockMessage), settings.blockMsg);
  WritePolicyValue(structure.Field(product.m_complaintAddress), settings.complaintAddress);
  WritePolicyValue(structure.Field(product.m_complaintSubject), settings.complaintSubject);
  WritePolicyValue(structure.Field(product.m_complaintMessage), settings.complaintMsg);
  WritePolicyValue(structure.Field(product.m_allowRequestAccess), settings.allowRequestAccess);
  WritePolicyValue(structure.Field(product.m_notifyOnly), settings.notifyOnly);
  // The switch is written with its own flags here, while GetSettings reports it with the flags of
  // the rule list.
  WritePolicyValue(structure.Field(product.m_bluetooth.m_allowHid), settings.extendedBluetoothSettings.allowHid);
}

}  // namespace dremo_settings_compatibility::orvo
