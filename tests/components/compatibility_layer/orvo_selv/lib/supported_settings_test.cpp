/*
 * Tests how SettingsManager lists and describes its supported settings: each type's ids in the
 * order of settings_lists, their dependent profiles with names, types and required flags, the
 * allocators of the returned vectors, the description map built through a caller-given text
 * function, and the level-700 traces of listing. Profile, IdsOf and EntriesOf turn the returned
 * vectors into plain std types so gtest can compare them, and ProfilesOf also checks that no
 * profile is marked installed.
 */
#include "supported_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "manager_fixture.h"
#include "settings_lists.h"

namespace {

using dremo_settings_compatibility::SettingsDescriptions;
using dremo_settings_compatibility::SettingsManager;

// Plain copy of a ProfileInfo's name, type and required flag; the defaulted equality compares them
// member by member.
struct Profile {
  std::string name;
  std::string type;
  bool required;

  friend bool operator==(const Profile&, const Profile&) = default;
};

std::vector<Profile> ProfilesOf(const qor::types::vector_t<dremo_settings_compatibility::ProfileInfo>& profiles) {
  std::vector<Profile> read;
  for (const auto& p : profiles) {
    // Every listed profile must have installed false.
    EXPECT_FALSE(p.installed);
    read.push_back({std::string(p.name.data(), p.name.size()), std::string(p.type.data(), p.type.size()), p.required});
  }
  return read;
}

std::vector<uint32_t> IdsOf(const qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>& list) {
  std::vector<uint32_t> ids;
  for (const auto& info : list) ids.push_back(info.id);
  return ids;
}

std::vector<std::pair<uint32_t, std::vector<Profile>>> EntriesOf(
    const qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>& list) {
  std::vector<std::pair<uint32_t, std::vector<Profile>>> entries;
  for (const auto& info : list) entries.emplace_back(info.id, ProfilesOf(info.dependentProfiles));
  return entries;
}

// The description name of every id, before the caller's text function.
const std::map<uint32_t, std::u16string> description_names = {
    {0x023dae9a, u"KeyboardAuthorization"}, {0x02ca7e1d, u"DeviceControlInventory"},
    {0x05260a14, u"Scan_ContextScan"},      {0x08348de2, u"FirewallSettingsManager"},
    {0x089c84ac, u"PerfAnalyzer"},          {0x09cd4838, u"Scan_Objects"},
    {0x0a318de1, u"UpdaterTaskName"},       {0x10be7501, u"NetworkIsolation"},
    {0x13d87c0b, u"Edr"},                   {0x18e34122, u"SystemIntegrityMonitor"},
    {0x1a60f361, u"NetworkIsolationStop"},  {0x1af8644c, u"AMSI"},
    {0x1c4d38bb, u"AmbrikConnector"},       {0x1f411a9c, u"AntiAPT"},
    {0x20cb9910, u"OvalScanTask"},          {0x212f4182, u"QuarantineFile"},
    {0x2b28c511, u"SystemIntegrityMonitorOnAccessTask"},
    {0x2ced1703, u"PlcInvestigateTask"},    {0x3fbbaaad, u"DiskEncryption"},
    {0x40b61f3b, u"YELT"},                  {0x44dcec50, u"DeleteFile"},
    {0x4e7946b1, u"ModifyInstallationOrvo"}, {0x5fcb0180, u"OrvoConnector"},
    {0x609e877e, u"RemediationEngine"},     {0x6855cf1f, u"SigmaEventsMonitoring"},
    {0x6ba438ad, u"PreventionTask"},        {0x74d21c32, u"LogInspector"},
    {0x8070507b, u"RunProgram"},            {0x81021fe5, u"BitlockerProtection"},
    {0x89b34538, u"DeviceControl"},         {0x98648e1f, u"GetFile"},
    {0x9bcb0c27, u"Exclusions"},            {0xa00fd8b5, u"IntegrityCheck"},
    {0xa23d5680, u"Inventory_Scan"},        {0xa32c16d0, u"PlcCheckTask"},
    {0xa33d34e0, u"File_Monitoring"},       {0xaaab1714, u"EntAppControl"},
    {0xab8d0fc7, u"Encryption"},            {0xae3bd2ca, u"ExploitPrevention"},
    {0xbc643d12, u"ids"},                   {0xc129a0d5, u"NotificationSettings"},
    {0xcbf6705b, u"Miscellaneous"},         {0xd09fd7b4, u"Wipe"},
    {0xda246c83, u"SystemIntegrityMonitorOnDemandTask"},
    {0xdc1586f2, u"MDR"},                   {0xe391bc03, u"NetworkIsolationStart"},
    {0xe585cffb, u"ModifyInstallationSelv"}, {0xe6a864e0, u"SiemTelemetry"},
    {0xecd2a91b, u"Rollback"},              {0xf13ceb07, u"MonitoredPorts"},
    {0xf3975576, u"DremoServerBinding"},    {0xf7c41cb3, u"BehaviorDetection"},
    {0xf8feb72a, u"KillProcess"},           {0xfb5602ca, u"IocScanTask"},
};

// Wraps a name in angle brackets so tests can see that the text function, not the raw name, made
// the description.
qor::string16_t Bracketed(const qor::string16_t& name) {
  qor::string16_t text(u"<");
  text.append(name);
  text.append(u">");
  return text;
}

using SupportedSettings = ManagerTest;

TEST_F(SupportedSettings, EachTypeListsItsIdsInOrderWithFreshProfilesOnTheProcessHeap) {
  // Each type's ids must equal its settings_lists entry in order; both the list and each profile
  // vector have a null allocator, and every id has at least one profile.
  for (const uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(type);
    const auto list = Manager(type).GetSupportedSettings();
    EXPECT_EQ(IdsOf(list), *settings_lists::Of(type));
    EXPECT_EQ(list.get_allocator().get(), nullptr);
    for (const auto& info : list) {
      EXPECT_EQ(info.dependentProfiles.get_allocator().get(), nullptr);
      EXPECT_FALSE(ProfilesOf(info.dependentProfiles).empty());
    }
  }
}

TEST_F(SupportedSettings, DependentProfilesKeepTheirOrderAndRequiredFlags) {
  // An id listed under both types is stored twice, the type-2 profiles replacing the type-1 ones.
  const std::map<uint32_t, std::vector<Profile>> expected = {
      {0xab8d0fc7, {{"Encryption", "encryption", true}, {"DiskEncryption", "fde", true}}},
      {0x9bcb0c27,
       {{"Product", "Product", false}, {"TrustedZoneTask", "trusted_zone_task", false}, {"ApplicationManager", "appman", false}}},
      {0x13d87c0b,
       {{"Edr", "edr", true},
        {"EdrTarvel", "edr_tarvel", false},
        {"Killchain", "antimalware.killchain.killchain_task", false}}},
      {0x0a318de1, {{"Updater", "updater", true}}},
      {0x3fbbaaad, {{"DiskEncryption", "fde", true}}},
      {0xcbf6705b, {{"Product", "Product", true}, {"TrustedZoneTask", "trusted_zone_task", false}}},
  };
  std::map<uint32_t, std::vector<Profile>> found;
  for (const uint32_t type : {1u, 2u}) {
    for (const auto& info : Manager(type).GetSupportedSettings())
      if (expected.count(info.id) != 0) found[info.id] = ProfilesOf(info.dependentProfiles);
  }
  // Equality also proves that each expected id was found in at least one of the two lists.
  EXPECT_EQ(found, expected);
}

TEST_F(SupportedSettings, TypesOneFourAndFiveShareListAndDescriptions) {
  const auto text = [](const qor::string16_t& name) { return Bracketed(name); };
  const auto list = EntriesOf(Manager(1).GetSupportedSettings());
  // Type 1's entries and descriptions are the reference that types 4 and 5 must match.
  const SettingsDescriptions map = Manager(1).GetSupportedSettingsDescriptions(text);
  for (const uint32_t type : {4u, 5u}) {
    EXPECT_EQ(EntriesOf(Manager(type).GetSupportedSettings()), list);
    EXPECT_EQ(Manager(type).GetSupportedSettingsDescriptions(text), map);
  }
}

TEST_F(SupportedSettings, DescriptionsHoldTheListsIdsAscendingWithTheTextOfTheirNames) {
  for (const uint32_t type : {0u, 1u, 2u, 3u, 6u}) {
    SCOPED_TRACE(type);
    std::vector<qor::string16_t> asked;
    // The text function records each name it gets and brackets it.
    const SettingsDescriptions map = Manager(type).GetSupportedSettingsDescriptions([&](const qor::string16_t& name) {
      asked.push_back(name);
      return Bracketed(name);
    });
    const std::vector<uint32_t>& list = *settings_lists::Of(type);
    // The function is asked once per listed id.
    ASSERT_EQ(asked.size(), list.size());
    std::vector<uint32_t> keys;
    for (const auto& [id, description] : map) {
      keys.push_back(id);
      EXPECT_EQ(std::u16string(description.data(), description.size()), u"<" + description_names.at(id) + u">");
    }
    // Map keys come out ascending while the list keeps its own order; together they equal the
    // sorted list, so no id is lost or added.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::vector<uint32_t> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // The text function is asked in the list's order.
    EXPECT_EQ(std::u16string(asked.front().data(), asked.front().size()), description_names.at(list.front()));
  }
}

TEST_F(SupportedSettings, AnEmptyTextFunctionFailsAtTheFirstEntry) {
  // An empty std::function throws bad_function_call on its first call, and that exception passes
  // out of the manager.
  EXPECT_THROW(Manager(0).GetSupportedSettingsDescriptions({}), std::bad_function_call);
}

TEST_F(SupportedSettings, TheListIsTracedAfterBeginWithItsProfiles) {
  // Under type 0 the TwoBound routes yield one entry, traced with its profiles; NoneBound under
  // type 3 yields an empty list.
  Manager<fakes::TwoBound>(0).GetSupportedSettings();
  Manager<fakes::NoneBound>(3).GetSupportedSettings();
  Manager(0).GetSupportedSettingsDescriptions([](const qor::string16_t& name) { return name; });
  // Type 9 has no list: the begin record is traced, then the call fails as not implemented with no
  // end record.
  const Outcome outcome = RunOperation([&] { Manager(9).GetSupportedSettings(); });
  EXPECT_EQ(outcome.message, u"SettingsManager::GetSupportedSettings: Not implemented");

  const std::string prefix = "[dremo_settings_compatibility::SettingsManager::";
  // Each construction traces its type first; the end record writes profiles without their required
  // flags, and descriptions trace one record with empty text.
  const std::vector<std::string> expected = {
      prefix + "SettingsManager] type = 0",
      prefix + "GetSupportedSettings] begin",
      prefix + "GetSupportedSettings] end: data = [ { \"id\": 0x9bcb0c27, \"dependentProfiles\": [ "
               "{ \"name\": \"Product\", \"type\": \"Product\" },"
               "{ \"name\": \"TrustedZoneTask\", \"type\": \"trusted_zone_task\" },"
               "{ \"name\": \"ApplicationManager\", \"type\": \"appman\" } ] } ]",
      prefix + "SettingsManager] type = 3",
      prefix + "GetSupportedSettings] begin",
      prefix + "GetSupportedSettings] end: data = [  ]",
      prefix + "SettingsManager] type = 0",
      prefix + "GetSupportedSettingsDescriptions] ",
      prefix + "SettingsManager] type = 9",
      prefix + "GetSupportedSettings] begin",
  };
  EXPECT_EQ(host_.tracer->texts(700), expected);
}

TEST_F(SupportedSettings, TwoEntriesAreJoinedByACommaWithoutBlank) {
  // Under type 2 the TwoBound routes yield only the encryption id, whose two profiles exercise the
  // separator.
  const auto list = Manager<fakes::TwoBound>(2).GetSupportedSettings();
  ASSERT_EQ(IdsOf(list), (std::vector<uint32_t>{0xab8d0fc7}));
  qor::string8_t text;
  qor::text::string_writer_t<qor::string8_t> writer(text);
  WriteDependentProfiles(writer, list[0].dependentProfiles);
  // Profiles are joined by a comma with no blank, while a blank pads each bracket.
  EXPECT_EQ(std::string(text.data(), text.size()),
            "[ { \"name\": \"Encryption\", \"type\": \"encryption\" },{ \"name\": \"DiskEncryption\", \"type\": \"fde\" } ]");
}

}  // namespace
