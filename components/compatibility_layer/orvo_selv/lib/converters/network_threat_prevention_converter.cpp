/*
 * Converts network threat protection settings across two named profiles. The "ids" profile holds
 * the enabled switch, a level and the IDS settings: ban, ban timeout, excludes, attack filters,
 * the excludes-with-ports switch and notify-only. The "MacSpoofingProtection" profile holds only
 * the mode. Both GetSettings and ApplySettings handle "ids" first and then the mode, so a failure
 * on the second profile during an apply leaves "ids" already written. Modes above 2 and attack
 * actions above 1 throw in both directions. The level is never read back; ApplySettings derives it
 * from the attack filters.
 */
#include "converters/network_threat_prevention_converter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/common_conversion.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

namespace ntp = NetworkThreatProtection;

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/network_threat_prevention_converter";
// These are the location values attached to the failures of each read and write step.
constexpr int32_t read_mode_line = 32;
constexpr int32_t write_mode_line = 48;
constexpr int32_t read_action_line = 115;
constexpr int32_t write_action_line = 140;
constexpr int32_t read_ids_line = 156;
constexpr int32_t read_mac_spoofing_line = 181;
constexpr int32_t write_ids_line = 201;
constexpr int32_t write_mac_spoofing_line = 230;
// product_list_check is passed to every BuildProductList call here, so every list-building failure
// reports this one location.
constexpr int32_t product_list_line = 212;
constexpr qor::source_location_t product_list_check = {source_file, product_list_line};

constexpr char ids_profile[] = "ids";
constexpr char mac_spoofing_profile[] = "MacSpoofingProtection";

// These are inclusive upper bounds on unsigned values, so only the top needs checking. Example:
// modes 0, 1 and 2 pass, and 3 throws.
constexpr uint32_t last_mode = 2;
constexpr uint32_t last_action = 1;

// The attack filters of the recommended level; any other list is the user's own level.
constexpr ntp::AttackFilter recommended_filters[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
constexpr int32_t recommended_level = 0;
constexpr int32_t custom_level = 1;

// The value is returned unchanged. On failure the message is the given text followed by the value.
uint32_t CheckedMode(uint32_t mode, int32_t line, const char* text) {
  if (mode > last_mode) throw qor::CheckFailedException(source_file, line) << text << mode;
  return mode;
}

uint32_t CheckedAction(uint32_t action, int32_t line, const char* text) {
  if (action > last_action) throw qor::CheckFailedException(source_file, line) << text << action;
  return action;
}

// The four-iterator std::equal also requires equal lengths, with pairs compared in order on
// attackId and action. Example: {1,0},{2,0},{3,0},{4,0} gives 0. The same four filters in another
// order, only three of them, or an empty list give 1.
int32_t LevelOf(const qor::types::vector_t<ntp::AttackFilter>& filters) {
  const bool recommended =
      std::equal(filters.begin(), filters.end(), std::begin(recommended_filters), std::end(recommended_filters),
                 [](const ntp::AttackFilter& a, const ntp::AttackFilter& b) {
                   return a.attackId == b.attackId && a.action == b.action;
                 });
  return recommended ? recommended_level : custom_level;
}

ntp::ExcludesWithPorts ReadExclude(const cIdsExclude& exclude) {
  ntp::ExcludesWithPorts out;
  out.enableIpProto = exclude.m_enableIpProto != 0;
  out.ipProto = exclude.m_ipProto;
  // The address is converted with its mask. Local port ranges are copied in order as begin and end
  // pairs.
  out.remoteAddress = tq_qor::ToQorIpAddressWithMask(exclude.m_address);
  out.localPorts.reserve(exclude.m_localPorts.count());
  for (const cIdsPortRange& range : exclude.m_localPorts) out.localPorts.push_back({range.m_begin, range.m_end});
  out.enableExclude = exclude.m_enableExclude != 0;
  return out;
}

void WriteExclude(const ntp::ExcludesWithPorts& in, cIdsExclude& exclude) {
  exclude.m_enableIpProto = in.enableIpProto ? 1 : 0;
  exclude.m_ipProto = in.ipProto;
  // A failed address assignment throws after the protocol fields of this exclude have already been
  // set.
  tq::ThrowIfFailed(exclude.m_address.AssignMembers(tq_qor::ToTollenIpAddressWithMask(in.remoteAddress)));
  BuildProductList(
      exclude.m_localPorts, in.localPorts,
      [](const ntp::PortRange& range, cIdsPortRange& target) {
        target.m_begin = range.start;
        target.m_end = range.end;
      },
      product_list_check);
  exclude.m_enableExclude = in.enableExclude ? 1 : 0;
}

}  // namespace

NetworkThreatProtection::Settings NetworkThreatProtectionConverter::GetSettings(NetworkThreatProtectionConverter&,
                                                                                IProfileSettingsAccess& access) {
  ntp::Settings settings;
  const qor::string8_t idsProfile(ids_profile);
  // The IDS settings are fetched and checked first. The enabled switch is then read from the
  // profile record itself, not from the IDS structure.
  const auto& ids = compatibility_layer::GetSettings<cIdsSettings>(access, idsProfile, {source_file, read_ids_line});
  cTmProfileSettings& record = access[idsProfile].m_settings;
  tq_qor::StructContext<cTmProfileSettings> profile(record);
  ReadPolicyValue(settings.enabled, profile.Field(record.m_enabled));

  tq_qor::StructContext<const cIdsSettings> context(ids);
  ReadPolicyValue(settings.enableBan, context.Field(ids.m_enableBan));
  ReadPolicyValue(settings.banTimeout, context.Field(ids.m_banTimeout));

  const auto excludes = context.Field(ids.m_excludes);
  settings.excludeIPs.QXPOLV_Val.reserve(ids.m_excludes.count());
  settings.excludesWithPorts.QXPOLV_Val.reserve(ids.m_excludes.count());
  // A single pass fills both lists from the same excludes: excludeIPs gets the addresses only,
  // excludesWithPorts gets full entries. Both take the policy flags of m_excludes.
  for (const cIdsExclude& exclude : ids.m_excludes) {
    settings.excludeIPs.QXPOLV_Val.push_back(tq_qor::ToQorIpAddressWithMask(exclude.m_address));
    settings.excludesWithPorts.QXPOLV_Val.push_back(ReadExclude(exclude));
  }
  detail::ReadPolicyFlags(settings.excludeIPs, excludes);
  detail::ReadPolicyFlags(settings.excludesWithPorts, excludes);

  settings.attackFilters.QXPOLV_Val.reserve(ids.m_attackFilters.count());
  for (const cIdsAttackFilter& filter : ids.m_attackFilters) {
    // Actions are checked on read as well, so one stored action above 1 fails the whole read.
    settings.attackFilters.QXPOLV_Val.push_back(
        {filter.m_attackId,
         CheckedAction(filter.m_action, read_action_line, "Unexpected value of attack filter action, action = ")});
  }
  detail::ReadPolicyFlags(settings.attackFilters, context.Field(ids.m_attackFilters));

  ReadPolicyValue(settings.enableExcludesWithPorts, context.Field(ids.m_enableExcludesWithPorts));
  ReadPolicyValue(settings.notifyOnly, context.Field(ids.m_notifyOnly));

  const auto& mac = compatibility_layer::GetSettings<cMacSpoofingProtectionSettings>(
      access, qor::string8_t(mac_spoofing_profile), {source_file, read_mac_spoofing_line});
  tq_qor::StructContext<const cMacSpoofingProtectionSettings> macContext(mac);
  const auto mode = macContext.Field(mac.m_mode);
  // The mode is checked before it is stored; the policy flags are then taken from the field
  // obtained above.
  settings.macSpoofingProtectionMode.QXPOLV_Val =
      CheckedMode(mac.m_mode, read_mode_line, "Unexpected value of SI mac spoofing protection mode, siMode == ");
  detail::ReadPolicyFlags(settings.macSpoofingProtectionMode, mode);
  return settings;
}

void NetworkThreatProtectionConverter::ApplySettings(NetworkThreatProtectionConverter&,
                                                     const NetworkThreatProtection::Settings& settings,
                                                     IProfileSettingsAccess& access) {
  const qor::string8_t idsProfile(ids_profile);
  auto& ids = compatibility_layer::GetSettingsForWrite<cIdsSettings>(access, idsProfile, {source_file, write_ids_line});
  // The record fetched for writing above.
  cTmProfileSettings& record = access[idsProfile].m_settings;
  {
    tq_qor::StructContext<cTmProfileSettings> profile(record);
    WritePolicyValue(profile.Field(record.m_enabled), settings.enabled);
    const auto& filters = settings.attackFilters;
    // The level is derived from the filter list but carries the filter list's own policy flags.
    // Example: the four recommended filters with a lock give level 0 with that same lock.
    WritePolicyValue(profile.Field(record.m_level),
                     PolicyValue<uint32_t>{static_cast<uint32_t>(LevelOf(filters.QXPOLV_Val)), filters.QXPOLV_Mnd,
                                           filters.QXPOLV_ValLck});
  }

  tq_qor::StructContext<cIdsSettings> context(ids);
  WritePolicyValue(context.Field(ids.m_enableBan), settings.enableBan);
  WritePolicyValue(context.Field(ids.m_banTimeout), settings.banTimeout);
  // Actions are checked inside the builder. A bad action throws after the enabled switch, the
  // level, the ban and the timeout are already written.
  BuildProductList(
      ids.m_attackFilters, settings.attackFilters.QXPOLV_Val,
      [](const ntp::AttackFilter& filter, cIdsAttackFilter& target) {
        target.m_attackId = filter.attackId;
        target.m_action =
            CheckedAction(filter.action, write_action_line, "Unexpected value of ui attack filter action, action = ");
      },
      product_list_check);
  SetPolicyFlags(context.Field(ids.m_attackFilters), settings.attackFilters.QXPOLV_Mnd,
                 settings.attackFilters.QXPOLV_ValLck);
  // Only excludesWithPorts is written back; the incoming excludeIPs plays no part in an apply.
  BuildProductList(ids.m_excludes, settings.excludesWithPorts.QXPOLV_Val, WriteExclude, product_list_check);
  SetPolicyFlags(context.Field(ids.m_excludes), settings.excludesWithPorts.QXPOLV_Mnd,
                 settings.excludesWithPorts.QXPOLV_ValLck);
  WritePolicyValue(context.Field(ids.m_enableExcludesWithPorts), settings.enableExcludesWithPorts);
  WritePolicyValue(context.Field(ids.m_notifyOnly), settings.notifyOnly);

  auto& mac = compatibility_layer::GetSettingsForWrite<cMacSpoofingProtectionSettings>(
      access, qor::string8_t(mac_spoofing_profile), {source_file, write_mac_spoofing_line});
  tq_qor::StructContext<cMacSpoofingProtectionSettings> macContext(mac);
  const auto& mode = settings.macSpoofingProtectionMode;
  // The mode is checked and stored before its flags, so an out-of-range mode leaves the flags of
  // this field unchanged.
  mac.m_mode = CheckedMode(static_cast<uint32_t>(mode.QXPOLV_Val), write_mode_line,
                           "Unexpected value of product mac spoofing protection mode, productMode == ");
  SetPolicyFlags(macContext.Field(mac.m_mode), mode.QXPOLV_Mnd, mode.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
