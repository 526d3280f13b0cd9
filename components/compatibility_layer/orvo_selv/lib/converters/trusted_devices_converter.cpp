/*
 * Converts device control principals and trusted devices between the product records
 * (cDcPrincipal, cDcTrustedDevice) and the compatibility structures, in both directions.
 * Enumerations are looked up in EnumTable instances. A value missing from its table is traced with
 * a shared prefix and a per-field text, and the record is then treated as not convertible. Texts
 * move through Text and StoreText. The list converters call the single-record converters and drop
 * records that fail, and a device conversion runs the principal list conversion on its principals.
 * Each public TryConvert first throws a CheckFailedException naming this file when its tracer is
 * null.
 */
#include "converters/trusted_devices_converter.h"

#include <new>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "qor/exception/exception.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using namespace DeviceControl;

// Paired with one of the constants below as the location a CheckFailedException reports; each
// public conversion passes its own constant, so a failed check shows which one ran.
constexpr const char* trusted_devices_file =
    "components/compatibility_layer/orvo_selv/lib/converters/trusted_devices_converter";
constexpr int32_t principal_to_compatibility_line = 14;
constexpr int32_t principal_to_product_line = 44;
constexpr int32_t principals_to_compatibility_line = 74;
constexpr int32_t principals_to_product_line = 94;
constexpr int32_t device_to_compatibility_line = 114;
constexpr int32_t device_to_product_line = 145;

// Start of every failure trace here: both the unknown-value traces and the skipped-principal
// traces begin with it.
constexpr char prefix[] = "dremo_settings_compatibility::orvo::TryConvert";

// m_kind of a device named by its device type.
constexpr uint32_t device_kind = 1;

// Builds the compatibility enum's type name by literal concatenation, so DC_ENUM("PrincipalType")
// becomes "enum dremo_settings_compatibility::orvo::DeviceControl::PrincipalType"; each table
// pairs that name with the product's type name.
#define DC_ENUM(name) "enum dremo_settings_compatibility::orvo::DeviceControl::" name
constexpr EnumTable principal_type_table{same_values<0, 1, 2>, "enum tDcPrincipalType", DC_ENUM("PrincipalType")};
constexpr EnumTable access_rights_table{same_values<0, 1>, "enum tDcAccessRightsMode", DC_ENUM("AccessRightsMode")};
#undef DC_ENUM

// Called first in every public conversion, so nothing is read or written when the tracer is null.
void CheckTracer(const qor::objptr_t<qor::ITracer>& tracer, int32_t line) {
  if (!tracer) throw qor::CheckFailedException(trusted_devices_file, line);
}

// Five-argument overload that fixes the prefix; the six-argument one in detail stays callable from
// other converters with their own prefix.
std::optional<uint32_t> TryConvertValue(const qor::objptr_t<qor::ITracer>& tracer, const EnumTable& table,
                                        ConversionDirection direction, uint32_t value, const char* text) {
  return detail::TryConvertValue(tracer, table, direction, value, prefix, text);
}

// The trace texts below are followed in the trace by the offending value, so an unknown principal
// type 9 is traced as the prefix, this text and 9.
constexpr char unknown_principal_type[] = "Unknown principal type: ";
constexpr char unknown_access_rights[] = "Unknown principal access rights mode: ";
constexpr char unknown_device_type[] = "Unknown device type: ";
constexpr char skipped_principal[] = "Skip principal as convertion is failed.";

using detail::Text;
using dremo_settings_compatibility::detail::StoreText;

}  // namespace

// Shared with other code through the header; values_below<23> makes the device type table cover 0
// to 22.
const EnumTable device_type_table{values_below<23>, "unsigned int",
                                  "enum dremo_settings_compatibility::orvo::DeviceControl::DeviceType"};

namespace detail {

// Lookup and trace are split so that a failed conversion always leaves a trace line and callers
// only need to test the optional.
std::optional<uint32_t> TryConvertValue(const qor::objptr_t<qor::ITracer>& tracer, const EnumTable& table,
                                        ConversionDirection direction, uint32_t value, const char* prefix,
                                        const char* text) {
  const std::optional<uint32_t> converted = TryConvertEnum(table, direction, value, tracer);
  if (!converted) qor::trace_parts(tracer.get(), qor::failure_trace_level, prefix, text, value);
  return converted;
}

// Returns by value, so conversions can assign product strings straight into compatibility fields.
qor::string16_t Text(const cStringObj& text) {
  qor::string16_t converted;
  dremo_settings_compatibility::detail::LoadText(text, converted);
  return converted;
}

}  // namespace detail

// Type is checked before access rights, so a principal with both values bad is traced once, for
// its type, and nothing is built.
std::optional<Principal> TryConvert(qor::objptr_t<qor::ITracer> tracer, const cDcPrincipal& principal) {
  CheckTracer(tracer, principal_to_compatibility_line);
  const auto type = TryConvertValue(tracer, principal_type_table, ConversionDirection::ProductToCompatibility,
                                    principal.m_type, unknown_principal_type);
  if (!type) return std::nullopt;
  const auto rights = TryConvertValue(tracer, access_rights_table, ConversionDirection::ProductToCompatibility,
                                      principal.m_accessMode, unknown_access_rights);
  if (!rights) return std::nullopt;
  Principal converted;
  // A principal without SID text keeps a default-constructed sid instead of having an empty string
  // parsed.
  if (!principal.m_sid.empty()) converted.sid = SidFromString(principal.m_sid);
  converted.type = *type;
  converted.login = Text(principal.m_login);
  converted.accessRights = *rights;
  return converted;
}

// Both enumerations are converted before any field of target is written, so on false target is
// left exactly as passed in.
bool TryConvert(qor::objptr_t<qor::ITracer> tracer, const Principal& principal, cDcPrincipal& target) {
  CheckTracer(tracer, principal_to_product_line);
  const auto type = TryConvertValue(tracer, principal_type_table, ConversionDirection::CompatibilityToProduct,
                                    principal.type, unknown_principal_type);
  if (!type) return false;
  const auto rights = TryConvertValue(tracer, access_rights_table, ConversionDirection::CompatibilityToProduct,
                                      principal.accessRights, unknown_access_rights);
  if (!rights) return false;
  if (!principal.sid.empty()) target.m_sid = SidToString(principal.sid);
  target.m_type = *type;
  StoreText(principal.login, target.m_login);
  target.m_accessMode = *rights;
  return true;
}

// The selector accepts every principal; filtering comes only from failed conversions, each of
// which ConvertSelected traces and leaves out.
Principals TryConvert(qor::objptr_t<qor::ITracer> tracer, const cVector<cDcPrincipal>& principals) {
  CheckTracer(tracer, principals_to_compatibility_line);
  return detail::ConvertSelected(
      principals, tracer, [](const cDcPrincipal&) { return true; },
      [&](const cDcPrincipal& principal) { return TryConvert(tracer, principal); }, prefix, skipped_principal);
}

// A fresh element per iteration keeps a failed principal from leaving values in the next one.
cVector<cDcPrincipal> TryConvert(qor::objptr_t<qor::ITracer> tracer, const Principals& principals) {
  CheckTracer(tracer, principals_to_product_line);
  cVector<cDcPrincipal> converted;
  for (const Principal& principal : principals) {
    cDcPrincipal element;
    if (TryConvert(tracer, principal, element))
      AppendProductElement(converted, element, {trusted_devices_file, principals_to_product_line});
    else
      qor::trace_parts(tracer.get(), qor::failure_trace_level, prefix, skipped_principal);
  }
  return converted;
}

// Only the device type can make the whole device fail; principals that fail are dropped inside the
// list conversion, and the device is still returned.
std::optional<TrustedDevice> TryConvert(qor::objptr_t<qor::ITracer> tracer, const cDcTrustedDevice& device) {
  CheckTracer(tracer, device_to_compatibility_line);
  const auto type = TryConvertValue(tracer, device_type_table, ConversionDirection::ProductToCompatibility,
                                    device.m_type, unknown_device_type);
  if (!type) return std::nullopt;
  TrustedDevice converted;
  // Product flags are integers; any non-zero value reads as true.
  converted.enabled = device.m_enabled != 0;
  converted.deviceType = *type;
  converted.friendlyName = Text(device.m_friendlyName);
  converted.hardwareId = Text(device.m_hardwareId);
  converted.parentHardwareId = Text(device.m_parentHardwareId);
  converted.comment = Text(device.m_comment);
  converted.instanceId = Text(device.m_instanceId);
  converted.instanceIdMask = Text(device.m_instanceIdMask);
  converted.principals = TryConvert(tracer, device.m_principals);
  converted.useVidMask = device.m_useVidMask != 0;
  converted.usePidMask = device.m_usePidMask != 0;
  converted.useInstanceIdMask = device.m_useInstanceIdMask != 0;
  // The combined id is split at its first "&", so "VID_1234&PID_5678" gives vid "VID_1234" and pid
  // "PID_5678".
  SplitVidPid(Text(device.m_vidPid), converted.vid, converted.pid);
  return converted;
}

// The device type is converted before anything is written, so on false target is unchanged. On
// success the kind is always set to device_kind.
bool TryConvert(qor::objptr_t<qor::ITracer> tracer, const TrustedDevice& device, cDcTrustedDevice& target) {
  CheckTracer(tracer, device_to_product_line);
  const auto type = TryConvertValue(tracer, device_type_table, ConversionDirection::CompatibilityToProduct,
                                    device.deviceType, unknown_device_type);
  if (!type) return false;
  target.m_kind = device_kind;
  target.m_type = *type;
  StoreText(device.friendlyName, target.m_friendlyName);
  StoreText(device.hardwareId, target.m_hardwareId);
  StoreText(device.parentHardwareId, target.m_parentHardwareId);
  StoreText(device.comment, target.m_comment);
  StoreText(device.instanceId, target.m_instanceId);
  StoreText(device.instanceIdMask, target.m_instanceIdMask);
  // Principals that do not convert are left out here without failing the device.
  target.m_principals = TryConvert(tracer, device.principals);
  target.m_enabled = device.enabled ? 1 : 0;
  target.m_useVidMask = device.useVidMask ? 1 : 0;
  target.m_usePidMask = device.usePidMask ? 1 : 0;
  target.m_useInstanceIdMask = device.useInstanceIdMask ? 1 : 0;
  qor::string16_t vidPid;
  // The reverse of SplitVidPid: vid "A" with pid "B" gives "A&B". An empty pid gives just "A", so
  // a stored "A&" reads back as "A" after one round trip.
  JoinVidPid(device.vid, device.pid, vidPid);
  StoreText(vidPid, target.m_vidPid);
  return true;
}

// Returns true for any input. Text without "&" becomes the whole vid and an empty pid, and empty
// text gives two empty strings.
bool SplitVidPid(const qor::string16_t& text, qor::string16_t& vid, qor::string16_t& pid) {
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* separator = begin;
  while (separator != end && *separator != u'&') ++separator;
  vid = qor::string16_t(begin, static_cast<size_t>(separator - begin));
  // The pid starts after the separator, so "A&B&C" gives pid "B&C", and joining it again restores
  // "A&B&C".
  pid = separator == end ? qor::string16_t() : qor::string16_t(separator + 1, static_cast<size_t>(end - separator - 1));
  return true;
}

void JoinVidPid(const qor::string16_t& vid, const qor::string16_t& pid, qor::string16_t& text) {
  text = vid;
  if (pid.empty()) return;
  text.append(u"&");
  text.append(pid);
}

}  // namespace dremo_settings_compatibility::orvo
