/*
 * Tests the converter that splits one Yelt::Settings structure across two profiles: a
 * cProductSettings under "Product" and a cYeltInfoProviderSettings under "YeltInfoProvider". The
 * fixture adds both objects and gives the two severities values the converter accepts; Apply
 * writes through the converter and Get reads back. The tests run every field under each flag pair
 * and with two values. They check that the proxy and server switches share one product word and
 * its flags, that an agreement is written to two words but read from the first, and that
 * out-of-table severities are refused. They also check that the traffic monitor and Yelt
 * converters keep apart within one product record, and that a wrong settings type in either
 * profile is refused at the converter's own check.
 */
#include "converters/yelt_settings_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "converter_bindings.h"
#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "settings_dispatch.h"

namespace {

using dremo_settings_compatibility::orvo::YeltSettingsConverter;
namespace Yelt = dremo_settings_compatibility::orvo::Yelt;

constexpr char product_profile[] = "Product";
constexpr char provider_profile[] = "YeltInfoProvider";
// ConvertersFile builds the source path that a failing check in the converter reports.
const std::string source_file = ConvertersFile("yelt_settings_converter");

class YeltConverter : public ConverterTest {
 protected:
  // Severities 1 and 2 are in the table the converter accepts, so tests that never set them can
  // still read.
  YeltConverter() {
    product_.m_yeltInaccessibleSeverity = 1;
    product_.m_yeltInaccessibleCloudAvModeSeverity = 2;
  }

  Yelt::Settings Get() { return YeltSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const Yelt::Settings& s) { YeltSettingsConverter::ApplySettings(converter_, s, store_); }

  YeltSettingsConverter converter_{host_.services()};
  // Both profile objects are created as members, so the references stay bound to the records the
  // converter finds in store_.
  cProductSettings& product_ = AddSettings<cProductSettings>(product_profile);
  cYeltInfoProviderSettings& provider_ = AddSettings<cYeltInfoProviderSettings>(provider_profile);
};

TEST_F(YeltConverter, EveryFieldTravelsWithEachFlagPair) {
  // Each flag pair is tried with both switch values, and every field is set from that pair, so a
  // flag dropped on any member fails.
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      Yelt::Settings in;
      in.enableCloudAVMode = {on, flags.mandatory, flags.locked};
      in.useYeltProxy = {on, flags.mandatory, flags.locked};
      // useQxServers is set opposite to useYeltProxy; from the checks below, proxy is bit 0x1 and
      // servers bit 0x2 of m_yeltFlags, so on gives 0x1 and off gives 0x2.
      in.useQxServers = {!on, flags.mandatory, flags.locked};
      in.yeltInaccessibleSeverity = {on ? 0u : 2u, flags.mandatory, flags.locked};
      in.yeltInaccessibleCloudAvModeSeverity = {on ? 1u : 0u, flags.mandatory, flags.locked};
      in.agreedYeltMd5s.QXPOLV_Val = {u"b1", u"a2"};
      SetFlags(in.agreedYeltMd5s, flags);
      in.requestsAgreement.accepted = {on ? 3u : 7u, flags.mandatory, flags.locked};
      // 0xFFFFFFFF and INT64_MAX check that the largest values pass without truncation.
      in.statisticsAgreement.accepted = {on ? 0u : 0xFFFFFFFFu, flags.mandatory, flags.locked};
      in.showStatisticsAgreement = {on, flags.mandatory, flags.locked};
      in.settingsRevision = {on ? -5 : INT64_MAX, flags.mandatory, flags.locked};
      Apply(in);
      EXPECT_EQ(product_.m_cloudAvMode, on ? 1u : 0u);
      EXPECT_EQ(product_.m_yeltFlags, on ? 0x1u : 0x2u);
      EXPECT_EQ(provider_.m_showStatisticsAgreement, on ? 1u : 0u);
      ExpectMemberFlags(product_, product_.m_yeltFlags, flags);
      ExpectMemberFlags(provider_, provider_.m_agreedMd5s, flags);
      // Both words of each agreement must carry the flags of the one accepted field.
      for (const cYeltAgreement* agreement : {&provider_.m_requestsAgreement, &provider_.m_statisticsAgreement}) {
        ExpectMemberFlags(*agreement, agreement->m_state, flags);
        ExpectMemberFlags(*agreement, agreement->m_stateCopy, flags);
      }

      const Yelt::Settings out = Get();
      EXPECT_EQ(out.enableCloudAVMode.QXPOLV_Val, on);
      EXPECT_EQ(out.useYeltProxy.QXPOLV_Val, on);
      EXPECT_EQ(out.useQxServers.QXPOLV_Val, !on);
      EXPECT_EQ(static_cast<uint32_t>(out.yeltInaccessibleSeverity.QXPOLV_Val), on ? 0u : 2u);
      EXPECT_EQ(static_cast<uint32_t>(out.yeltInaccessibleCloudAvModeSeverity.QXPOLV_Val), on ? 1u : 0u);
      ASSERT_EQ(out.agreedYeltMd5s.QXPOLV_Val.size(), 2u);
      EXPECT_EQ(Narrow(out.agreedYeltMd5s.QXPOLV_Val[0]), "b1");
      EXPECT_EQ(Narrow(out.agreedYeltMd5s.QXPOLV_Val[1]), "a2");
      EXPECT_EQ(out.requestsAgreement.accepted.QXPOLV_Val, on ? 3u : 7u);
      EXPECT_EQ(out.statisticsAgreement.accepted.QXPOLV_Val, on ? 0u : 0xFFFFFFFFu);
      EXPECT_EQ(out.showStatisticsAgreement.QXPOLV_Val, on);
      EXPECT_EQ(out.settingsRevision.QXPOLV_Val, on ? -5 : INT64_MAX);
      ExpectFlags(out.enableCloudAVMode, flags);
      ExpectFlags(out.useYeltProxy, flags);
      ExpectFlags(out.useQxServers, flags);
      ExpectFlags(out.yeltInaccessibleSeverity, flags);
      ExpectFlags(out.yeltInaccessibleCloudAvModeSeverity, flags);
      ExpectFlags(out.agreedYeltMd5s, flags);
      ExpectFlags(out.requestsAgreement.accepted, flags);
      ExpectFlags(out.statisticsAgreement.accepted, flags);
      ExpectFlags(out.showStatisticsAgreement, flags);
      ExpectFlags(out.settingsRevision, flags);
    }
  }
}

// An agreement's state as a row: both of the agreement's words are written, the first read.
DistinctFieldTable<Yelt::Settings>::RawRow AgreementRow(const char* name, Yelt::UserAgreement Yelt::Settings::*field,
                                                        cYeltAgreement& agreement, uint32_t written, uint32_t read) {
  // The write direction sets the accepted value and expects it in both words with the same flags.
  return {name,
          [field, written](Yelt::Settings& s, FlagPair flags) {
            (s.*field).accepted.QXPOLV_Val = written;
            SetFlags((s.*field).accepted, flags);
          },
          [&agreement, written](FlagPair flags) {
            EXPECT_EQ(agreement.m_state, written);
            EXPECT_EQ(agreement.m_stateCopy, written);
            ExpectMemberFlags(agreement, agreement.m_state, flags);
            ExpectMemberFlags(agreement, agreement.m_stateCopy, flags);
          },
          [&agreement, read](FlagPair flags) {
            // The copy is given read + 1 and no flags, so a read taken from the copy instead of
            // the first word would show as a wrong value and wrong flags.
            agreement.m_state = read;
            agreement.m_stateCopy = read + 1;
            SetMemberBits(agreement, agreement.m_state, flags);
            SetMemberBits(agreement, agreement.m_stateCopy, {false, false});
          },
          [field, read](const Yelt::Settings& s, FlagPair flags) {
            EXPECT_EQ((s.*field).accepted.QXPOLV_Val, read);
            ExpectFlags((s.*field).accepted, flags);
          }};
}

TEST_F(YeltConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  DistinctFieldTable<Yelt::Settings> table;
  table
      .Add(
          "enableCloudAVMode", [](auto& s) -> auto& { return s.enableCloudAVMode; },
          [&] { return FieldOf(product_, product_.m_cloudAvMode); }, true, 1u)
      // Both switches are bits of one product word with one pair of flags; the written
      // switch and the read one differ, so a swap of the bits shows either way.
      .AddRaw({"useYeltProxy and useQxServers",
               [](Yelt::Settings& s, FlagPair flags) {
                 // Proxy off and servers on must give 0x2, the servers bit alone.
                 s.useYeltProxy = {false, flags.mandatory, flags.locked};
                 s.useQxServers = {true, flags.mandatory, flags.locked};
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(product_.m_yeltFlags, 0x2u);
                 ExpectMemberFlags(product_, product_.m_yeltFlags, flags);
               },
               [&](FlagPair flags) {
                 // The read side sets only the proxy bit, the reverse of what was written, so
                 // swapped bits fail in either direction.
                 product_.m_yeltFlags = 0x1;
                 SetMemberBits(product_, product_.m_yeltFlags, flags);
               },
               [](const Yelt::Settings& s, FlagPair flags) {
                 EXPECT_TRUE(s.useYeltProxy.QXPOLV_Val);
                 EXPECT_FALSE(s.useQxServers.QXPOLV_Val);
                 ExpectFlags(s.useYeltProxy, flags);
                 ExpectFlags(s.useQxServers, flags);
               }})
      .Add(
          "yeltInaccessibleSeverity", [](auto& s) -> auto& { return s.yeltInaccessibleSeverity; },
          [&] { return FieldOf(product_, product_.m_yeltInaccessibleSeverity); }, 2u, 2u)
      .Add(
          "yeltInaccessibleCloudAvModeSeverity", [](auto& s) -> auto& { return s.yeltInaccessibleCloudAvModeSeverity; },
          [&] { return FieldOf(product_, product_.m_yeltInaccessibleCloudAvModeSeverity); }, 0u, 0u)
      .AddWith(
          "agreedYeltMd5s", [](auto& s) -> auto& { return s.agreedYeltMd5s; },
          [&] { return FieldOf(provider_, provider_.m_agreedMd5s); },
          [](auto& md5s) {
            // b1 comes before a2 so the check shows the order is kept rather than sorted.
            md5s = {u"b1", u"a2"};
          },
          [](const auto& md5s) {
            ASSERT_EQ(md5s.size(), 2u);
            EXPECT_EQ(Wide(md5s[0]), u"b1");
            EXPECT_EQ(Wide(md5s[1]), u"a2");
          },
          [](auto& md5s) { md5s = {u"c3"}; },
          [](const auto& md5s) {
            ASSERT_EQ(md5s.size(), 1u);
            EXPECT_EQ(Wide(md5s[0]), u"c3");
          })
      .AddRaw(
          AgreementRow("requestsAgreement", &Yelt::Settings::requestsAgreement, provider_.m_requestsAgreement, 3, 5))
      .AddRaw(AgreementRow("statisticsAgreement", &Yelt::Settings::statisticsAgreement, provider_.m_statisticsAgreement,
                           7, 9))
      .Add(
          "showStatisticsAgreement", [](auto& s) -> auto& { return s.showStatisticsAgreement; },
          [&] { return FieldOf(provider_, provider_.m_showStatisticsAgreement); }, false, uint8_t{0})
      .Add(
          "settingsRevision", [](auto& s) -> auto& { return s.settingsRevision; },
          [&] { return FieldOf(provider_, provider_.m_settingsRevision); }, int64_t{-5}, int64_t{-5});
  // Check drives every row through Apply and Get with the flag pairs the table chooses.
  table.Check([&](const Yelt::Settings& s) { Apply(s); }, [&] { return Get(); });
}

TEST_F(YeltConverter, TheSwitchesShareTheFlagWordAndItsFlags) {
  // 0x6 holds the servers bit 0x2 and bit 0x4 but not the proxy bit 0x1, so the read gives proxy
  // off and servers on.
  product_.m_yeltFlags = 0x6;
  Yelt::Settings out = Get();
  EXPECT_FALSE(out.useYeltProxy.QXPOLV_Val);
  EXPECT_TRUE(out.useQxServers.QXPOLV_Val);

  // The two switches carry different flags; after the apply the shared word has neither flag set,
  // and both switches read back with that same cleared pair.
  out.useYeltProxy = {true, true, false};
  out.useQxServers = {true, false, false};
  Apply(out);
  // Both switches on set 0x1 and 0x2, and bit 0x4, which neither switch owns, is kept: 0x6 becomes
  // 0x7.
  EXPECT_EQ(product_.m_yeltFlags, 0x7u) << "bit 0x4 is kept";
  ExpectMemberFlags(product_, product_.m_yeltFlags, {false, false});
  const Yelt::Settings back = Get();
  ExpectFlags(back.useYeltProxy, {false, false});
  ExpectFlags(back.useQxServers, {false, false});
}

TEST_F(YeltConverter, AnAgreementLandsInBothWordsAndReadsTheFirst) {
  Yelt::Settings in;
  in.requestsAgreement.accepted.QXPOLV_Val = 3;
  Apply(in);
  EXPECT_EQ(provider_.m_requestsAgreement.m_state, 3u);
  EXPECT_EQ(provider_.m_requestsAgreement.m_stateCopy, 3u);

  // The two words are given different values, and the read answers the first, 1.
  provider_.m_statisticsAgreement.m_state = 1;
  provider_.m_statisticsAgreement.m_stateCopy = 2;
  EXPECT_EQ(Get().statisticsAgreement.accepted.QXPOLV_Val, 1u);
}

TEST_F(YeltConverter, SeveritiesOutsideTheTableAreRefusedBothWays) {
  const char* enum_file = "enum_conversion";
  // 3 is outside the severity table, so the read stops in the enum conversion with a message that
  // names both enums.
  product_.m_yeltInaccessibleSeverity = 3;
  ExpectCheckFailure([&] { Get(); }, enum_file, 62,
                     "Unsupported value \"3\" for conversion[enum enYeltAccessStateSeverity -> "
                     "enum dremo_settings_compatibility::orvo::Yelt::AccessStateSeverity]");
  // The first severity is set back to a valid value, so the failure that follows comes from the
  // second severity alone.
  product_.m_yeltInaccessibleSeverity = 1;
  product_.m_yeltInaccessibleCloudAvModeSeverity = 3;
  ExpectCheckFailure([&] { Get(); }, enum_file, 62);
  Yelt::Settings in;
  // 4 is refused in the apply direction, with the enums named in the opposite order.
  in.yeltInaccessibleCloudAvModeSeverity.QXPOLV_Val = 4;
  ExpectCheckFailure([&] { Apply(in); }, enum_file, 62,
                     "Unsupported value \"4\" for conversion["
                     "enum dremo_settings_compatibility::orvo::Yelt::AccessStateSeverity -> "
                     "enum enYeltAccessStateSeverity]");
}

// The traffic monitor and the Yelt converters write disjoint members of the one "Product"
// record that a request hands out.
TEST_F(YeltConverter, TrafficMonitorAndYeltKeepEachOthersProductMembers) {
  using dremo_settings_compatibility::SettingsManager;
  using TrafficMonitor = dremo_settings_compatibility::orvo::TrafficMonitorSettings::Settings;
  // A real manager built over the dispatch routes, so each structure reaches its own converter.
  SettingsManager manager(
      host_.services(), dremo_settings_compatibility::SettingsType(1),
      dremo_settings_compatibility::SettingsDispatch<dremo_settings_compatibility::ConverterFor>::routes);

  {
    qor::any_struct_t traffic = compatibility_layer::CreateSettingsObject(host_.services(), 0xf13ceb07);
    auto& decoding = static_cast<TrafficMonitor*>(traffic.object())->trafficDecoding.limitTraffic;
    decoding = {false, true, true};
    // The traffic monitor structure is applied first; the Yelt apply that follows must not reset
    // the member it wrote.
    manager.ApplySettings(traffic, store_);
    qor::any_struct_t yelt = compatibility_layer::CreateSettingsObject(host_.services(), 0x40b61f3b);
    auto& cloud = static_cast<Yelt::Settings*>(yelt.object())->enableCloudAVMode;
    cloud = {true, false, true};
    manager.ApplySettings(yelt, store_);

    // Each product member holds the value and flags from its own apply.
    EXPECT_EQ(product_.m_limitTraffic, 0u);
    EXPECT_EQ(product_.m_cloudAvMode, 1u);
    ExpectMemberFlags(product_, product_.m_limitTraffic, {true, true});
    ExpectMemberFlags(product_, product_.m_cloudAvMode, {false, true});
    const qor::any_struct_t read = manager.GetSettings(0xf13ceb07, store_);
    const auto& back = static_cast<const TrafficMonitor*>(read.object())->trafficDecoding.limitTraffic;
    EXPECT_FALSE(back.QXPOLV_Val);
    ExpectFlags(back, {true, true});
  }
  // Once the held structures leave the block, every block taken from the host allocator has been
  // released.
  EXPECT_EQ(host_.allocator->live_blocks(), 0);
}

TEST_F(YeltConverter, SettingsMissingOrOfAnotherTypeAreRefusedInEitherProfile) {
  // With a wrong type only in the provider profile, both operations stop at the provider check.
  AddSettings<cTrafficMonitorSettings>(provider_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 51);
  ExpectCheckFailure([&] { Apply(Yelt::Settings()); }, source_file.c_str(), 99);
  // Once Product is wrong too, both operations stop at the Product check, which comes first in
  // each direction.
  AddSettings<cTrafficMonitorSettings>(product_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 46);
  ExpectCheckFailure([&] { Apply(Yelt::Settings()); }, source_file.c_str(), 94);
}

}  // namespace
