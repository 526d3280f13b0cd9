/*
 * Constructs each device control record with its default constructor and checks the starting value
 * of every field the product sets, then checks which ids `IsBasedOn` accepts for three of the
 * records. Both tests run under the shared `TollenTest` fixture and need no state beyond it.
 */
#include <algorithm>
#include <array>
#include <iterator>

#include "tollen_fixture.h"

namespace {

using DeviceControlRecords = TollenTest;

TEST_F(DeviceControlRecords, HoldTheirValuesAfterConstruction) {
  const cDcAccessRule rule;
  EXPECT_EQ(rule.m_kind, 0xFFFFu);
  EXPECT_EQ(rule.m_type, 255u);
  EXPECT_EQ(rule.m_action, 0u);
  EXPECT_TRUE(rule.m_attributes.empty());
  EXPECT_EQ(rule.m_audit, 1u);
  EXPECT_EQ(rule.m_allowITunes, 1u);

  const cDcOperations operations;
  EXPECT_EQ(operations.m_mask, 0x0Fu);
  EXPECT_EQ(operations.m_adbAccess, 1u);
  EXPECT_EQ(operations.m_scheduleId, 0u);
  EXPECT_EQ(operations.m_enabled, 1u);

  const cDcTrustedDevice device;
  EXPECT_EQ(device.m_kind, 0xFFFFu);
  EXPECT_EQ(device.m_type, 255u);
  EXPECT_EQ(device.m_enabled, 1u);
  // The three mask flags are checked together: the test expects their sum to be zero.
  EXPECT_EQ(device.m_useVidMask + device.m_usePidMask + device.m_useInstanceIdMask, 0u);
  EXPECT_TRUE(device.m_vidPid.empty());

  const cDcSchedule schedule;
  EXPECT_EQ(schedule.m_id, 0u);
  EXPECT_TRUE(schedule.m_name.empty());
  EXPECT_EQ(schedule.m_timeMap.m_enabled, 1u);
  // The time map is a fixed array of 21 bytes, and every byte starts as 0xFF.
  EXPECT_EQ(std::size(schedule.m_timeMap.m_map), 21u);
  EXPECT_TRUE(std::all_of(std::begin(schedule.m_timeMap.m_map), std::end(schedule.m_timeMap.m_map),
                          [](uint8_t byte) { return byte == 0xFF; }));

  const cDcFileMonitoring monitoring;
  EXPECT_EQ(monitoring.m_operationMode, 0u);
  const cDcFileFormats& formats = monitoring.m_formats;
  // Both sides are packed into arrays so one comparison covers all eight format flags. Only text,
  // office, databases and archives start at 1.
  EXPECT_EQ((std::array{formats.m_text, formats.m_video, formats.m_audio, formats.m_images, formats.m_executable,
                        formats.m_office, formats.m_databases, formats.m_archives}),
            (std::array<uint32_t, 8>{1, 0, 0, 0, 0, 1, 1, 1}));

  const cDcBridgingRule bridging;
  EXPECT_EQ(bridging.m_enabled, 1u);
  EXPECT_EQ(bridging.m_connectionType, 0u);
  const cDcWifiNetwork network;
  // As with the mask flags, each pair of fields is checked through a sum that must be zero.
  EXPECT_EQ(network.m_encryption + network.m_authentication, 0u);
  const cDcPrincipal principal;
  EXPECT_EQ(principal.m_type + principal.m_accessMode, 0u);
  EXPECT_TRUE(principal.m_sid.empty());
}

TEST_F(DeviceControlRecords, AreBasedOnlyOnTheirOwnIds) {
  const cDeviceControlSettings settings;
  // The settings record accepts 0x600, but the time map below rejects that same id. `IsBasedOn`
  // therefore answers per record type and not from a shared list.
  EXPECT_TRUE(settings.IsBasedOn(0x3FD97F54));
  EXPECT_TRUE(settings.IsBasedOn(0x600));
  const cDcTimeMap map;
  EXPECT_TRUE(map.IsBasedOn(0x9662F7AA));
  EXPECT_TRUE(map.IsBasedOn(0xFFFFFFFF));
  EXPECT_FALSE(map.IsBasedOn(0x600));
  const cDeviceControlInventorySettings inventory;
  EXPECT_TRUE(inventory.IsBasedOn(0x86575760));

  cDcAccessRule target;
  // Assigning a time map to an access rule with the second argument true fails with 0x800000C0
  // instead of returning 0.
  EXPECT_EQ(target.AssignChecked(&map, true, false), static_cast<qor::result_t>(0x800000C0));
}

}  // namespace
