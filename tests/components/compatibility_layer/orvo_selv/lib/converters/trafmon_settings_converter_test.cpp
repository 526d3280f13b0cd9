/*
 * Checks the traffic monitor converter, which spreads one TrafficMonitorSettings::Settings over
 * two profiles. The decoding switch limitTraffic goes to the Product profile's cProductSettings,
 * and the port and include lists go to the TrafficMonitor profile's cTrafficMonitorSettings. The
 * fixture always holds the product profile and a converter over the host services, and each test
 * adds the monitor profile when it needs one. Get and Apply pass the fixture's store to the
 * converter's static calls. Assertions then look at the product records and the flags in their
 * masks, or at the structure read back, and failures are matched against the converter's source
 * file.
 */
#include "converters/trafmon_settings_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "converter_test_support.h"
#include "distinct_field_table.h"

namespace {

using dremo_settings_compatibility::orvo::TrafficMonitorSettingsConverter;
namespace TrafficMonitorSettings = dremo_settings_compatibility::orvo::TrafficMonitorSettings;

constexpr char product_profile[] = "Product";
constexpr char monitor_profile[] = "TrafficMonitor";
// The converter's source path, against which the file of each check failure is matched.
const std::string source_file = ConvertersFile("trafmon_settings_converter");

// Builds one compatibility-side port record. Include below does the same for an include entry.
TrafficMonitorSettings::PortSettings Port(bool enabled, uint32_t number, const char16_t* description) {
  TrafficMonitorSettings::PortSettings port;
  port.enabled = enabled;
  port.port = number;
  port.description = description;
  return port;
}

TrafficMonitorSettings::IncludeSettings Include(bool enabled, const char16_t* path, const char16_t* description) {
  TrafficMonitorSettings::IncludeSettings include;
  include.enabled = enabled;
  include.imagePath = path;
  include.description = description;
  return include;
}

class TrafficMonitorConverter : public ConverterTest {
 protected:
  TrafficMonitorSettings::Settings Get() { return TrafficMonitorSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const TrafficMonitorSettings::Settings& s) {
    TrafficMonitorSettingsConverter::ApplySettings(converter_, s, store_);
  }

  // Declared before product_, so it is initialized first; both come after the base fixture's host_
  // and store_.
  TrafficMonitorSettingsConverter converter_{host_.services()};
  // The product profile exists in every test. product_ refers to the settings object the store
  // holds, so the converter's writes show up in it.
  cProductSettings& product_ = AddSettings<cProductSettings>(product_profile);
};

TEST_F(TrafficMonitorConverter, EveryFieldTravelsWithEachFlagPairInOrder) {
  cTrafficMonitorSettings& monitor = AddSettings<cTrafficMonitorSettings>(monitor_profile);
  // Every flag pair is tried with the values both off and on, so a value or flag bound to the
  // wrong field fails in at least one round.
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      TrafficMonitorSettings::Settings in;
      auto& ports = in.portsMonitoring;
      ports.allPorts = {on, flags.mandatory, flags.locked};
      // Ports 0 and 65535 are the bounds that must pass, and the empty description checks that an
      // empty string travels too.
      ports.ports.QXPOLV_Val = {Port(on, 8080, u"proxy"), Port(true, 0, u""), Port(false, 65535, u"last")};
      SetFlags(ports.ports, flags);
      // useTrafmonIncludes always takes the opposite of enabled, so swapping the two fields fails
      // the round.
      ports.includesSettings.useTrafmonIncludes = {!on, flags.mandatory, flags.locked};
      ports.includesSettings.enabled = {on, flags.mandatory, flags.locked};
      // The includes are not in path order, and the read-back below expects them in the order
      // given.
      ports.includesSettings.includes.QXPOLV_Val = {Include(true, u"b.exe", u"B"), Include(on, u"a.exe", u"")};
      SetFlags(ports.includesSettings.includes, flags);
      in.trafficDecoding.limitTraffic = {on, flags.mandatory, flags.locked};
      Apply(in);
      // The boolean switch is stored in the product as the integer 1 or 0.
      EXPECT_EQ(product_.m_limitTraffic, on ? 1u : 0u);
      ExpectMemberFlags(product_, product_.m_limitTraffic, flags);
      ExpectMemberFlags(monitor, monitor.m_ports, flags);
      ExpectMemberFlags(monitor, monitor.m_includes, flags);
      // All three ports are kept, the two bounds included.
      ASSERT_EQ(monitor.m_ports.count(), 3u);
      EXPECT_EQ(monitor.m_ports[2].m_port, 65535u);

      // Reading back must return each value and each flag pair applied above.
      const TrafficMonitorSettings::Settings out = Get();
      const auto& back = out.portsMonitoring;
      EXPECT_EQ(back.allPorts.QXPOLV_Val, on);
      ASSERT_EQ(back.ports.QXPOLV_Val.size(), 3u);
      EXPECT_EQ(back.ports.QXPOLV_Val[0].enabled, on);
      EXPECT_EQ(back.ports.QXPOLV_Val[0].port, 8080u);
      EXPECT_EQ(Narrow(back.ports.QXPOLV_Val[0].description), "proxy");
      EXPECT_TRUE(back.ports.QXPOLV_Val[1].enabled);
      EXPECT_EQ(back.ports.QXPOLV_Val[1].port, 0u);
      EXPECT_FALSE(back.ports.QXPOLV_Val[2].enabled);
      EXPECT_EQ(back.ports.QXPOLV_Val[2].port, 65535u);
      EXPECT_EQ(Narrow(back.ports.QXPOLV_Val[2].description), "last");
      EXPECT_EQ(back.includesSettings.useTrafmonIncludes.QXPOLV_Val, !on);
      EXPECT_EQ(back.includesSettings.enabled.QXPOLV_Val, on);
      const auto& includes = back.includesSettings.includes.QXPOLV_Val;
      ASSERT_EQ(includes.size(), 2u);
      EXPECT_TRUE(includes[0].enabled);
      EXPECT_EQ(Narrow(includes[0].imagePath), "b.exe");
      EXPECT_EQ(Narrow(includes[0].description), "B");
      EXPECT_EQ(includes[1].enabled, on);
      EXPECT_EQ(Narrow(includes[1].imagePath), "a.exe");
      EXPECT_EQ(out.trafficDecoding.limitTraffic.QXPOLV_Val, on);
      ExpectFlags(back.allPorts, flags);
      ExpectFlags(back.ports, flags);
      ExpectFlags(back.includesSettings.useTrafmonIncludes, flags);
      ExpectFlags(back.includesSettings.enabled, flags);
      ExpectFlags(back.includesSettings.includes, flags);
      ExpectFlags(out.trafficDecoding.limitTraffic, flags);
    }
  }
}

TEST_F(TrafficMonitorConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cTrafficMonitorSettings& monitor = AddSettings<cTrafficMonitorSettings>(monitor_profile);
  // Each row names a compatibility field and its product field. Add rows give the compatibility
  // value and the raw product value it must become. AddWith rows give four lambdas instead: fill
  // the compatibility list, check what the product got, fill the product list directly, and check
  // what was read back.
  DistinctFieldTable<TrafficMonitorSettings::Settings> table;
  table
      .Add(
          "allPorts", [](auto& s) -> auto& { return s.portsMonitoring.allPorts; },
          [&] { return FieldOf(monitor, monitor.m_allPorts); }, true, 1u)
      .AddWith(
          "ports", [](auto& s) -> auto& { return s.portsMonitoring.ports; },
          [&] { return FieldOf(monitor, monitor.m_ports); },
          [](auto& ports) {
            // The two entries differ in every member, so a swap of enabled, port or description
            // between them is caught.
            ports = {Port(false, 8080, u"proxy"), Port(true, 53, u"dns")};
          },
          [](const auto& ports) {
            ASSERT_EQ(ports.count(), 2u);
            EXPECT_EQ(ports[0].m_enabled, 0u);
            EXPECT_EQ(ports[0].m_port, 8080u);
            EXPECT_EQ(Text(ports[0].m_description), u"proxy");
            EXPECT_EQ(ports[1].m_enabled, 1u);
            EXPECT_EQ(ports[1].m_port, 53u);
            EXPECT_EQ(Text(ports[1].m_description), u"dns");
          },
          [](auto& ports) {
            // A zero result means the product list now has one record, and the read must return
            // exactly that record.
            ASSERT_EQ(ports.resize(1), 0);
            ports[0].m_enabled = 0;
            ports[0].m_port = 3128;
            ports[0].m_description = cStringObj(u"squid");
          },
          [](const auto& ports) {
            ASSERT_EQ(ports.size(), 1u);
            EXPECT_FALSE(ports[0].enabled);
            EXPECT_EQ(ports[0].port, 3128u);
            EXPECT_EQ(Wide(ports[0].description), u"squid");
          })
      .Add(
          "useTrafmonIncludes", [](auto& s) -> auto& { return s.portsMonitoring.includesSettings.useTrafmonIncludes; },
          [&] { return FieldOf(monitor, monitor.m_useTrafmonIncludes); }, false, 0u)
      .Add(
          "includesSettings.enabled", [](auto& s) -> auto& { return s.portsMonitoring.includesSettings.enabled; },
          [&] { return FieldOf(monitor, monitor.m_includesEnabled); }, true, 1u)
      .AddWith(
          "includes", [](auto& s) -> auto& { return s.portsMonitoring.includesSettings.includes; },
          [&] { return FieldOf(monitor, monitor.m_includes); },
          [](auto& includes) { includes = {Include(false, u"a.exe", u"A")}; },
          [](const auto& includes) {
            ASSERT_EQ(includes.count(), 1u);
            EXPECT_EQ(includes[0].m_enabled, 0u);
            EXPECT_EQ(Text(includes[0].m_imagePath), u"a.exe");
            EXPECT_EQ(Text(includes[0].m_description), u"A");
          },
          [](auto& includes) {
            ASSERT_EQ(includes.resize(1), 0);
            includes[0].m_enabled = 0;
            includes[0].m_imagePath = cStringObj(u"b.exe");
            includes[0].m_description = cStringObj(u"B");
          },
          [](const auto& includes) {
            ASSERT_EQ(includes.size(), 1u);
            EXPECT_FALSE(includes[0].enabled);
            EXPECT_EQ(Wide(includes[0].imagePath), u"b.exe");
            EXPECT_EQ(Wide(includes[0].description), u"B");
          })
      .Add(
          "limitTraffic", [](auto& s) -> auto& { return s.trafficDecoding.limitTraffic; },
          [&] { return FieldOf(product_, product_.m_limitTraffic); }, false, 0u);
  // Check applies through Apply and reads through Get. The useTrafmonIncludes row uses false, the
  // opposite of the true it reads with no monitor profile.
  table.Check([&](const TrafficMonitorSettings::Settings& s) { Apply(s); }, [&] { return Get(); });
}

TEST_F(TrafficMonitorConverter, WithoutTheMonitorProfileOnlyTheDecodingSwitchTravels) {
  // With the switch cleared and no monitor profile, every list reads empty and every switch reads
  // off, except useTrafmonIncludes, which reads on.
  product_.m_limitTraffic = 0;
  const TrafficMonitorSettings::Settings out = Get();
  EXPECT_FALSE(out.trafficDecoding.limitTraffic.QXPOLV_Val);
  const auto& ports = out.portsMonitoring;
  EXPECT_FALSE(ports.allPorts.QXPOLV_Val);
  EXPECT_TRUE(ports.ports.QXPOLV_Val.empty());
  EXPECT_TRUE(ports.includesSettings.useTrafmonIncludes.QXPOLV_Val);
  EXPECT_FALSE(ports.includesSettings.enabled.QXPOLV_Val);
  EXPECT_TRUE(ports.includesSettings.includes.QXPOLV_Val.empty());
  // No monitor field may carry a mandatory or locked flag while the profile is absent. The loop
  // variable holds both kinds of flag.
  for (const bool mandatory :
       {ports.allPorts.QXPOLV_Mnd, ports.ports.QXPOLV_Mnd, ports.includesSettings.useTrafmonIncludes.QXPOLV_Mnd,
        ports.includesSettings.enabled.QXPOLV_Mnd, ports.includesSettings.includes.QXPOLV_Mnd,
        ports.allPorts.QXPOLV_ValLck, ports.ports.QXPOLV_ValLck,
        ports.includesSettings.useTrafmonIncludes.QXPOLV_ValLck, ports.includesSettings.enabled.QXPOLV_ValLck,
        ports.includesSettings.includes.QXPOLV_ValLck})
    EXPECT_FALSE(mandatory);

  TrafficMonitorSettings::Settings in;
  // Value on, mandatory on, locked off. The port given with it has no monitor profile to go to.
  in.trafficDecoding.limitTraffic = {true, true, false};
  in.portsMonitoring.ports.QXPOLV_Val = {Port(true, 80, u"")};
  Apply(in);
  EXPECT_EQ(product_.m_limitTraffic, 1u);
  ExpectMemberFlags(product_, product_.m_limitTraffic, {true, false});
  // Only the product profile is written, and the apply does not create a monitor profile.
  EXPECT_EQ(store_.written, std::vector<std::string>{product_profile});
  EXPECT_EQ(store_.profiles.count(monitor_profile), 0u);
}

TEST_F(TrafficMonitorConverter, PortsAbove65535AreRefusedAndTheListKept) {
  cTrafficMonitorSettings& monitor = AddSettings<cTrafficMonitorSettings>(monitor_profile);
  TrafficMonitorSettings::Settings kept;
  kept.portsMonitoring.ports.QXPOLV_Val = {Port(true, 443, u"kept")};
  // An earlier list of one port with no flags, which every refused apply must leave as it is.
  Apply(kept);
  // 65536 is the first value out of range, and 0xFFFFFFFF is the largest a uint32_t holds.
  for (const uint32_t port : {65536u, 70000u, 0xFFFFFFFFu}) {
    TrafficMonitorSettings::Settings in;
    // The first port is valid, so the refusal must cover the whole list and not only the bad
    // entry.
    in.portsMonitoring.ports.QXPOLV_Val = {Port(true, 80, u""), Port(true, port, u"")};
    // The refused input carries flags too, and they must not reach the product either.
    SetFlags(in.portsMonitoring.ports, {true, true});
    const std::string message = "port out of range: " + std::to_string(port);
    // The failure must come from the converter's source, with the offending port in its message.
    ExpectCheckFailure([&] { Apply(in); }, source_file.c_str(), 150, message.c_str());
    ASSERT_EQ(monitor.m_ports.count(), 1u);
    EXPECT_EQ(monitor.m_ports[0].m_port, 443u);
    ExpectMemberFlags(monitor, monitor.m_ports, {false, false});
  }
}

TEST_F(TrafficMonitorConverter, EmptyListsEmptyTheProductAndSetTheListFlags) {
  cTrafficMonitorSettings& monitor = AddSettings<cTrafficMonitorSettings>(monitor_profile);
  TrafficMonitorSettings::Settings full;
  full.portsMonitoring.ports.QXPOLV_Val = {Port(true, 1, u"")};
  full.portsMonitoring.includesSettings.includes.QXPOLV_Val = {Include(true, u"x", u"")};
  // Filled first, so the empty apply has records to clear.
  Apply(full);
  TrafficMonitorSettings::Settings empty;
  // The two lists get different flag pairs, so flags written to the wrong list are caught.
  SetFlags(empty.portsMonitoring.ports, {true, false});
  SetFlags(empty.portsMonitoring.includesSettings.includes, {false, true});
  Apply(empty);
  EXPECT_EQ(monitor.m_ports.count(), 0u);
  EXPECT_EQ(monitor.m_includes.count(), 0u);
  ExpectMemberFlags(monitor, monitor.m_ports, {true, false});
  ExpectMemberFlags(monitor, monitor.m_includes, {false, true});
  // SetFlags never touched allPorts, so its flags stay clear.
  ExpectMemberFlags(monitor, monitor.m_allPorts, {false, false});
}

TEST_F(TrafficMonitorConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  // A monitor profile of the wrong type: the decoding switch is already written then.
  AddSettings<cProductSettings>(monitor_profile);
  // A read with monitor settings of the wrong type fails in the converter.
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 111);
  TrafficMonitorSettings::Settings in;
  in.trafficDecoding.limitTraffic.QXPOLV_Val = false;
  // Set to 1 so that the failing apply's write of 0 is visible.
  product_.m_limitTraffic = 1;
  ExpectCheckFailure([&] { Apply(in); }, source_file.c_str(), 138);
  EXPECT_EQ(product_.m_limitTraffic, 0u);

  // Now the product profile holds monitor settings too, and both directions fail at other checks
  // of the converter than above.
  AddSettings<cTrafficMonitorSettings>(product_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 102);
  ExpectCheckFailure([&] { Apply(in); }, source_file.c_str(), 129);
}

}  // namespace
