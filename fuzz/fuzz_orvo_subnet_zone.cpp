// The IPv6 zones of the connector's promiscuous-mode subnets, which come from a policy as text.
// The input is UTF-16 (little-endian pairs of bytes) holding zone texts separated by line
// feeds. A zone reads as the scope id that its leading decimal number gives, cut to 32 bits;
// a text that is not valid UTF-16 is refused. What was written reads back as the decimal
// text of that scope id, and that text written again gives the scope id it names (a scope id
// past 2^31 - 1 reads as its unsigned decimal, which the C library's 32-bit atol takes as
// 2147483647).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "converters/decimal_text.h"
#include "converters/orvo_connector_settings_converter.h"
#include "profile_store.h"
#include "qor/exception/exception.h"
#include "tollenhost/root_object.h"

namespace {

using dremo_settings_compatibility::orvo::OrvoConnectorSettingsConverter;
using dremo_settings_compatibility::orvo::ReadSigned32;
namespace OrvoConnector = dremo_settings_compatibility::orvo::OrvoConnector;

std::vector<qor::string16_t> ZonesOf(const uint8_t* data, size_t size) {
  std::vector<qor::string16_t> zones(1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\n')
      zones.emplace_back();
    else
      zones.back().push_back(unit);
  }
  return zones;
}

bool IsUtf16(const qor::string16_t& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0xDC00 && text[i] <= 0xDFFF) return false;
    if (text[i] >= 0xD800 && text[i] <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

qor::string16_t Decimal(uint32_t value) {
  const std::string digits = std::to_string(value);
  return qor::string16_t(digits.begin(), digits.end());
}

OrvoConnector::Settings WithZones(const std::vector<qor::string16_t>& zones) {
  OrvoConnector::Settings settings;
  settings.promiscuousModeSettings.enable = {true, true, false};
  for (const qor::string16_t& zone : zones) {
    OrvoConnector::PromiscuousModeRule& rule = settings.promiscuousModeSettings.rules.QXPOLV_Val.emplace_back();
    rule.enable = true;
    for (uint8_t i = 0; i < 16; ++i) rule.interfaceSubnet.octets.push_back(static_cast<uint8_t>(0x20 + i));
    rule.interfaceSubnet.zoneIPv6 = zone;
    rule.interfaceSubnet.mask = 64;
  }
  return settings;
}

// The settings read from the store, whose subnets must carry the scope ids that `zones` name.
OrvoConnector::Settings ReadZones(ProfileStore& store, const std::vector<qor::string16_t>& zones) {
  OrvoConnector::Settings read = OrvoConnectorSettingsConverter::GetSettings(store);
  const auto& rules = read.promiscuousModeSettings.rules.QXPOLV_Val;
  if (rules.size() != zones.size()) std::abort();
  for (size_t i = 0; i < rules.size(); ++i) {
    const qor::string16_t& zone = zones[i];
    const auto scope = static_cast<uint32_t>(ReadSigned32(zone.data(), zone.data() + zone.size()));
    if (rules[i].interfaceSubnet.zoneIPv6 != Decimal(scope)) std::abort();
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  if (size > 0x2000) return 0;
  const std::vector<qor::string16_t> zones = ZonesOf(data, size);
  bool valid = true;
  for (const qor::string16_t& zone : zones) {
    valid = valid && IsUtf16(zone);
    // A number read and written as decimal reads as itself.
    const int32_t scope = ReadSigned32(zone.data(), zone.data() + zone.size());
    const std::string digits = std::to_string(scope);
    const std::u16string again(digits.begin(), digits.end());
    if (ReadSigned32(again.data(), again.data() + again.size()) != scope) std::abort();
  }

  ProfileStore store;
  store.profiles["OrvoConnector"].m_settings.m_settingsObject.create(cOrvoConnectorSettings::ser_id);
  store.profiles["MqttSubscriber"].m_settings.m_settingsObject.create(cMqttSubscriberSettings::ser_id);
  static_cast<cMqttSubscriberSettings*>(store.profiles["MqttSubscriber"].m_settings.m_settingsObject.get())
      ->m_mqtt.m_server.m_protocol = 1;
  try {
    OrvoConnectorSettingsConverter::ApplySettings(WithZones(zones), store);
  } catch (const std::bad_cast&) {
    if (valid) std::abort();
    return 0;
  }
  if (!valid) std::abort();

  const OrvoConnector::Settings read = ReadZones(store, zones);
  // Written again, what was read gives the scope ids its texts name.
  std::vector<qor::string16_t> readZones;
  for (const auto& rule : read.promiscuousModeSettings.rules.QXPOLV_Val)
    readZones.push_back(rule.interfaceSubnet.zoneIPv6);
  OrvoConnectorSettingsConverter::ApplySettings(read, store);
  ReadZones(store, readZones);
  return 0;
}
