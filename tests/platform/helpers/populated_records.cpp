/*
 * Builds one EveryType record with every field set, using integer limits, a quoted narrow text, a
 * wide text beyond the basic plane, and nested and derived address structures. Each held structure
 * is built with test_schema::Hold through the given allocator, so its storage comes from that
 * allocator.
 */
#include "populated_records.h"

#include <cstdint>

#include "test_host.h"

namespace populated {

EveryType EveryField(qor::IAllocator* allocator) {
  EveryType record;
  record.flag = true;
  record.tiny = 255;
  record.port = 8080;
  record.count = UINT32_MAX;
  record.delta = INT32_MIN;
  record.big = UINT64_MAX;
  record.offset = INT64_MIN;
  // A 64-bit value too large for either 32-bit field.
  record.stamp = 132000000000000000;
  record.mode = 2;
  record.narrow = "say \"hi\"";
  record.wide = u"Gr\u00fc\u00dfe \u20ac \U0001F600";
  record.bytes = {0, 1, 255};
  record.ids = {1, 4294967295u};
  record.names = {u"a", u""};
  IpAddress host;
  host.octets = {10, 0, 0, 1};
  record.addresses.push_back(host);
  record.address.octets = {192, 168, 1, 0};
  record.address.zoneIPv6 = u"eth0";
  record.address.mask = 24;
  record.enabled.QXPOLV_Val = true;
  record.enabled.QXPOLV_Mnd = true;
  dremo_settings_compatibility::Task::ScheduleUserData userData;
  userData.useAutorandomization = true;
  // A value above 1 that a plain boolean-like field could not carry.
  userData.scheduleTypeEx = 7;
  record.held = test_schema::Hold(allocator, userData);
  IpAddress zoned;
  zoned.zoneIPv6 = u"z";
  // A default-constructed holder is left empty, so the list starts with a holder that holds
  // nothing.
  record.helds.push_back(qor::any_struct_t());
  record.helds.push_back(test_schema::Hold(allocator, zoned));
  return record;
}

}  // namespace populated
