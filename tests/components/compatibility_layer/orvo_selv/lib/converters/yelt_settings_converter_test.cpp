#include "converters/yelt_settings_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "converter_test_support.h"

namespace {

using dremo_settings_compatibility::orvo::YeltSettingsConverter;
namespace Yelt = dremo_settings_compatibility::orvo::Yelt;

constexpr char product_profile[] = "Product";
constexpr char provider_profile[] = "YeltInfoProvider";
const std::string source_file = ConvertersFile("yelt_settings_converter");

class YeltConverter : public ConverterTest {
 protected:
  YeltConverter() {
    product_.m_yeltInaccessibleSeverity = 1;
    product_.m_yeltInaccessibleCloudAvModeSeverity = 2;
  }

  Yelt::Settings Get() { return YeltSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const Yelt::Settings& s) { YeltSettingsConverter::ApplySettings(converter_, s, store_); }

  YeltSettingsConverter converter_{host_.services()};
  cProductSettings& product_ = AddSettings<cProductSettings>(product_profile);
  cYeltInfoProviderSettings& provider_ = AddSettings<cYeltInfoProviderSettings>(provider_profile);
};

TEST_F(YeltConverter, EveryFieldTravelsWithEachFlagPair) {
  for (const FlagPair flags : flag_pairs) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked << on);
      Yelt::Settings in;
      in.enableCloudAVMode = {on, flags.mandatory, flags.locked};
      in.useYeltProxy = {on, flags.mandatory, flags.locked};
      in.useQxServers = {!on, flags.mandatory, flags.locked};
      in.yeltInaccessibleSeverity = {on ? 0u : 2u, flags.mandatory, flags.locked};
      in.yeltInaccessibleCloudAvModeSeverity = {on ? 1u : 0u, flags.mandatory, flags.locked};
      in.agreedYeltMd5s.QXPOLV_Val = {u"b1", u"a2"};
      SetFlags(in.agreedYeltMd5s, flags);
      in.requestsAgreement.accepted = {on ? 3u : 7u, flags.mandatory, flags.locked};
      in.statisticsAgreement.accepted = {on ? 0u : 0xFFFFFFFFu, flags.mandatory, flags.locked};
      in.showStatisticsAgreement = {on, flags.mandatory, flags.locked};
      in.settingsRevision = {on ? -5 : INT64_MAX, flags.mandatory, flags.locked};
      Apply(in);
      EXPECT_EQ(product_.m_cloudAvMode, on ? 1u : 0u);
      EXPECT_EQ(product_.m_yeltFlags, on ? 0x1u : 0x2u);
      EXPECT_EQ(provider_.m_showStatisticsAgreement, on ? 1u : 0u);
      ExpectMemberFlags(product_, product_.m_yeltFlags, flags);
      ExpectMemberFlags(provider_, provider_.m_agreedMd5s, flags);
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

TEST_F(YeltConverter, TheSwitchesShareTheFlagWordAndItsFlags) {
  product_.m_yeltFlags = 0x6;
  Yelt::Settings out = Get();
  EXPECT_FALSE(out.useYeltProxy.QXPOLV_Val);
  EXPECT_TRUE(out.useQxServers.QXPOLV_Val);

  out.useYeltProxy = {true, true, false};
  out.useQxServers = {true, false, false};
  Apply(out);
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

  provider_.m_statisticsAgreement.m_state = 1;
  provider_.m_statisticsAgreement.m_stateCopy = 2;
  EXPECT_EQ(Get().statisticsAgreement.accepted.QXPOLV_Val, 1u);
}

TEST_F(YeltConverter, SeveritiesOutsideTheTableAreRefusedBothWays) {
  const char* enum_file = "enum_conversion";
  product_.m_yeltInaccessibleSeverity = 3;
  ExpectCheckFailure([&] { Get(); }, enum_file, 62,
                     "Unsupported value \"3\" for conversion[enum enYeltAccessStateSeverity -> "
                     "enum dremo_settings_compatibility::orvo::Yelt::AccessStateSeverity]");
  product_.m_yeltInaccessibleSeverity = 1;
  product_.m_yeltInaccessibleCloudAvModeSeverity = 3;
  ExpectCheckFailure([&] { Get(); }, enum_file, 62);
  Yelt::Settings in;
  in.yeltInaccessibleCloudAvModeSeverity.QXPOLV_Val = 4;
  ExpectCheckFailure([&] { Apply(in); }, enum_file, 62,
                     "Unsupported value \"4\" for conversion["
                     "enum dremo_settings_compatibility::orvo::Yelt::AccessStateSeverity -> "
                     "enum enYeltAccessStateSeverity]");
}

TEST_F(YeltConverter, SettingsMissingOrOfAnotherTypeAreRefusedInEitherProfile) {
  AddSettings<cTrafficMonitorSettings>(provider_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 51);
  ExpectCheckFailure([&] { Apply(Yelt::Settings()); }, source_file.c_str(), 99);
  AddSettings<cTrafficMonitorSettings>(product_profile);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 46);
  ExpectCheckFailure([&] { Apply(Yelt::Settings()); }, source_file.c_str(), 94);
}

}  // namespace
