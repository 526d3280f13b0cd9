/*
 * Tests the three network isolation converters, for the settings, the start task and the stop
 * task, each reading and writing a product structure held in its own named profile of a
 * ProfileStore. AddProfile creates a structure of the wanted type in a profile, and the fixture's
 * wrappers call each converter's static GetSettings with a ProfileInfo and ApplySettings with the
 * profile name. Exclusion rules convert field by field: an optional product data source becomes 0,
 * 1 or 2, an octet list becomes a version and a little-endian address, and the IPv6 zone is
 * dropped. The rule helpers and DistinctFieldTable give every field and every rule its own values,
 * so a swapped or stale field shows.
 */
#include "converters/network_isolation_settings_converter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "catalogue_host.h"
#include "check_failure.h"
#include "converter_table.h"
#include "distinct_field_table.h"
#include "product_test_structures.h"
#include "profile_store.h"

namespace {

using dremo_settings_compatibility::ConverterTraits;
using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::NetworkIsolationSettingsConverter;
using dremo_settings_compatibility::orvo::NetworkIsolationStartSettingsConverter;
using dremo_settings_compatibility::orvo::NetworkIsolationStopSettingsConverter;
namespace ni = dremo_settings_compatibility::orvo::NetworkIsolation;

// Path prefix that the local ExpectCheckFailure passes on, so that expected failures must come
// from the network isolation converter source.
constexpr char source_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/network_isolation_settings_converter";

// Converts each char16_t to one char, which is enough for the ASCII texts compared here.
std::string Narrow(const qor::string16_t& text) { return std::string(text.begin(), text.end()); }

// Fixes the source file, so that each test gives only the place in that source and the expected
// message.
template <typename F>
void ExpectCheckFailure(F&& call, int32_t line, const std::string& message) {
  ::ExpectCheckFailure(call, source_file, line, message);
}

// A ProfileInfo built from the name alone, with the other arguments held the same for every
// profile.
ProfileInfo Profile(const char* name) { return ProfileInfo(qor::string8_t(name), qor::string8_t(""), true, false); }

class NetworkIsolationConverters : public ProductStructuresTest {
 protected:
  template <typename Structure>
  Structure& AddProfile(const char* name) {
    cTmProfileSettings& record = store_.profiles[name].m_settings;
    // create returns 0 on success; the returned reference points into the profile's settings
    // object, which the converters read and write.
    EXPECT_EQ(record.m_settingsObject.create(Structure::ser_id), 0);
    return *static_cast<Structure*>(record.m_settingsObject.get());
  }

  ni::Settings GetSettings() {
    return NetworkIsolationSettingsConverter::GetSettings(settings_converter_, store_, Profile("NetworkIsolation"));
  }
  void ApplySettings(const ni::Settings& s) {
    NetworkIsolationSettingsConverter::ApplySettings(settings_converter_, s, store_,
                                                     qor::string8_t("NetworkIsolation"));
  }
  ni::StartTaskSettings GetStart() {
    return NetworkIsolationStartSettingsConverter::GetSettings(start_converter_, store_,
                                                               Profile("NetworkIsolationStart"));
  }
  void ApplyStart(const ni::StartTaskSettings& s) {
    NetworkIsolationStartSettingsConverter::ApplySettings(start_converter_, s, store_,
                                                          qor::string8_t("NetworkIsolationStart"));
  }
  ni::StopTaskSettings GetStop() {
    return NetworkIsolationStopSettingsConverter::GetSettings(stop_converter_, store_, Profile("NetworkIsolationStop"));
  }
  void ApplyStop(const ni::StopTaskSettings& s) {
    NetworkIsolationStopSettingsConverter::ApplySettings(stop_converter_, s, store_,
                                                         qor::string8_t("NetworkIsolationStop"));
  }

  // Members are built in declaration order, so host_ exists before the converters that take its
  // services.
  CatalogueHost host_{locator_, provider_};
  NetworkIsolationSettingsConverter settings_converter_{host_.services()};
  NetworkIsolationStartSettingsConverter start_converter_{host_.services()};
  NetworkIsolationStopSettingsConverter stop_converter_{host_.services()};
  ProfileStore store_;
};

TEST_F(NetworkIsolationConverters, ComponentsMissingOrOfAnotherTypeAreRefused) {
  // All three profiles hold a structure of an unrelated type, so every read and every write must
  // fail its converter's type check.
  for (const char* name : {"NetworkIsolation", "NetworkIsolationStart", "NetworkIsolationStop"})
    AddProfile<cMacSpoofingProtectionSettings>(name);
  ExpectCheckFailure([&] { GetSettings(); }, 338, "eiid = 512");
  ExpectCheckFailure([&] { GetStart(); }, 204, "eiid = 512");
  // The stop task's read fails with an empty message, while the other two reads name the interface
  // id.
  ExpectCheckFailure([&] { GetStop(); }, 272, "");
  ExpectCheckFailure([&] { ApplySettings({}); }, 358, "");
  ExpectCheckFailure([&] { ApplyStart({}); }, 230, "");
  ExpectCheckFailure([&] { ApplyStop({}); }, 297, "");
  // With the object reset, the start task fails at the same check and with the same message as for
  // a wrong type.
  store_.profiles["NetworkIsolationStart"].m_settings.m_settingsObject.reset();
  ExpectCheckFailure([&] { GetStart(); }, 204, "eiid = 512");
}

TEST_F(NetworkIsolationConverters, DataSourcesFollowTheirTable) {
  struct Case {
    std::optional<uint32_t> product;
    uint32_t compatibility;
  };
  auto& product = AddProfile<cNetworkIsolationSettings>("NetworkIsolation");
  // Absent source reads as 2, and the product values 0 and 1 read as themselves.
  for (const Case c : {Case{std::nullopt, 2}, Case{0u, 0}, Case{1u, 1}}) {
    SCOPED_TRACE(c.compatibility);
    product.m_exclusionRules.clear();
    // present is 1 only when the case gives a product value.
    product.m_exclusionRules.emplace_back().m_dataSource = {c.product.value_or(0), static_cast<uint8_t>(c.product ? 1 : 0)};
    const ni::Settings read = GetSettings();
    ASSERT_EQ(read.exclusionRules.QXPOLV_Val.size(), 1u);
    EXPECT_EQ(read.exclusionRules.QXPOLV_Val[0].dataSource, c.compatibility);
    // Overwritten before Apply, so that both present and value must be written again to match the
    // case.
    product.m_exclusionRules[0].m_dataSource = {9, 1};
    ApplySettings(read);
    EXPECT_EQ(product.m_exclusionRules[0].m_dataSource.present, c.product ? 1 : 0);
    EXPECT_EQ(product.m_exclusionRules[0].m_dataSource.value, c.product.value_or(0));
  }

  // 7 is no known product source, and a settings source of 3 is unknown when writing.
  product.m_exclusionRules[0].m_dataSource = {7, 1};
  ExpectCheckFailure([&] { GetSettings(); }, 82, "Unknown value of DataSource: 7");
  ni::Settings settings;
  settings.exclusionRules.QXPOLV_Val.emplace_back().dataSource = 3;
  ExpectCheckFailure([&] { ApplySettings(settings); }, 163, "Unknown value of source: 3");
}

TEST_F(NetworkIsolationConverters, RulesRoundTripWithTheFlagsOfTheirListAndLoseTheZone) {
  auto& product = AddProfile<cNetworkIsolationSettings>("NetworkIsolation");
  ni::Settings settings;
  settings.isolationDuration = {3600, true, false};
  ni::NetworkExclusionRule rule;
  rule.name = u"dns";
  rule.remoteAddress.enabled = true;
  // Sixteen octets give an IPv6 address that ends in 1.
  for (uint8_t octet = 0; octet < 16; ++octet) rule.remoteAddress.ip.octets.push_back(octet == 15 ? 1 : 0xFE);
  // The zone is not kept by the product structure and reads back empty.
  rule.remoteAddress.ip.zoneIPv6 = u"eth0";
  rule.protocol = {true, 17};
  rule.localPorts = {true, {{53, 53}}};
  // Disabled port ranges are still stored and read back.
  rule.remotePorts = {false, {{1, 2}, {3, 4}}};
  rule.dataSource = 1;
  rule.applications = {true, {u"C:\\a.exe", u"C:\\b.exe"}};
  // A four-octet address with data source 2, which writes the product source as absent.
  ni::NetworkExclusionRule v4;
  v4.remoteAddress.ip.octets = {10, 0, 0, 1};
  v4.dataSource = 2;
  // The list's flags, not mandatory and locked, go to the product's mandatory and locked mask bits
  // of m_exclusionRules.
  settings.exclusionRules = {{rule, v4}, false, true};
  ApplySettings(settings);

  EXPECT_EQ(product.m_isolationDuration, 3600u);
  ASSERT_EQ(product.m_exclusionRules.size(), 2u);
  EXPECT_EQ(product.m_exclusionRules[0].m_remoteAddress.m_version, 6u);
  // The last octet is stored first, so m_address[0] holds the 1.
  EXPECT_EQ(product.m_exclusionRules[0].m_remoteAddress.m_address[0], 1) << "little-endian 128-bit number";
  EXPECT_EQ(product.m_exclusionRules[1].m_remoteAddress.m_version, 4u);
  EXPECT_EQ(product.m_exclusionRules[1].m_dataSource.present, 0);
  EXPECT_TRUE(product.TestPolicyBit(product.m_lockedMask, &product.m_exclusionRules));
  EXPECT_FALSE(product.TestPolicyBit(product.m_mandatoryMask, &product.m_exclusionRules));

  const ni::Settings read = GetSettings();
  EXPECT_EQ(read.isolationDuration.QXPOLV_Val, 3600u);
  // The duration's flags come back as written: mandatory and not locked.
  EXPECT_TRUE(read.isolationDuration.QXPOLV_Mnd);
  EXPECT_FALSE(read.isolationDuration.QXPOLV_ValLck);
  EXPECT_FALSE(read.exclusionRules.QXPOLV_Mnd);
  EXPECT_TRUE(read.exclusionRules.QXPOLV_ValLck);
  ASSERT_EQ(read.exclusionRules.QXPOLV_Val.size(), 2u);
  const ni::NetworkExclusionRule& back = read.exclusionRules.QXPOLV_Val[0];
  EXPECT_EQ(Narrow(back.name), "dns");
  EXPECT_TRUE(back.remoteAddress.enabled);
  EXPECT_EQ(back.remoteAddress.ip.octets, rule.remoteAddress.ip.octets);
  EXPECT_TRUE(back.remoteAddress.ip.zoneIPv6.empty());
  EXPECT_TRUE(back.protocol.enabled);
  EXPECT_EQ(back.protocol.id, 17);
  EXPECT_TRUE(back.localPorts.enabled);
  ASSERT_EQ(back.localPorts.portRange.size(), 1u);
  EXPECT_EQ(back.localPorts.portRange[0].start, 53);
  EXPECT_FALSE(back.remotePorts.enabled);
  ASSERT_EQ(back.remotePorts.portRange.size(), 2u);
  EXPECT_EQ(back.remotePorts.portRange[1].end, 4);
  EXPECT_EQ(back.dataSource, 1u);
  EXPECT_TRUE(back.applications.enabled);
  ASSERT_EQ(back.applications.paths.size(), 2u);
  EXPECT_EQ(Narrow(back.applications.paths[1]), "C:\\b.exe");
  EXPECT_EQ(read.exclusionRules.QXPOLV_Val[1].remoteAddress.ip.octets, v4.remoteAddress.ip.octets);
  EXPECT_EQ(read.exclusionRules.QXPOLV_Val[1].dataSource, 2u);

  // An address of another size fails after the duration has been written.
  settings.isolationDuration.QXPOLV_Val = 7;
  settings.exclusionRules.QXPOLV_Val[1].remoteAddress.ip.octets = {1, 2, 3};
  EXPECT_THROW(ApplySettings(settings), qor::CheckFailedException);
  EXPECT_EQ(product.m_isolationDuration, 7u);
  // The rule list keeps its two earlier entries, so the failing write does not replace it.
  EXPECT_EQ(product.m_exclusionRules.size(), 2u);
}

// Rule k of a distinct-value table: its numbers and texts its own, and switch i on when bit
// k % 3 of i + 1 is set, so that any two of the five switches differ in one of three rules.
bool RuleSwitch(uint32_t k, uint32_t i) { return ((i + 1) >> (k % 3) & 1) != 0; }
// Appends the digit u'0' + k, so k stays below 10; for k = 3 this gives "rule 3".
std::u16string RuleText(const char16_t* text, uint32_t k) { return text + std::u16string(1, u'0' + k); }

// Rule k of the distinct-value table; for k = 1, RuleSwitch turns remoteAddress off, since 1 >> 1
// & 1 is 0, and protocol on, since 2 >> 1 & 1 is 1.
ni::NetworkExclusionRule DistinctRule(uint32_t k) {
  ni::NetworkExclusionRule rule;
  rule.name = qor::string16_t(RuleText(u"rule ", k).c_str());
  rule.remoteAddress = {RuleSwitch(k, 0), {}};
  // The product stores these octets reversed, so ExpectProductRule finds k in m_address[0] and 10
  // in m_address[3].
  rule.remoteAddress.ip.octets = {10, 0, 0, static_cast<uint8_t>(k)};
  rule.protocol = {RuleSwitch(k, 1), static_cast<uint8_t>(6 + k)};
  rule.localPorts = {RuleSwitch(k, 2), {{static_cast<uint16_t>(100 + k), static_cast<uint16_t>(110 + k)}}};
  rule.remotePorts = {RuleSwitch(k, 3), {{static_cast<uint16_t>(200 + k), static_cast<uint16_t>(210 + k)}}};
  // Always 0 or 1, so the product source is always present.
  rule.dataSource = k % 2;
  rule.applications = {RuleSwitch(k, 4), {qor::string16_t(RuleText(u"C:\\app", k).c_str())}};
  return rule;
}

// Checks the product rule that Apply wrote from DistinctRule(k).
void ExpectProductRule(const cNetworkIsolationRule& rule, uint32_t k) {
  SCOPED_TRACE(k);
  EXPECT_EQ(Narrow(rule.m_name), Narrow(qor::string16_t(RuleText(u"rule ", k).c_str())));
  EXPECT_EQ(rule.m_remoteAddress.m_version, 4u);
  EXPECT_EQ(rule.m_remoteAddress.m_address[0], k);
  EXPECT_EQ(rule.m_remoteAddress.m_address[3], 10u);
  EXPECT_EQ(rule.m_remoteAddressEnabled, RuleSwitch(k, 0) ? 1u : 0u);
  EXPECT_EQ(rule.m_protocolId, 6 + k);
  EXPECT_EQ(rule.m_protocolEnabled, RuleSwitch(k, 1) ? 1u : 0u);
  ASSERT_EQ(rule.m_localPorts.size(), 1u);
  EXPECT_EQ(rule.m_localPorts[0].m_start, 100 + k);
  EXPECT_EQ(rule.m_localPorts[0].m_end, 110 + k);
  EXPECT_EQ(rule.m_localPortsEnabled, RuleSwitch(k, 2) ? 1u : 0u);
  ASSERT_EQ(rule.m_remotePorts.size(), 1u);
  EXPECT_EQ(rule.m_remotePorts[0].m_start, 200 + k);
  EXPECT_EQ(rule.m_remotePorts[0].m_end, 210 + k);
  EXPECT_EQ(rule.m_remotePortsEnabled, RuleSwitch(k, 3) ? 1u : 0u);
  EXPECT_EQ(rule.m_dataSource.present, 1u);
  EXPECT_EQ(rule.m_dataSource.value, k % 2);
  ASSERT_EQ(rule.m_applications.size(), 1u);
  EXPECT_EQ(Narrow(rule.m_applications[0]), Narrow(qor::string16_t(RuleText(u"C:\\app", k).c_str())));
  EXPECT_EQ(rule.m_applicationsEnabled, RuleSwitch(k, 4) ? 1u : 0u);
}

// Writes the product-side counterpart of rule k for read tests; the address bytes are cleared
// first because only two of them are set.
void FillProductRule(cNetworkIsolationRule& rule, uint32_t k) {
  rule.m_name = qor::string16_t(RuleText(u"rule ", k).c_str());
  rule.m_remoteAddress.m_version = 4;
  for (uint8_t& byte : rule.m_remoteAddress.m_address) byte = 0;
  rule.m_remoteAddress.m_address[0] = static_cast<uint8_t>(k);
  rule.m_remoteAddress.m_address[3] = 10;
  rule.m_remoteAddressEnabled = RuleSwitch(k, 0) ? 1 : 0;
  rule.m_protocolId = static_cast<uint8_t>(6 + k);
  rule.m_protocolEnabled = RuleSwitch(k, 1) ? 1 : 0;
  rule.m_localPorts.clear();
  rule.m_localPorts.push_back({static_cast<uint16_t>(100 + k), static_cast<uint16_t>(110 + k)});
  rule.m_localPortsEnabled = RuleSwitch(k, 2) ? 1 : 0;
  rule.m_remotePorts.clear();
  rule.m_remotePorts.push_back({static_cast<uint16_t>(200 + k), static_cast<uint16_t>(210 + k)});
  rule.m_remotePortsEnabled = RuleSwitch(k, 3) ? 1 : 0;
  rule.m_dataSource = {k % 2, 1};
  rule.m_applications.clear();
  rule.m_applications.push_back(qor::string16_t(RuleText(u"C:\\app", k).c_str()));
  rule.m_applicationsEnabled = RuleSwitch(k, 4) ? 1 : 0;
}

// Checks the settings rule that GetSettings read from a product rule filled by FillProductRule(k).
void ExpectRule(const ni::NetworkExclusionRule& rule, uint32_t k) {
  SCOPED_TRACE(k);
  EXPECT_EQ(Narrow(rule.name), Narrow(qor::string16_t(RuleText(u"rule ", k).c_str())));
  EXPECT_EQ(rule.remoteAddress.enabled, RuleSwitch(k, 0));
  // The product's four reversed bytes read back as the octets 10, 0, 0, k.
  EXPECT_EQ(rule.remoteAddress.ip.octets, (ni::NetworkExclusionRule(DistinctRule(k)).remoteAddress.ip.octets));
  EXPECT_EQ(rule.protocol.enabled, RuleSwitch(k, 1));
  EXPECT_EQ(rule.protocol.id, 6 + k);
  EXPECT_EQ(rule.localPorts.enabled, RuleSwitch(k, 2));
  ASSERT_EQ(rule.localPorts.portRange.size(), 1u);
  EXPECT_EQ(rule.localPorts.portRange[0].start, 100 + k);
  EXPECT_EQ(rule.localPorts.portRange[0].end, 110 + k);
  EXPECT_EQ(rule.remotePorts.enabled, RuleSwitch(k, 3));
  ASSERT_EQ(rule.remotePorts.portRange.size(), 1u);
  EXPECT_EQ(rule.remotePorts.portRange[0].start, 200 + k);
  EXPECT_EQ(rule.remotePorts.portRange[0].end, 210 + k);
  EXPECT_EQ(rule.dataSource, k % 2);
  EXPECT_EQ(rule.applications.enabled, RuleSwitch(k, 4));
  ASSERT_EQ(rule.applications.paths.size(), 1u);
  EXPECT_EQ(Narrow(rule.applications.paths[0]), Narrow(qor::string16_t(RuleText(u"C:\\app", k).c_str())));
}

// The rules as a row of a table: rules 0 to 2 written, 3 to 5 read.
template <typename Settings, typename Product>
void AddRulesRow(DistinctFieldTable<Settings>& table, Product& product) {
  // The arguments are the row name, the settings and product accessors, then the settings fill,
  // product check, product fill and settings check.
  table.AddWith(
      "exclusionRules", [](auto& s) -> auto& { return s.exclusionRules; },
      [&] { return FieldOf(product, product.m_exclusionRules); },
      [](auto& rules) {
        rules.clear();
        // Rules 0 to 2 are written and rules 3 to 5 are read, so a value left over from the write
        // cannot pass the read check.
        for (uint32_t k = 0; k < 3; ++k) rules.push_back(DistinctRule(k));
      },
      [](const auto& rules) {
        ASSERT_EQ(rules.size(), 3u);
        for (uint32_t k = 0; k < 3; ++k) ExpectProductRule(rules[k], k);
      },
      [](auto& rules) {
        rules.clear();
        for (uint32_t k = 3; k < 6; ++k) FillProductRule(rules.emplace_back(), k);
      },
      [](const auto& rules) {
        ASSERT_EQ(rules.size(), 3u);
        // The read rules are numbered from 0, so rule k sits at k - 3.
        for (uint32_t k = 3; k < 6; ++k) ExpectRule(rules[k - 3], k);
      });
}

TEST_F(NetworkIsolationConverters, EachFieldOfTheSettingsTravelsWithItsOwnValueAndFlags) {
  auto& product = AddProfile<cNetworkIsolationSettings>("NetworkIsolation");
  DistinctFieldTable<ni::Settings> table;
  table.Add(
      "isolationDuration", [](auto& s) -> auto& { return s.isolationDuration; },
      [&] { return FieldOf(product, product.m_isolationDuration); }, 3600u, 3600u);
  AddRulesRow(table, product);
  // Check drives the table through the settings converter's apply and get wrappers.
  table.Check([&](const ni::Settings& s) { ApplySettings(s); }, [&] { return GetSettings(); });
}

TEST_F(NetworkIsolationConverters, EachFieldOfTheStartTaskTravelsWithItsOwnValueAndFlags) {
  auto& product = AddProfile<cNetworkIsolationStartTaskSettings>("NetworkIsolationStart");
  DistinctFieldTable<ni::StartTaskSettings> table;
  // The start task adds a 64-bit response id to the duration and the rules.
  table
      .Add(
          "responseId", [](auto& s) -> auto& { return s.responseId; },
          [&] { return FieldOf(product, product.m_responseId); }, uint64_t{0x1122334455667788},
          uint64_t{0x1122334455667788})
      .Add(
          "isolationDuration", [](auto& s) -> auto& { return s.isolationDuration; },
          [&] { return FieldOf(product, product.m_isolationDuration); }, 90u, 90u);
  AddRulesRow(table, product);
  table.Check([&](const ni::StartTaskSettings& s) { ApplyStart(s); }, [&] { return GetStart(); });
}

TEST_F(NetworkIsolationConverters, TheStartTaskReadsItsDurationWhateverTheFlagAndSetsTheFlag) {
  auto& product = AddProfile<cNetworkIsolationStartTaskSettings>("NetworkIsolationStart");
  product.m_responseId = 0x1122334455667788ull;
  product.m_isolationDuration = 90;
  // The has-duration flag is clear, yet the duration is still read.
  product.m_hasIsolationDuration = 0;
  product.m_exclusionRules.emplace_back().m_dataSource = {0, 1};
  ni::StartTaskSettings read = GetStart();
  EXPECT_EQ(read.responseId.QXPOLV_Val, 0x1122334455667788ull);
  EXPECT_EQ(read.isolationDuration.QXPOLV_Val, 90u);
  ASSERT_EQ(read.exclusionRules.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(read.exclusionRules.QXPOLV_Val[0].dataSource, 0u);

  read.responseId = {5, true, true};
  // A duration of 0 is still written, and the has-duration flag is set to 1 regardless.
  read.isolationDuration = {0, false, true};
  ApplyStart(read);
  EXPECT_EQ(product.m_hasIsolationDuration, 1);
  EXPECT_EQ(product.m_responseId, 5u);
  EXPECT_EQ(product.m_isolationDuration, 0u);
  const ni::StartTaskSettings again = GetStart();
  EXPECT_TRUE(again.responseId.QXPOLV_Mnd);
  EXPECT_TRUE(again.responseId.QXPOLV_ValLck);
  EXPECT_FALSE(again.isolationDuration.QXPOLV_Mnd);
  EXPECT_TRUE(again.isolationDuration.QXPOLV_ValLck);
  // The mandatory bit goes to the duration field, not to the has-duration flag.
  EXPECT_FALSE(product.TestPolicyBit(product.m_mandatoryMask, &product.m_hasIsolationDuration));
}

TEST_F(NetworkIsolationConverters, TheStopTaskCarriesOnlyItsResponseId) {
  auto& product = AddProfile<cNetworkIsolationStopTaskSettings>("NetworkIsolationStop");
  product.m_responseId = 42;
  // Only the mandatory mask bit is set, so the read value is mandatory and not locked.
  product.m_mandatoryMask.Set(product.GetFieldIndex(&product.m_responseId), true);
  const ni::StopTaskSettings read = GetStop();
  EXPECT_EQ(read.responseId.QXPOLV_Val, 42u);
  EXPECT_TRUE(read.responseId.QXPOLV_Mnd);
  EXPECT_FALSE(read.responseId.QXPOLV_ValLck);
  // The written flags replace the read ones: mandatory is cleared and locked is set.
  ApplyStop({{7, false, true}});
  EXPECT_EQ(product.m_responseId, 7u);
  EXPECT_FALSE(product.TestPolicyBit(product.m_mandatoryMask, &product.m_responseId));
  EXPECT_TRUE(product.TestPolicyBit(product.m_lockedMask, &product.m_responseId));
}

TEST_F(NetworkIsolationConverters, TheSettingsAreDescribedAsNetworkIsolation) {
  EXPECT_EQ(ConverterTraits<NetworkIsolationSettingsConverter>::GetDescriptionName(), u"NetworkIsolation");
  // The start converter names exactly one profile it depends on, with its own type string.
  const auto profiles = ConverterTraits<NetworkIsolationStartSettingsConverter>::GetDependentProfiles();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].name, qor::string8_t("NetworkIsolationStart"));
  EXPECT_EQ(profiles[0].type, qor::string8_t("xdr_networkisolation_start"));
}

TEST_F(NetworkIsolationConverters, ConverterObjectsNeedTheLocatorsAllocatorAndTracer) {
  const auto bare = qorhost::Ref<qorhost::ServiceLocator>::make();
  // A locator that provides only the tracer: the settings converter cannot get its allocator and
  // throws, while the stop converter is still built.
  bare->provide(qor::ITracer::iid, host_.tracer.get());
  EXPECT_THROW(NetworkIsolationSettingsConverter{bare.get()}, qor::GetInterfaceException);
  EXPECT_NO_THROW(NetworkIsolationStopSettingsConverter{bare.get()});
  const auto no_tracer = qorhost::Ref<qorhost::ServiceLocator>::make();
  // A locator that provides only the allocator: the settings converter is built, while the start
  // converter needs the tracer and throws.
  no_tracer->provide(qor::IAllocator::iid, host_.allocator.get());
  EXPECT_NO_THROW(NetworkIsolationSettingsConverter{no_tracer.get()});
  EXPECT_THROW(NetworkIsolationStartSettingsConverter{no_tracer.get()}, qor::GetInterfaceException);
}

}  // namespace
