// The facade's settings operations through the loaded setmorph over the stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "allocation_sweep.h"
#include "components/compatibility_layer/error_codes.h"
#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qorhost/confirmation_doubles.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using facade_host::Host;

constexpr uint32_t file_antivirus = 0xa33d34e0;
constexpr uint32_t amsi = 0x1af8644c;
constexpr uint32_t unsupported = 0x0a318de1;
constexpr qor::result_t access_denied = qor::make_result(0x80000045);
constexpr SettingsType local{0};
constexpr SettingsType policy{1};
constexpr SettingsType local_as_is{4};
const std::string facade_prefix = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::";

std::vector<uint32_t> Ids(const qor::types::vector_t<SettingsInfo>& list) {
  std::vector<uint32_t> ids;
  for (const SettingsInfo& entry : list) ids.push_back(entry.id);
  return ids;
}

// Structures that a converter keeps in a narrower form than the schema's defaults: the values
// that survive the round trip, laid over the defaults.
const std::map<uint32_t, const char*> round_trip_fixtures = {
    // The product only knows whether each kind of compound file is scanned.
    {0x05260a14,
     R"({"compoundFilesSettings":{"installationPackagesScanMode":{"QXPOLV_Val":1},)"
     R"("officeArchivesScanMode":{"QXPOLV_Val":1},"ordinaryArchivesScanMode":{"QXPOLV_Val":1}}})"},
    // The connector always reads one on-premises entry and one exclusion record, from the
    // switches and rule texts its profiles keep.
    {0x1c4d38bb,
     R"({"edrOnPremSettings":{"QXPOLV_Val":[{"ambrikServers":[],"clientPKSPassword":"","clientPinnedCertificate":"",)"
     R"("edrTelemetrySettings":{"clientPKSPassword":"","clientPinnedCertificate":"","collectTelemetry":true,)"
     R"("edrTelemetryServers":[],"enabled":true,"eventLimitExceededPercentage":0,)"
     R"("maxPacketsInFallbackSendIteration":0,"maximumDataTransferTime":0,"maximumNumberOfEventsInHour":0,)"
     R"("maximumNumberOfEventsInPackage":0,"minPacketsInFallbackSendIteration":0,"onlyTaggedEvents":false,)"
     R"("persistentDataPath":"","serverCertificate":"","timeout":0,"useClientPinnedCertificate":false,)"
     R"("useProxy":false,"useRequestCountLimits":false},"enabled":false,"serverCertificate":"",)"
     R"("synchonizationPeriod":300,"timeout":10000,"useClientPinnedCertificate":false}]},)"
     R"("edrTelemetryExclusions":{"QXPOLV_Val":[{"excludeRules":"","includeRules":""}]}})"},
    // An agent address without a port reads back with the default port.
    {0x1f411a9c, R"({"ServerPort":{"QXPOLV_Val":443}})"},
    // The product always grants the rights of saving settings and of exiting.
    {0xcbf6705b,
     R"({"passwordProtection":{"areas":{"saveSettings":{"QXPOLV_Val":true},"exitApplication":{"QXPOLV_Val":true},)"
     R"("exitPolicy":{"QXPOLV_Val":true}}}})"},
};

// Members that a converter rebuilds on every read from the product's own data, whatever was
// applied: the read's value stands for the applied one.
const std::map<uint32_t, const char*> rebuilt_on_read = {{0xc129a0d5, "defaultPreset"}};

// The notification settings keep one pair of flags for their whole event table: every list of
// the preset that names a product component reads the preset type's.
const std::string notification_preset_flags = [] {
  const char* components[] = {"systemAudit", "behaviorDetection", "exploitPrevention", "fileMonitoring", "firewall",
                              "networkThreatProtection", "enterpriseApplicationControl", "deviceControl", "updater",
                              "scanObjects", "integrityCheck", "amsi", "edr", "edrAmbrik", "logInspector",
                              "simOnAccess", "simOnDemand", "orvo", "plcInvestigate", "plcCheck", "siem",
                              "dremoServerBinding", "deviceControlInventory", "entAppControlInventory",
                              "sigmaEventsMonitoring", "keyboardAuthorization", "encryption"};
  std::string json;
  for (const char* component : components) {
    json += std::string(json.empty() ? "" : ",") + "\"" + component + "\":{";
    const char* separator = "";
    for (const char* slot : {"critical", "functionalFailure", "important", "informational"}) {
      json += std::string(separator) + "\"" + slot + "\":{\"QXPOLV_Mnd\":true,\"QXPOLV_ValLck\":true}";
      separator = ",";
    }
    json += "}";
  }
  return "{\"preset\":{" + json + "}}";
}();

// Under a policy with every top-level value mandatory and locked, the flags that the product
// keeps elsewhere: nested values that take their top-level value's flags, and lists whose flags
// the product does not keep.
const std::map<uint32_t, const char*> policy_flag_fixtures = {
    {0xc129a0d5, notification_preset_flags.c_str()},
    {0x89b34538,
     R"({"extendedBluetoothSettings":{"allowHid":{"QXPOLV_Mnd":true,"QXPOLV_ValLck":true}},)"
     R"("hidSettings":{"hidAccessRules":{"QXPOLV_Mnd":true,"QXPOLV_ValLck":true},)"
     R"("trustedHids":{"QXPOLV_Mnd":true,"QXPOLV_ValLck":true}},)"
     R"("mtdSettings":{"mtdAccessRules":{"QXPOLV_Mnd":true,"QXPOLV_ValLck":true},)"
     R"("trustedMtd":{"QXPOLV_Mnd":true,"QXPOLV_ValLck":true}}})"},
    {0xaaab1714,
     R"({"localRules":{"QXPOLV_Mnd":false,"QXPOLV_ValLck":false},)"
     R"("trustedPackagesRules":{"QXPOLV_Mnd":false,"QXPOLV_ValLck":false},)"
     R"("whiteListRules":{"QXPOLV_Mnd":false,"QXPOLV_ValLck":false}})"},
    {0x5fcb0180, R"({"dataDiodeSettings":{"mqttServers":{"QXPOLV_Mnd":true,"QXPOLV_ValLck":true}}})"},
    // The objects scan keeps no switch of its own profile and no flags of its critical-area mark.
    {0x09cd4838,
     R"({"enabled":{"QXPOLV_Mnd":false,"QXPOLV_ValLck":false},)"
     R"("isCriticalAreaScan":{"QXPOLV_Mnd":false,"QXPOLV_ValLck":false}})"},
};

bool AnyStartsWith(const std::vector<std::string>& texts, const std::string& start) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

std::string Json(const Host& host, const qor::any_struct_t& settings) {
  return meta::helpers::ToJson(host.locator.get(), qor::struct_view_t{settings.object(), settings.descriptor(), nullptr})
      .c_str();
}

// The structure with every top-level value mandatory and locked: what a policy of the
// management server sets, so that the flags' way through the product is seen as well.
void SetEveryTopLevelFlag(const Host& host, qor::any_struct_t& settings) {
  Json::Value document;
  std::istringstream(Json(host, settings)) >> document;
  for (const std::string& name : document.getMemberNames()) {
    Json::Value& value = document[name];
    if (!value.isObject() || !value.isMember("QXPOLV_Mnd")) continue;
    value["QXPOLV_Mnd"] = true;
    value["QXPOLV_ValLck"] = true;
  }
  meta::helpers::FromJson(host.locator.get(), qor::string8_t(Json::FastWriter().write(document).c_str()),
                          settings.descriptor()->serId, settings.object());
}

// `into` takes the member's value from `from`.
void TakeMember(const Host& host, const qor::any_struct_t& from, const char* member, qor::any_struct_t& into) {
  Json::Value document;
  std::istringstream(Json(host, from)) >> document;
  Json::Value part;
  part[member] = document[member];
  meta::helpers::FromJson(host.locator.get(), qor::string8_t(Json::FastWriter().write(part).c_str()),
                          into.descriptor()->serId, into.object());
}

class FacadeSettings : public testing::Test {
 protected:
  void TearDown() override {
    hostenv::win32::heap_fail_nth_allocation(0);
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  Host& Start(bool customized = false) {
    host_.emplace(customized);
    host_->FillProduct();
    return *host_;
  }

  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  std::optional<Host> host_;
};

// Each listed id of the local, the policy and the local-as-stored types, as the schema
// constructs it (under the policy type with every top-level value mandatory and locked), is
// applied and read back unchanged (type 6 saves into the host's aggregated store, not the
// profiles). A converter bound later is covered by the same table as long as its profiles are
// in the product (facade_host.h names the settings objects they need).
TEST_F(FacadeSettings, EverySupportedStructureRoundTripsThroughApplyAndGet) {
  for (const SettingsType type : {local, policy, local_as_is}) {
    SCOPED_TRACE(static_cast<uint32_t>(type));
    Host& host = Start();
    ISettingsCompatibilityFacade* facade = host.Facade();
    qor::types::vector_t<SettingsInfo> supported;
    ASSERT_EQ(facade->GetSupportedSettings(&supported, type), 0);
    ASSERT_NE(supported.size(), 0u);
    for (const SettingsInfo& entry : supported) {
      SCOPED_TRACE(entry.id);
      qor::any_struct_t applied = host.DefaultSettings(entry.id);
      if (const auto fixture = round_trip_fixtures.find(entry.id); fixture != round_trip_fixtures.end())
        meta::helpers::FromJson(host.locator.get(), qor::string8_t(fixture->second), entry.id, applied.object());
      if (type == policy) {
        SetEveryTopLevelFlag(host, applied);
        if (const auto fixture = policy_flag_fixtures.find(entry.id); fixture != policy_flag_fixtures.end())
          meta::helpers::FromJson(host.locator.get(), qor::string8_t(fixture->second), entry.id, applied.object());
      }
      ASSERT_EQ(facade->ApplySettings(applied, type), 0) << testing::PrintToString(host.tracer->texts(300));
      qor::any_struct_t read;
      ASSERT_EQ(facade->GetSettings(entry.id, &read, type), 0) << testing::PrintToString(host.tracer->texts(300));
      if (const auto rebuilt = rebuilt_on_read.find(entry.id); rebuilt != rebuilt_on_read.end())
        TakeMember(host, read, rebuilt->second, applied);
      EXPECT_EQ(Json(host, read), Json(host, applied));
      if (type == policy) {
        const auto& required = entry.dependentProfiles[0];
        EXPECT_NE(host.task_manager.policy(required.type.c_str()), nullptr) << "a new policy of the kind";
      }
    }
    if (type == local) {
      EXPECT_FALSE(host.SetProfileCalls().empty()) << "the local profiles are written";
    }
    host_.reset();
  }
}

// The host's store applies each profile that an aggregated save hands it to the product.
void ApplySavedProfiles(Host& host, size_t saves_before) {
  ASSERT_EQ(host.aggregated_store->saves().size(), saves_before + 1) << "one save per apply";
  tollen::Root* root = host.root.root();
  for (const auto& saved : host.aggregated_store->saves().back()) {
    SCOPED_TRACE(saved.profileName);
    cTmProfileInfo record(0);
    cSerStruct* target = &record;
    ASSERT_GE(root->primary->Deserialize(root, &target, saved.data.data(), static_cast<uint32_t>(saved.data.size()), 0),
              0);
    EXPECT_EQ(target, &record);
    ASSERT_GE(host.task_manager.SetProfileInfo(saved.profileName.c_str(), &record, 0, tollen::write_profile_flags), 0);
  }
}

// The product's objects of these ids start all zero here, where the real product has written
// its defaults: their converters refuse the enumeration value 0 that the product never holds
// (heuristic levels, actions, protocol and verification modes, the AMSI work mode). The schema's
// defaults are written first through the host's store, as the product would have them.
const std::set<uint32_t> written_from_defaults_first = {0xa33d34e0, 0xae3bd2ca, 0xf7c41cb3, 0x5fcb0180,
                                                        0xda246c83, 0x05260a14, 0x1af8644c};

// Applies the structure of the id under type 6 with every top-level flag set, lets the host's
// store apply what was saved and reads the structure back.
void RoundTripAggregated(Host& host, uint32_t id) {
  constexpr SettingsType aggregated{6};
  ISettingsCompatibilityFacade* facade = host.Facade();
  if (written_from_defaults_first.count(id) != 0) {
    ASSERT_EQ(facade->ApplySettings(host.DefaultSettings(id), aggregated), 0)
        << testing::PrintToString(host.tracer->texts(300));
    ApplySavedProfiles(host, 0);
  }
  qor::any_struct_t applied = host.DefaultSettings(id);
  if (const auto fixture = round_trip_fixtures.find(id); fixture != round_trip_fixtures.end())
    meta::helpers::FromJson(host.locator.get(), qor::string8_t(fixture->second), id, applied.object());
  SetEveryTopLevelFlag(host, applied);
  if (const auto fixture = policy_flag_fixtures.find(id); fixture != policy_flag_fixtures.end())
    meta::helpers::FromJson(host.locator.get(), qor::string8_t(fixture->second), id, applied.object());
  qor::any_struct_t before;
  ASSERT_EQ(facade->GetSettings(id, &before, aggregated), 0) << testing::PrintToString(host.tracer->texts(300));
  const size_t written = host.SetProfileCalls().size();
  const size_t saves = host.aggregated_store->saves().size();
  ASSERT_EQ(facade->ApplySettings(applied, aggregated), 0) << testing::PrintToString(host.tracer->texts(300));
  EXPECT_EQ(host.SetProfileCalls().size(), written);
  qor::any_struct_t unchanged;
  ASSERT_EQ(facade->GetSettings(id, &unchanged, aggregated), 0);
  EXPECT_EQ(Json(host, unchanged), Json(host, before)) << "the profiles wait for the host's store";

  ApplySavedProfiles(host, saves);
  qor::any_struct_t read;
  ASSERT_EQ(facade->GetSettings(id, &read, aggregated), 0) << testing::PrintToString(host.tracer->texts(300));
  if (const auto rebuilt = rebuilt_on_read.find(id); rebuilt != rebuilt_on_read.end())
    TakeMember(host, read, rebuilt->second, applied);
  EXPECT_EQ(Json(host, read), Json(host, applied));
}

// Type 6 writes nothing to the profiles: its apply hands the written profiles to the host's
// aggregated-settings store, and what that store applies reads back as applied, flags included,
// for every id listed under the type (a converter bound later is covered as well).
TEST_F(FacadeSettings, AggregatedStructuresRoundTripThroughTheHostStore) {
  qor::types::vector_t<SettingsInfo> supported;
  ASSERT_EQ(Start().Facade()->GetSupportedSettings(&supported, SettingsType{6}), 0);
  host_.reset();
  const std::vector<uint32_t> ids = Ids(supported);
  for (const uint32_t listed : {0xc129a0d5u, 0x74d21c32u, 0x6855cf1fu, 0x40b61f3bu, 0x09cd4838u})
    EXPECT_NE(std::find(ids.begin(), ids.end(), listed), ids.end()) << std::hex << listed;
  for (const uint32_t id : ids) {
    SCOPED_TRACE(testing::Message() << std::hex << id);
    RoundTripAggregated(Start(), id);
    host_.reset();
  }
}

TEST_F(FacadeSettings, WithoutAPolicyTheKindIsNotFoundAndUnsupportedIdsAreRefused) {
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  qor::any_struct_t read;
  EXPECT_EQ(facade->GetSettings(amsi, &read, policy), error_codes::eCompatibilitySpecificNotFound);
  EXPECT_TRUE(AnyStartsWith(host.tracer->texts(500), facade_prefix + "GetSettings] "));

  host.tracer->clear();
  EXPECT_EQ(facade->GetSettings(unsupported, &read, local), error_codes::eNotSupportedOrNotInstalled);
  EXPECT_TRUE(AnyStartsWith(host.tracer->texts(500), facade_prefix + "GetSettings] "));
  EXPECT_FALSE(AnyStartsWith(host.tracer->texts(300), facade_prefix + "GetSettings] "));

  host.tracer->clear();
  SettingsInfo info;
  EXPECT_EQ(facade->GetSettingsInfo(unsupported, &info, local), error_codes::eNotSupportedOrNotInstalled);
  EXPECT_TRUE(AnyStartsWith(host.tracer->texts(300), facade_prefix + "GetSettingsInfo] "));
  EXPECT_FALSE(AnyStartsWith(host.tracer->texts(500), facade_prefix + "GetSettingsInfo] "));

  EXPECT_EQ(facade->ApplySettings(qor::any_struct_t(), local), error_codes::eNotSupportedOrNotInstalled)
      << "a structure without descriptor is checked as id 0";
  EXPECT_TRUE(host.SetProfileCalls().empty());
}

TEST_F(FacadeSettings, TheCustomizerNarrowsTheListAndRefusesWhatItChecks) {
  Host& host = Start(true);
  ISettingsCompatibilityFacade* facade = host.Facade();
  host.customizer->keep_only({file_antivirus});
  qor::types::vector_t<SettingsInfo> supported;
  ASSERT_EQ(facade->GetSupportedSettings(&supported, policy), 0);
  EXPECT_EQ(Ids(supported), std::vector<uint32_t>{file_antivirus});

  host.customizer->answer("CheckApplySettings", access_denied);
  EXPECT_EQ(facade->ApplySettings(host.DefaultSettings(amsi), policy), access_denied);
  EXPECT_TRUE(AnyStartsWith(host.tracer->texts(300),
                            "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::ApplySettings] "));
  EXPECT_EQ(host.task_manager.policy("amsi"), nullptr) << "nothing is applied";

  // Only a failure refuses: a positive answer lets the settings through.
  host.tracer->clear();
  host.customizer->answer("CheckApplySettings", qor::results::false_);
  EXPECT_EQ(facade->ApplySettings(host.DefaultSettings(amsi), policy), qor::results::ok);
  EXPECT_NE(host.task_manager.policy("amsi"), nullptr);
  EXPECT_FALSE(AnyStartsWith(host.tracer->texts(300),
                             "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::ApplySettings] "));
}

TEST_F(FacadeSettings, AnAggregatedApplyIsAppliedWholeOrNotAtAll) {
  Host& host = Start(true);
  ISettingsCompatibilityFacade* facade = host.Facade();
  qor::types::vector_t<qor::any_struct_t> both;
  both.push_back(host.DefaultSettings(file_antivirus));
  both.push_back(host.DefaultSettings(amsi));

  host.customizer->answer("CheckApplySettings", access_denied, 2);
  EXPECT_EQ(facade->ApplyAggregatedSettings(both, policy), access_denied);
  EXPECT_EQ(host.customizer->checked_ids(), (std::vector<uint32_t>{file_antivirus, amsi}));
  EXPECT_TRUE(host.SetProfileCalls().empty()) << "neither element is applied";
  EXPECT_EQ(host.task_manager.policy("oas"), nullptr);

  host.customizer->throw_in("CheckApplySettings");
  EXPECT_TRUE(qor::failed(facade->ApplyAggregatedSettings(both, policy))) << "the customizer's exception stays inside";
  EXPECT_TRUE(host.SetProfileCalls().empty());
}

// A scan-object path holding U+0000 before more text would reach the product's string cut
// short at it: the apply fails with the conversion failure instead, and a read still gives the
// path applied before. Zeros that end the path are only its terminator.
TEST_F(FacadeSettings, AScanObjectPathWithAnInnerZeroUnitIsRefusedNotCut) {
  namespace FileAv = dremo_settings_compatibility::orvo::FileAv;
  constexpr qor::result_t conversion_failed = qor::make_result(0xA07F0001);
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  const auto apply = [&](const std::u16string& path) {
    qor::any_struct_t applied = host.DefaultSettings(file_antivirus);
    FileAv::ScanObject object;
    object.type = 5;
    object.path = qor::string16_t(path.data(), static_cast<uint32_t>(path.size()));
    object.settings.scanAction = 1;
    static_cast<FileAv::Settings*>(applied.object())->scanScope.QXPOLV_Val.push_back(object);
    return facade->ApplySettings(applied, local);
  };
  const auto stored_path = [&] {
    qor::any_struct_t read;
    EXPECT_EQ(facade->GetSettings(file_antivirus, &read, local), 0);
    const auto& scope = static_cast<const FileAv::Settings*>(read.object())->scanScope.QXPOLV_Val;
    return scope.size() == 1 ? std::u16string(scope[0].path.data(), scope[0].path.size()) : u"(none)";
  };
  ASSERT_EQ(apply(u"C:\\data"), 0) << testing::PrintToString(host.tracer->texts(300));
  EXPECT_EQ(stored_path(), u"C:\\data");
  EXPECT_EQ(apply(std::u16string(u"C:\\a\0\\b", 6)), conversion_failed);
  EXPECT_EQ(stored_path(), u"C:\\data");
  EXPECT_EQ(apply(std::u16string(u"C:\\b\0\0", 6)), 0);
  EXPECT_EQ(stored_path(), u"C:\\b");
}

// Both write their own members of the one "Product" record: the second keeps the first's.
TEST_F(FacadeSettings, TrafficMonitorAndCloudReputationAppliedTogetherKeepEachOthersMembers) {
  constexpr uint32_t traffic_monitor = 0xf13ceb07;
  constexpr uint32_t cloud_reputation = 0x40b61f3b;
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  qor::types::vector_t<qor::any_struct_t> both;
  for (const uint32_t id : {traffic_monitor, cloud_reputation}) {
    both.push_back(host.DefaultSettings(id));
    SetEveryTopLevelFlag(host, both.back());
  }
  ASSERT_EQ(facade->ApplyAggregatedSettings(both, policy), 0) << testing::PrintToString(host.tracer->texts(300));
  for (const qor::any_struct_t& applied : both) {
    SCOPED_TRACE(applied.descriptor()->serId);
    qor::any_struct_t read;
    ASSERT_EQ(facade->GetSettings(applied.descriptor()->serId, &read, policy), 0);
    EXPECT_EQ(Json(host, read), Json(host, applied));
  }
}

TEST_F(FacadeSettings, AnAggregatedListIsSavedOnceAfterEveryElement) {
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  const std::string saving = facade_prefix + "ApplyAggregatedSettings] saving aggregate settings...";
  EXPECT_EQ(facade->ApplyAggregatedSettings({}, local), 0);
  const auto traced = host.tracer->texts(700);
  EXPECT_EQ(std::count(traced.begin(), traced.end(), saving), 1);

  qor::types::vector_t<qor::any_struct_t> both;
  both.push_back(host.DefaultSettings(file_antivirus));
  both.push_back(host.DefaultSettings(amsi));
  EXPECT_EQ(facade->ApplyAggregatedSettings(both, policy), 0);
  for (const char* kind : {"oas", "amsi"}) EXPECT_NE(host.task_manager.policy(kind), nullptr) << kind;
}

TEST_F(FacadeSettings, DeletingAPolicyThatTheTaskManagerLacksAnswersNotFoundWithItsTrace) {
  Host& host = Start();
  EXPECT_EQ(host.Facade()->DeletePolicyProfile(qor::string8_t("oas")), error_codes::eCompatibilitySpecificNotFound);
  const std::string expected =
      "components/compatibility_layer/orvo_selv/lib/settings_compatibility_facade_impl:496"
      "(error_codes::eCompatibilitySpecificNotFound),(QOR_SUCCEEDED(_result)) failed: result = 0xa07f0003 "
      "(Compatibility specific not found)"
      "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::DeletePolicyProfile]  not found oas";
  EXPECT_EQ(host.tracer->texts(300), std::vector<std::string>{expected});

  ASSERT_EQ(host.Facade()->ApplySettings(host.DefaultSettings(file_antivirus), policy), 0);
  ASSERT_NE(host.task_manager.policy("oas"), nullptr);
  EXPECT_EQ(host.Facade()->DeletePolicyProfile(qor::string8_t("oas")), 0);
  EXPECT_EQ(host.task_manager.policy("oas"), nullptr);
}

TEST_F(FacadeSettings, DescriptionsAreLocalizedOrMarkedMissing) {
  Host& host = Start();
  host.texts->set_text(u"Common", u"AMSI", u"AMSI protection");
  host.texts->set_text(u"Common_special", u"AmsiType", u"Antimalware scan interface");
  host.texts->watch_parameter(u"AmsiType");
  ISettingsCompatibilityFacade* facade = host.Facade();
  qor::string16_t text;
  ASSERT_EQ(facade->GetSupportedSettingsDescription(amsi, policy, &text), 0);
  EXPECT_EQ(std::u16string(text.data(), text.size()), u"AMSI protection");
  const auto calls = host.texts->format_calls();
  const auto call = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.key == u"AMSI"; });
  ASSERT_NE(call, calls.end());
  EXPECT_EQ(call->section, u"Common");
  EXPECT_EQ(call->parameters, (std::map<std::u16string, std::u16string>{{u"AmsiType", u"Antimalware scan interface"}}))
      << "the settings type's name is offered for substitution";

  // File_Monitoring's own text is missing: the description says so.
  ASSERT_EQ(facade->GetSupportedSettingsDescription(file_antivirus, policy, &text), 0);
  EXPECT_EQ(std::u16string(text.data(), text.size()), u"[LOC ERROR] File_Monitoring");

  EXPECT_EQ(facade->GetSupportedSettingsDescription(unsupported, policy, &text), qor::results::not_found);
}

// The cloud reputation network's services handed out as null have not been given: the apply
// of its settings under the level type fails and writes nothing.
TEST_F(FacadeSettings, CloudReputationServicesHandedOutAsNullFailTheApply) {
  constexpr uint32_t cloud_reputation = 0x40b61f3b;
  for (const uint32_t nulled : {IYeltServicesConfirmation::iid, IYeltAgreementProvider::iid}) {
    SCOPED_TRACE(nulled);
    Host& host = Start();
    const auto agreement = qorhost::Ref<qorhost::YeltAgreementProvider>::make();
    const auto confirmation = qorhost::Ref<qorhost::YeltServicesConfirmation>::make();
    host.locator->provide(IYeltAgreementProvider::iid, agreement.get());
    host.locator->provide(IYeltServicesConfirmation::iid, confirmation.get());
    ASSERT_EQ(host.Facade()->ApplySettings(host.DefaultSettings(cloud_reputation), SettingsType{5}), 0);
    const size_t written = host.SetProfileCalls().size();

    host.locator->succeed_with_null(nulled);
    EXPECT_TRUE(qor::failed(host.Facade()->ApplySettings(host.DefaultSettings(cloud_reputation), SettingsType{5})));
    EXPECT_EQ(host.SetProfileCalls().size(), written);
    EXPECT_TRUE(AnyStartsWith(host.tracer->texts(300), facade_prefix + "ApplySettings] "));
    host_.reset();
  }
}

// Out of memory at any allocation of a policy's apply: the failure code with no policy, or the
// policy as applied. The one exception is the recompute of the containers from the written
// policy, which can only follow the write: a failure there answers out of memory and leaves the
// whole policy written and the containers as they were.
TEST_F(FacadeSettings, AnApplyThatRunsOutOfMemoryAnywhereWritesAndLeaksNothing) {
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  const qor::any_struct_t settings = host.DefaultSettings(amsi);
  ASSERT_EQ(facade->ApplySettings(settings, policy), 0);
  const auto stored = [&] {
    qor::any_struct_t read;
    EXPECT_EQ(facade->GetSettings(amsi, &read, policy), 0);
    return Json(host, read);
  };
  const std::string applied = stored();
  size_t calls_before = 0;
  const auto fresh = [&] {
    if (host.task_manager.policy("amsi") != nullptr) {
      ASSERT_EQ(facade->DeletePolicyProfile(qor::string8_t("amsi")), 0);
    }
    calls_before = host.task_manager.calls().size();
  };
  const auto apply = [&] { return facade->ApplySettings(settings, policy); };
  // The task-manager calls of the run from the policy's write on, for the points that fail
  // after it.
  std::vector<std::string> after_write_points;
  const auto good = allocation_sweep::FailEachAllocation(
      host.allocator.get(), fresh, apply, [&](const allocation_sweep::Point& point, qor::result_t result) {
        if (result == 0) {
          EXPECT_EQ(stored(), applied);
          return;
        }
        EXPECT_TRUE(result == qor::results::out_of_memory || result == error_codes::eConversionFailed)
            << std::hex << result;
        if (host.task_manager.policy("amsi") == nullptr) return;
        const auto calls = host.task_manager.calls();
        EXPECT_EQ(result, qor::results::out_of_memory);
        EXPECT_EQ(stored(), applied) << "the policy is written whole";
        const auto write = std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end(),
                                        [](const auto& call) { return call.operation == "SetProfileInfo"; });
        ASSERT_NE(write, calls.end());
        std::string step = testing::PrintToString(point) + ":";
        for (auto call = write; call != calls.end(); ++call) step += " " + call->operation + "(" + call->name + ")";
        after_write_points.push_back(step);
      });
  EXPECT_EQ(good.outcome, 0);
  // The recompute fails at its last allocation, before it reads a child or switches a container.
  ASSERT_EQ(after_write_points.size(), 1u);
  EXPECT_EQ(after_write_points[0], "heap allocation " + std::to_string(good.heap_allocations) + " of " +
                                       std::to_string(good.heap_allocations) + ": SetProfileInfo()");
}

// A host that runs out of memory as it looks a service up has not refused the service: the
// policy's apply and read answer out of memory, never the code of an exception without one, and
// write nothing. A service that only serves the traces may be done without.
TEST_F(FacadeSettings, AServiceLookUpThatRunsOutOfMemoryAnswersOutOfMemory) {
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  const qor::any_struct_t settings = host.DefaultSettings(amsi);
  host.locator->forget_requests();
  ASSERT_EQ(facade->ApplySettings(settings, policy), 0);
  qor::any_struct_t read;
  ASSERT_EQ(facade->GetSettings(amsi, &read, policy), 0);
  const std::vector<uint32_t> asked = host.locator->requested();
  // The look-up that the product's secrets need, which the apply cannot do without.
  ASSERT_NE(std::find(asked.begin(), asked.end(), ISensitiveDataCrypto::iid), asked.end());
  for (const uint32_t iid : asked) {
    SCOPED_TRACE(testing::Message() << "service 0x" << std::hex << iid);
    const qorhost::ServiceLocator::Saved saved = host.locator->save(iid);
    host.locator->fail(iid, qor::results::out_of_memory);
    const size_t written = host.SetProfileCalls().size();
    const qor::result_t applied = facade->ApplySettings(settings, policy);
    const size_t written_after = host.SetProfileCalls().size();
    qor::any_struct_t again;
    const qor::result_t got = facade->GetSettings(amsi, &again, policy);
    host.locator->restore(iid, saved);
    EXPECT_TRUE(applied == 0 || applied == qor::results::out_of_memory) << std::hex << applied;
    EXPECT_TRUE(got == 0 || got == qor::results::out_of_memory) << std::hex << got;
    if (applied != 0) {
      EXPECT_EQ(written_after, written) << "a failed apply wrote the task manager";
    }
    if (iid == ISensitiveDataCrypto::iid) {
      EXPECT_EQ(applied, qor::results::out_of_memory);
      EXPECT_EQ(got, qor::results::out_of_memory);
    }
  }
}

}  // namespace
