/*
 * Checks that the settings manager from the host's factory converts statistics structures into
 * product records. A firewall structure goes through the full conversion, a run-program structure
 * fills only the common task statistics, and an empty structure throws without writing anything.
 * The whole test sits between two counts of live heap blocks, so any block left behind by the
 * host, factory or manager fails it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "facade_host.h"

namespace {

namespace Statistics = dremo_settings_compatibility::orvo::Statistics;

// Tick count at the Unix epoch in the 100-nanosecond units that `second` uses; the statistics
// below are timed from it.
constexpr int64_t unix_epoch_ticks = 116444736000000000;
constexpr int64_t second = 10'000'000;

// Copies exactly `length()` characters rather than reading up to a terminator.
std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

// The host's settings manager writes compatibility statistics into a product record that the
// host made: through the reverse registry, or as the common part alone.
TEST(StatisticsModule, TheSettingsManagerWritesProductStatistics) {
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  {
    facade_host::Host host;
    auto* managers = host.ManagerFactory();
    {
      const std::unique_ptr<dremo_settings_compatibility::SettingsManager> manager =
          managers->CreateSettingsManager(dremo_settings_compatibility::SettingsType(2));

      qor::any_struct_t firewall = host.DefaultSettings(0xd395c6da);
      // The cast relies on the default settings of this id being a `Statistics::Firewall`.
      auto& statistics = *static_cast<Statistics::Firewall*>(firewall.object());
      statistics.lastResult = 0x80000041;
      statistics.timeStart = unix_epoch_ticks + 30 * second;
      Statistics::AppStatistics& application = statistics.appStatistics.emplace_back();
      application.pid = 77;
      application.image = qor::string16_t(u"C:\\Windows\\svchost.exe");
      Statistics::FwConnection& connection = application.connections.emplace_back();
      const uint8_t octets[] = {10, 0, 0, 1};
      connection.remoteIp.octets.append(std::begin(octets), std::end(octets));
      connection.remotePort = 443;
      cStructBF8D1600 record;
      manager->ConvertStatistics(firewall, record);
      EXPECT_EQ(record.m_lastResult, 0x80000041u);
      EXPECT_EQ(record.m_timeStart, 30u);
      ASSERT_EQ(record.m_applications.count(), 1u);
      EXPECT_EQ(record.m_applications[0].m_pid, 77u);
      EXPECT_EQ(Text(record.m_applications[0].m_image), u"C:\\Windows\\svchost.exe");
      ASSERT_EQ(record.m_applications[0].m_connections.count(), 1u);
      EXPECT_EQ(record.m_applications[0].m_connections[0].m_remoteIp.m_version, 4u);
      // Octets 10, 0, 0, 1 in append order come out as 0x0A000001, so the first octet becomes the
      // most significant byte; four octets give version 4.
      EXPECT_EQ(record.m_applications[0].m_connections[0].m_remoteIp.m_ipv4, 0x0A000001u);
      EXPECT_EQ(record.m_applications[0].m_connections[0].m_remotePort, 443);

      // No reverse routine: the common part only.
      qor::any_struct_t run_program = host.DefaultSettings(0x9c56d4b6);
      static_cast<Statistics::RunProgram*>(run_program.object())->percentCompleted = 100;
      cTaskStatistics common;
      manager->ConvertStatistics(run_program, common);
      EXPECT_EQ(common.m_percentCompleted, 100u);

      // The module's exception leaves the manager; nothing is written.
      cStructBF8D1600 untouched;
      // A default `qor::any_struct_t` holds no object, and conversion of it must throw.
      EXPECT_THROW(manager->ConvertStatistics(qor::any_struct_t(), untouched), std::exception);
      // The record keeps its default of zero, showing the throw came before any write.
      EXPECT_EQ(untouched.m_lastResult, 0u);
    }
    // The manager is destroyed at the closing brace above, before the factory is released.
    managers->Release();
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

}  // namespace
