// The agent, MDR and EDR converters, and the secrets that the detection-and-response records
// hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "converters/ambrik_settings_converter.h"
#include "converters/edr_settings_converter.h"
#include "converters/mdr_settings_converter.h"
#include "converters/siem_telemetry_settings_converter.h"
#include "distinct_field_table.h"
#include "profile_converter_fixture.h"
#include "qorhost/ref_counted.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::AMBRIKSettingsConverter;
using dremo_settings_compatibility::orvo::EdrSettingsConverter;
using dremo_settings_compatibility::orvo::MDRSettingsConverter;
using dremo_settings_compatibility::orvo::SiemTelemetrySettingsConverter;
namespace AMBRIK = dremo_settings_compatibility::orvo::AMBRIK;
namespace Edr = dremo_settings_compatibility::orvo::Edr;
namespace MDR = dremo_settings_compatibility::orvo::MDR;

// The path prefix, without an extension, that failed-check exceptions report for converter
// sources. Tests append a file name and compare both the file and the line.
constexpr char converters[] = "components/compatibility_layer/orvo_selv/lib/converters/";

// Get and Apply call the converter's static methods with this fixture's converter, its store and
// the "AntiAPT" profile.
class AmbrikAgentConverter : public ProfileConverterTest {
 protected:
  AMBRIK::Settings Get() { return AMBRIKSettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const AMBRIK::Settings& s) { AMBRIKSettingsConverter::ApplySettings(converter_, s, store_, profile_.name); }

  AMBRIKSettingsConverter converter_{host_.services()};
  // GetSettings takes this whole profile; ApplySettings takes only its name.
  const ProfileInfo profile_{qor::string8_t("AntiAPT"), qor::string8_t("antiapt"), true, false};
};

// Apply builds m_serverUrl from the address and the port, and stores only the address's flags on
// that URL. Reading splits the URL back into the two values, and the port gets the same flags as
// the address.
TEST_F(AmbrikAgentConverter, TheHostAndPortTravelAsOneUrlWithTheAddressFlags) {
  auto& agent = AddSettings<cAmbrikAgentSettings>("AntiAPT");
  AMBRIK::Settings settings;
  settings.enabled = {true, true, true};
  settings.ServerAddress = {Text16(u"10.1.2.3"), true, false};
  settings.ServerPort = {8443, false, true};
  Apply(settings);
  EXPECT_EQ(Std16(agent.m_serverUrl), u"https://10.1.2.3:8443/apt/agent/");
  EXPECT_EQ(Flags(agent, agent.m_serverUrl), std::make_pair(true, false)) << "the port's flags are not stored";
  EXPECT_EQ(Record("AntiAPT").m_enabled, 1u);

  // Both fields read back with the address's pair (true,false), even though the port was applied
  // with (false,true).
  const AMBRIK::Settings read = Get();
  EXPECT_EQ(Std16(read.ServerAddress.QXPOLV_Val), u"10.1.2.3");
  EXPECT_EQ(read.ServerPort.QXPOLV_Val, 8443);
  EXPECT_EQ(Flags(read.ServerAddress), std::make_pair(true, false));
  EXPECT_EQ(Flags(read.ServerPort), std::make_pair(true, false));
  EXPECT_EQ(Flags(read.enabled), std::make_pair(true, true));

  // An empty address composes to an empty URL with both flags clear. It reads back with port 443,
  // whatever port was applied.
  settings.ServerAddress = {Text16(u""), false, false};
  settings.ServerPort = {8443, true, true};
  Apply(settings);
  EXPECT_EQ(Std16(agent.m_serverUrl), u"");
  EXPECT_EQ(Flags(agent, agent.m_serverUrl), std::make_pair(false, false));
  EXPECT_EQ(Get().ServerPort.QXPOLV_Val, 443);
}

// The host and the port are one URL, kept under the flags of the host.
TEST_F(AmbrikAgentConverter, EachFieldTravelsBetweenItsOwnMemberAndFieldWithItsOwnFlags) {
  auto& agent = AddSettings<cAmbrikAgentSettings>("AntiAPT");
  cTmProfileSettings& record = Record("AntiAPT");
  const std::u16string url = u"https://agent.example.test:8443/apt/agent/";
  // Each row pairs a settings member with the product field it lands in, together with the value
  // to apply and the value expected in the product.
  DistinctFieldTable<AMBRIK::Settings> table;
  table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
            true, 1u);
  table.Add(
      "ServerAddress", [](auto& s) -> auto& { return s.ServerAddress; },
      [&] { return FieldOf(agent, agent.m_serverUrl); }, std::u16string(u"agent.example.test"), url);
  // ServerPort writes into the same m_serverUrl as ServerAddress and takes its flags, so both rows
  // expect the one composed URL.
  table
      .Add(
          "ServerPort", [](auto& s) -> auto& { return s.ServerPort; },
          [&] { return FieldOf(agent, agent.m_serverUrl); }, 8443, url)
      .SharingFlagsOf("ServerAddress");
  AMBRIK::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();

  // The values and every mask are cleared before FillProduct, so anything Get reads back can only
  // come from what the table stores.
  agent.m_serverUrl.clear();
  record.m_enabled = 0;
  record.m_mandatoryMask = {};
  record.m_lockedMask = {};
  agent.m_mandatoryMask = {};
  agent.m_lockedMask = {};
  table.FillProduct();
  table.ExpectRead(Get());
}

// The host is checked before anything is written. The old URL stays, and the profile switch stays
// off even though enabled was set.
TEST_F(AmbrikAgentConverter, ARefusedHostLeavesTheProfileAsItWas) {
  auto& agent = AddSettings<cAmbrikAgentSettings>("AntiAPT");
  agent.m_serverUrl = Text16(u"https://old:1/apt/agent/");
  AMBRIK::Settings settings;
  settings.enabled.QXPOLV_Val = true;
  settings.ServerAddress.QXPOLV_Val = Text16(u"attacker@old");
  EXPECT_THROW(Apply(settings), qor::CheckFailedException);
  EXPECT_EQ(Std16(agent.m_serverUrl), u"https://old:1/apt/agent/");
  EXPECT_EQ(Record("AntiAPT").m_enabled, 0u);
}

// With no profile in the store, Apply neither creates nor writes anything, while Get throws a
// result-code exception.
TEST_F(AmbrikAgentConverter, AMissingProfileIsSkippedOnApplyAndSettingsOfAnotherTypeFail) {
  AMBRIK::Settings settings;
  settings.enabled.QXPOLV_Val = true;
  Apply(settings);
  EXPECT_TRUE(store_.profiles.empty());
  EXPECT_TRUE(store_.written.empty());
  EXPECT_THROW(Get(), qor::ResultCodeException);

  // A record whose settings object is MDR settings makes both directions fail a check. The
  // expected line pins down which check in the converter source fired.
  AddSettings<cMdrSettings>("AntiAPT");
  const std::string file = std::string(converters) + "ambrik_settings_converter";
  EXPECT_EQ(FailedCheck([&] { Get(); }), std::make_pair(file, 75));
  EXPECT_EQ(FailedCheck([&] { Apply(settings); }), std::make_pair(file, 125));
}

class MdrConverter : public ProfileConverterTest {
 protected:
  MDR::Settings Get() { return MDRSettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const MDR::Settings& s) { MDRSettingsConverter::ApplySettings(converter_, s, store_, profile_.name); }

  MDRSettingsConverter converter_{host_.services()};
  const ProfileInfo profile_{qor::string8_t("MDR"), qor::string8_t("mdr"), true, false};
};

// The MDR switch lands in the component's m_enabled, not in the profile record's. The record keeps
// its 1, and its mandatory flag stays clear.
TEST_F(MdrConverter, TheComponentSwitchAndConfigurationTravelAndTheProfileSwitchStays) {
  auto& mdr = AddSettings<cMdrSettings>("MDR");
  cTmProfileSettings& record = Record("MDR");
  record.m_enabled = 1;
  // The loop runs once with an empty blob and once with bytes that include 0 and 0xFF, so an empty
  // configuration and one holding a zero byte must both round-trip.
  for (const qor::blob_t& configuration : {qor::blob_t(), Bytes({0, 1, 2, 0xFF})}) {
    MDR::Settings settings;
    settings.enabled = {false, true, false};
    settings.configuration = {configuration, false, true};
    Apply(settings);
    EXPECT_EQ(record.m_enabled, 1u);
    EXPECT_FALSE(Flags(record, record.m_enabled).first);
    EXPECT_EQ(mdr.m_enabled, 0u);
    EXPECT_EQ(Flags(mdr, mdr.m_enabled), std::make_pair(true, false));
    EXPECT_EQ(Flags(mdr, mdr.m_configuration), std::make_pair(false, true));

    const MDR::Settings read = Get();
    EXPECT_EQ(read.configuration.QXPOLV_Val, configuration);
    EXPECT_FALSE(read.enabled.QXPOLV_Val);
    EXPECT_EQ(Flags(read.enabled), std::make_pair(true, false));
  }

  // Swapping the record's settings object for EDR settings makes both Get and Apply fail at their
  // type check.
  ASSERT_EQ(record.m_settingsObject.create(cEdrSettings::ser_id), 0);
  const std::string file = std::string(converters) + "mdr_settings_converter";
  EXPECT_EQ(FailedCheck([&] { Get(); }), std::make_pair(file, 16));
  EXPECT_EQ(FailedCheck([&] { Apply(MDR::Settings()); }), std::make_pair(file, 38));
}

// The EDR converter takes only the store. The tests reach its records by the names "Edr",
// "EdrTarvel" and "Killchain".
class EdrConverter : public ProfileConverterTest {
 protected:
  Edr::Settings Get() { return EdrSettingsConverter::GetSettings(store_); }
  void Apply(const Edr::Settings& s) { EdrSettingsConverter::ApplySettings(s, store_); }

  // Each of the three fields gets a different flag pair: (true,false), (false,true) and
  // (true,true). A flag carried to the wrong field therefore shows.
  static Edr::Settings Switched(bool enabled) {
    Edr::Settings settings;
    settings.enabled = {enabled, true, false};
    settings.cloudSandboxSettings.enabled = {true, false, true};
    settings.enabledExtendedIocScan = {true, true, true};
    return settings;
  }

  // The file and line of the failed check, and its message.
  template <typename Call>
  static std::pair<int32_t, std::u16string> Failure(Call&& call) {
    // Only CheckFailedException is caught; any other exception leaves the call.
    try {
      call();
    } catch (const qor::CheckFailedException& e) {
      EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/edr_settings_converter");
      return {e.line(), Std16(e.message())};
    }
    // When nothing throws, the test fails and an empty pair is returned.
    ADD_FAILURE() << "no failed check";
    return {};
  }

  // Built with the fixture, so every test starts with an "Edr" record that holds EDR settings.
  cEdrSettings& edr_ = AddSettings<cEdrSettings>("Edr");
};

// With only "Edr" present, only "Edr" is written.
TEST_F(EdrConverter, WithoutKillchainOnlyEdrIsWrittenAndEdrTarvelIsCarried) {
  Apply(Switched(true));
  EXPECT_EQ(store_.written, std::vector<std::string>{"Edr"});
  cTmProfileSettings& record = Record("Edr");
  EXPECT_EQ(record.m_enabled, 1u);
  EXPECT_EQ(Flags(record, record.m_enabled), std::make_pair(true, false));
  EXPECT_EQ(edr_.m_cloudSandbox.m_enabled, 1u);
  EXPECT_EQ(Flags(edr_.m_cloudSandbox, edr_.m_cloudSandbox.m_enabled), std::make_pair(false, true));
  EXPECT_EQ(edr_.m_extendedIocScan, 1u);
  EXPECT_EQ(Flags(edr_, edr_.m_extendedIocScan), std::make_pair(true, true));

  const Edr::Settings read = Get();
  EXPECT_TRUE(read.enabled.QXPOLV_Val);
  EXPECT_EQ(Flags(read.cloudSandboxSettings.enabled), std::make_pair(false, true));
  EXPECT_EQ(Flags(read.enabledExtendedIocScan), std::make_pair(true, true));

  // Once an "EdrTarvel" record exists, it is written before "Edr", and its own switch stays 0.
  AddSettings<cEdrSettings>("EdrTarvel");
  store_.written.clear();
  Apply(Switched(true));
  EXPECT_EQ(store_.written, (std::vector<std::string>{"EdrTarvel", "Edr"}));
  EXPECT_EQ(Record("EdrTarvel").m_enabled, 0u) << "carried along unchanged";
}

TEST_F(EdrConverter, EachFieldTravelsBetweenItsOwnMemberAndFieldWithItsOwnFlags) {
  cTmProfileSettings& record = Record("Edr");
  cCloudSandboxSettings& sandbox = edr_.m_cloudSandbox;
  DistinctFieldTable<Edr::Settings> table;
  table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
            false, 0u);
  table.Add(
      "cloudSandboxSettings.enabled", [](auto& s) -> auto& { return s.cloudSandboxSettings.enabled; },
      [&] { return FieldOf(sandbox, sandbox.m_enabled); }, true, 1);
  table.Add(
      "enabledExtendedIocScan", [](auto& s) -> auto& { return s.enabledExtendedIocScan; },
      [&] { return FieldOf(edr_, edr_.m_extendedIocScan); }, false, 0);
  // What the table turns off starts on, so that a dropped write shows.
  record.m_enabled = 1;
  edr_.m_extendedIocScan = 1;
  Edr::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();

  // Every mask is cleared before reading, so the flags Get returns can only come from FillProduct.
  for (cPolicyBitsStruct* structure : std::initializer_list<cPolicyBitsStruct*>{&record, &sandbox, &edr_}) {
    structure->m_mandatoryMask = {};
    structure->m_lockedMask = {};
  }
  // The sandbox switch is the one field the table turns on, so it starts off here before the table
  // stores it.
  sandbox.m_enabled = 0;
  table.FillProduct();
  table.ExpectRead(Get());
}

// When a Killchain record exists, turning EDR off also turns Killchain off and marks its switch
// mandatory.
TEST_F(EdrConverter, KillchainIsSwitchedWithEdrAndItsSettingsAreChecked) {
  cTmProfileSettings& killchain = Record("Killchain");
  ASSERT_EQ(killchain.m_settingsObject.create(cKillchainSettings::ser_id), 0);
  killchain.m_enabled = 1;
  Record("Edr").m_enabled = 1;
  Apply(Switched(false));
  EXPECT_EQ(Record("Edr").m_enabled, 0u);
  EXPECT_EQ(killchain.m_enabled, 0u);
  EXPECT_EQ(Flags(killchain, killchain.m_enabled), std::make_pair(true, false));
  EXPECT_FALSE(Get().enabled.QXPOLV_Val);

  // Killchain now holds MDR settings, so both directions fail at their Killchain checks with the
  // same message.
  ASSERT_EQ(killchain.m_settingsObject.create(cMdrSettings::ser_id), 0);
  EXPECT_EQ(Failure([&] { Get(); }), std::make_pair(86, std::u16string(u"Failed to get Killchain task settings")));
  // Reset first, so that a 1 after the failed Apply proves the EDR fields were written before the
  // Killchain check threw.
  edr_.m_extendedIocScan = 0;
  EXPECT_EQ(Failure([&] { Apply(Switched(true)); }),
            std::make_pair(130, std::u16string(u"Failed to get Killchain task settings")));
  EXPECT_EQ(edr_.m_extendedIocScan, 1u) << "Edr was handled before";

  // With EDR's own settings of the wrong type, the failure comes from the EDR checks instead.
  // These sit before the Killchain ones in the source.
  ASSERT_EQ(Record("Edr").m_settingsObject.create(cKillchainSettings::ser_id), 0);
  EXPECT_EQ(Failure([&] { Get(); }), std::make_pair(62, std::u16string(u"Failed to get Edr task settings")));
  EXPECT_EQ(Failure([&] { Apply(Switched(true)); }), std::make_pair(105, std::u16string(u"Failed to get Edr task settings")));
}

// An allocator that reports whether a block still holds the secret when it is freed.
class WatchingAllocator final : public qorhost::RefCounted<WatchingAllocator, qor::IAllocator> {
 public:
  // Records each block's requested size, so Free searches exactly the bytes that were handed out.
  // A size of zero still gets a one-byte block.
  void* QOR_CALL Alloc(uint32_t size) override {
    void* block = std::malloc(size ? size : 1);
    sizes_[block] = size;
    return block;
  }
  void* QOR_CALL Realloc(void*, uint32_t) override { return nullptr; }
  // Counts every non-null free. It counts separately those whose block still holds the secret
  // bytes anywhere within the recorded size.
  void QOR_CALL Free(void* block) override {
    if (block == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(block);
    if (std::search(bytes, bytes + sizes_[block], secret, secret + sizeof secret) != bytes + sizes_[block]) {
      ++freed_with_secret;
    }
    ++freed;
    sizes_.erase(block);
    std::free(block);
  }

  // The bytes that Secret writes into blobs and that Free searches for.
  static constexpr uint8_t secret[] = {'s', '3', 'c', 'r', 'e', 't'};
  int freed = 0;
  int freed_with_secret = 0;

 private:
  std::map<void*, uint32_t> sizes_;
};

class SecretBlobs : public ProfileConverterTest {
 protected:
  // The blob's storage comes from the watching allocator and is reserved to the secret's size, so
  // the block that Free later sees is the one that held the bytes.
  qor::blob_t Secret() {
    qor::blob_t blob{qor::abi_v1_allocator(watcher_.get())};
    blob.reserve(sizeof WatchingAllocator::secret);
    for (const uint8_t b : WatchingAllocator::secret) blob.push_back(b);
    return blob;
  }

  // Held by the fixture, so the counters can still be read after the blobs are freed.
  qor::objptr_t<WatchingAllocator> watcher_ = qor::objptr_t<WatchingAllocator>::attach(new WatchingAllocator);
};

// Six secret blobs are made, one replaced by a converter and five destroyed with their records.
// The test expects all six freed and none still holding the secret.
TEST_F(SecretBlobs, PasswordsAreZeroedBeforeTheirStorageIsFreed) {
  {
    // Overwritten by a converter.
    auto& telemetry = AddSettings<cEdrTelemetrySettings>("SiemTelemetry");
    telemetry.m_clientPksPassword = Secret();
    dremo_settings_compatibility::orvo::SiemTelemetry::Settings settings;
    settings.clientPKSPassword.QXPOLV_Val = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    SiemTelemetrySettingsConverter converter(host_.services());
    SiemTelemetrySettingsConverter::ApplySettings(converter, settings, store_, qor::string8_t("SiemTelemetry"));
    EXPECT_EQ(telemetry.m_clientPksPassword.size(), 9u);
  }
  {
    // Freed with the records that hold them.
    cAmbrikConnectorSettings connector;
    connector.m_clientPksPassword = Secret();
    cOrvoConnectorSettings orvo;
    orvo.m_clientPksPassword = Secret();
    orvo.m_dataDiode.m_credentials.m_password = Secret();
    cMqttSubscriberSettings subscriber;
    subscriber.m_clientPksPassword = Secret();
    subscriber.m_mqtt.m_password = Secret();
  }
  // Clearing the profiles releases the telemetry record as well, so every block has been counted
  // before the checks.
  store_.profiles.clear();
  EXPECT_EQ(watcher_->freed, 6);
  EXPECT_EQ(watcher_->freed_with_secret, 0);
}

}  // namespace
