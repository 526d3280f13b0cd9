#pragma once

// A host of the loaded setmorph over the stand-ins, as the framework host offers it: the
// schema module's metainfo provider, the older framework's root and task manager with a
// small product, and the doubles of the host services. Its facade is the module's, created
// through the facade's class; with `customized` the host offers a customizer first.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "components/compatibility_layer/settings_manager.h"
#include "components/compatibility_layer/settings_manager_factory.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "hostenv/win32_controls.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_factory.h"
#include "qor/interfaces/struct_serializer.h"
#include "qorhost/allocator.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/installation_info.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/localized_text_provider.h"
#include "qorhost/meta_info_provider.h"
#include "qorhost/module_loader.h"
#include "qorhost/oval_service.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/settings_customizer.h"
#include "qorhost/settings_store_doubles.h"
#include "qorhost/struct_serializer.h"
#include "qorhost/task_manager_provider.h"
#include "qorhost/tracer.h"
#include "schema/structures.h"
#include "tollenhost/root_object.h"
#include "tollenhost/task_manager.h"

namespace facade_host {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using qorhost::Ref;

inline constexpr uint32_t facade_class = 0xb2559cea;
inline constexpr uint32_t settings_manager_factory_class = 0xc4039a24;
// The main, statistics and task tables of the schema.
inline constexpr uint32_t schema_provider_classes[] = {0x69fdebc9, 0xe3b6a52e, 0x7bcd1f8d};

// Makes the settings object of a profile of the product.
using SettingsSetup = void (*)(cTmProfileSettings& settings);

template <typename Settings>
void Plain(cTmProfileSettings& settings) {
  EXPECT_EQ(settings.m_settingsObject.create(Settings::ser_id), 0);
}

// An on-demand scan keeps its archive options in an object of their own.
inline void OnDemandScan(cTmProfileSettings& settings) {
  Plain<cODSSettings>(settings);
  auto* scan = static_cast<cODSSettings*>(settings.m_settingsObject.get());
  EXPECT_EQ(scan->m_archiveOptions.create(cArchiveScanOptions::ser_id), 0);
}

// The objects scan converts a heuristic level that the structure's default (0) lacks.
inline void ObjectsScan(cTmProfileSettings& settings) {
  OnDemandScan(settings);
  static_cast<cODSSettings*>(settings.m_settingsObject.get())->m_heuristicLevel = 3;
}

// The settings object that a profile of the product holds, by profile name: what its
// converter reads. Profiles that are not named here hold none; a converter bound later adds
// its profiles here when it needs a settings object.
inline const std::map<std::string, SettingsSetup>& SettingsObjects() {
  static const std::map<std::string, SettingsSetup> setups = {
      {"File_Monitoring", &Plain<cOASSettings>},  {"TrustedZoneTask", &Plain<cTrustedZoneTaskSettings>},
      {"Scan_ContextScan", &OnDemandScan},         {"Scan_Objects", &ObjectsScan},  
      {"AMSI", &Plain<cAmsiSettings>},            {"EntAppControl", &Plain<cEntAppControlSettings>},
      {"RemediationEngine", &Plain<cTaskSettingsBase>},
      {"Product", &Plain<cProductSettings>},      {"YeltInfoProvider", &Plain<cYeltInfoProviderSettings>},
      {"TrafficMonitor", &Plain<cTrafficMonitorSettings>},
      {"BehaviorDetection", &Plain<cBehaviorDetectionSettings>},
      {"ExploitPrevention", &Plain<cExploitPreventionSettings>},
      {"PreventionTask", &Plain<cPreventionTaskSettings>},
      {"DiskEncryption", &Plain<cDiskEncryptionSettings>},
      {"KeyboardAuthorization", &Plain<cKeyboardAuthorizationSettings>},
      {"DeviceControl", &Plain<cDeviceControlSettings>},
      {"DeviceControlInventory", &Plain<cDeviceControlInventorySettings>},
      {"FirewallSettingsManager", &Plain<cFirewallSettingsManagerPolicySettings>},
      {"ids", &Plain<cIdsSettings>},              {"MacSpoofingProtection", &Plain<cMacSpoofingProtectionSettings>},
      {"NetworkIsolation", &Plain<cNetworkIsolationSettings>},
      {"MDR", &Plain<cMdrSettings>},              {"Edr", &Plain<cEdrSettings>},
      {"EdrTarvel", &Plain<cEdrSettings>},        {"Killchain", &Plain<cKillchainSettings>},
      {"AntiAPT", &Plain<cAmbrikAgentSettings>},  {"AmbrikConnector", &Plain<cAmbrikConnectorSettings>},
      {"EdrTelemetry", &Plain<cEdrTelemetrySettings>},
      {"SiemTelemetry", &Plain<cEdrTelemetrySettings>},
      {"OrvoConnector", &Plain<cOrvoConnectorSettings>},
      {"MqttSubscriber", &Plain<cMqttSubscriberSettings>},
      {"Updater", &Plain<cGroupUpdateTaskSettings>},
      {"Rollback", &Plain<cStruct173B4BA1>},
      {"DremoServerBinding", &Plain<cStruct581DEA24>},
      {"NotificationSettings", &Plain<cStruct22D100>},
      {"LogInspector", &Plain<product::log_inspector::Settings>},
      {"SigmaEventsMonitoring", &Plain<product::sigma::Settings>},
      {"ApplicationManager", &Plain<cAppManagerSettings>},
      {"NetworkIsolationStart", &Plain<cNetworkIsolationStartTaskSettings>},
      {"NetworkIsolationStop", &Plain<cNetworkIsolationStopTaskSettings>},
      {"PlcInvestigateTask", &Plain<cPlcInvestigatorSettings>},
      {"PlcCheckTask", &Plain<cPlcCheckerSettings>},
      {"PerfAnalyzer", &Plain<cPerfAnalyzerSettings>},
      {"SystemIntegrityMonitor", &Plain<cSimSettings>},
      {"SystemIntegrityMonitorOnDemandTask", &Plain<cSimOnDemandTaskSettings>},
      {"GetFile", &Plain<cStruct820CC896>},        {"QuarantineFile", &Plain<cStruct820CC896>},
      {"DeleteFile", &Plain<cStruct9684DF76>},     {"KillProcess", &Plain<cStructFB392AAD>},
      {"RunProgram", &Plain<cStruct358C78C4>},     {"IocScanTask", &Plain<cStruct336FEC77>},
      {"ModifyInstallationOrvo", &Plain<cStruct9EB094B6>},
      {"ModifyInstallationSelv", &Plain<cStruct9EB094B6>},
      {"Wipe", &Plain<cWipeSettings>},
      {"Inventory_Scan", &Plain<cStructA4659C2A>},
      {"OvalScanTask", &Plain<cStructF2951EBF>},
  };
  return setups;
}

class Host {
 public:
  explicit Host(bool customized = false) : customized_(customized) {
    locator->provide(qor::ITracer::iid, tracer.get());
    locator->provide(qor::IAllocator::iid, allocator.get());
    locator->provide(IGRootProvider::iid, roots.get());
    locator->provide(qor::IDocumentStorage::iid, storage.get());
    locator->provide(qor::IStructSerializer::iid, serializer.get());
    locator->provide(ITaskManagerProvider::iid, task_managers.get());
    locator->provide(ILocalizedTextProvider::iid, texts.get());
    locator->provide(IComponentInfo::iid, components.get());
    locator->provide(IStandaloneModeInfo::iid, standalone.get());
    locator->provide(IFeatureInstallationInfo::iid, features.get());
    locator->provide(IPolicyState::iid, policy_state.get());
    locator->provide(ISensitiveDataCrypto::iid, sensitive_crypto.get());
    locator->provide(IDataProtection::iid, data_protection.get());
    locator->provide(IAggregatedSettingsStore::iid, aggregated_store.get());
    locator->provide(IOvalService::iid, oval_service.get());
    locator->provide(IOvalPackageHost::iid, oval_package_host.get());
    if (customized_) locator->provide(ISettingsCustomizer::iid, customizer.get());
    ServeSchema();
  }

  ~Host() {
    if (facade_) facade_->Release();
    locator->remove(ISettingsCompatibilityFacade::iid);
    locator->remove(qor::IMetaInfoProvider::iid);
    EXPECT_EQ(setmorph_.can_unload(), 0) << "every object of the module is gone";
  }

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The product: a "Protection" container holding one profile per dependent profile of every
  // settings id the module lists, with the settings object that its converter reads.
  void FillProduct() {
    task_manager.add(tollenhost::ProfileBuilder("Protection", "protection").enabled(true));
    for (const auto& [name, type] : ListedProfiles()) {
      tollenhost::ProfileBuilder profile(name.c_str(), type.c_str());
      profile.parent("Protection").enabled(true);
      if (const auto found = SettingsObjects().find(name); found != SettingsObjects().end())
        found->second(profile.record().m_settings);
      task_manager.add(profile);
      task_manager.add_task_type(type.c_str());
    }
  }

  // The facade the module creates; the host also serves it under its interface id, as the
  // settings levels ask for it, and withdraws it before releasing it.
  ISettingsCompatibilityFacade* Facade() {
    if (facade_) return facade_;
    qor::IObjectFactory* factory = nullptr;
    EXPECT_EQ(setmorph_.get_object_factory(locator.get(), facade_class, &factory), 0);
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(locator.get(), ISettingsCompatibilityFacade::iid, &out), 0);
    factory->Release();
    facade_ = static_cast<ISettingsCompatibilityFacade*>(out);
    locator->provide(ISettingsCompatibilityFacade::iid, facade_);
    return facade_;
  }

  // The loaded setmorph, for its other classes.
  const qorhost::Module& setmorph() const { return setmorph_; }
  // The loaded setmorph_schema, for its classes.
  const qorhost::Module& schema() const { return schema_; }

  // The structure of the id as the schema constructs it by default.
  qor::any_struct_t DefaultSettings(uint32_t settingsId) const {
    const qor::StructDescriptor* descriptor = nullptr;
    EXPECT_EQ(schema_provider_->FindDescriptor(settingsId, &descriptor), 0);
    qor::any_struct_t settings;
    if (descriptor != nullptr) settings.emplace(descriptor, allocator.get());
    return settings;
  }

  // A settings-manager factory of the module; the caller releases it.
  dremo_settings_compatibility::ISettingsManagerFactory* ManagerFactory() {
    qor::IObjectFactory* factory = nullptr;
    EXPECT_EQ(setmorph_.get_object_factory(locator.get(), settings_manager_factory_class, &factory), 0);
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(locator.get(), dremo_settings_compatibility::ISettingsManagerFactory::iid, &out),
              0);
    factory->Release();
    return static_cast<dremo_settings_compatibility::ISettingsManagerFactory*>(out);
  }

  // A settings manager of the type, from the module's factory.
  std::unique_ptr<dremo_settings_compatibility::SettingsManager> SettingsManager(uint32_t type) {
    auto* managers = ManagerFactory();
    auto manager = managers->CreateSettingsManager(dremo_settings_compatibility::SettingsType(type));
    managers->Release();
    return manager;
  }

  // A new object of the module's class with the interface asked for; the factory is let go.
  void* CreateObject(uint32_t clsid, uint32_t iid) {
    qor::IObjectFactory* factory = nullptr;
    EXPECT_EQ(setmorph_.get_object_factory(locator.get(), clsid, &factory), 0);
    if (factory == nullptr) return nullptr;
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(locator.get(), iid, &out), 0);
    factory->Release();
    return out;
  }

  std::vector<std::string> SetProfileCalls() const {
    std::vector<std::string> written;
    for (const auto& call : task_manager.calls())
      if (call.operation == "SetProfileInfo") written.push_back(call.name);
    return written;
  }

  Ref<qorhost::ServiceLocator> locator = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator = Ref<qorhost::CountingAllocator>::make();
  tollenhost::RootObject root{locator.get()};
  Ref<qorhost::RootProvider> roots = Ref<qorhost::RootProvider>::make(root.root());
  Ref<qorhost::JsonDocumentStorage> storage = Ref<qorhost::JsonDocumentStorage>::make();
  Ref<qorhost::StructSerializer> serializer = Ref<qorhost::StructSerializer>::make(locator.get());
  tollenhost::TaskManager task_manager;
  Ref<qorhost::TaskManagerProvider> task_managers = Ref<qorhost::TaskManagerProvider>::make(&task_manager);
  Ref<qorhost::LocalizedTextProvider> texts = Ref<qorhost::LocalizedTextProvider>::make();
  Ref<qorhost::ComponentInfo> components = Ref<qorhost::ComponentInfo>::make();
  Ref<qorhost::StandaloneModeInfo> standalone = Ref<qorhost::StandaloneModeInfo>::make();
  Ref<qorhost::FeatureInstallationInfo> features = Ref<qorhost::FeatureInstallationInfo>::make();
  Ref<qorhost::PolicyState> policy_state = Ref<qorhost::PolicyState>::make();
  Ref<qorhost::SensitiveDataCrypto> sensitive_crypto = Ref<qorhost::SensitiveDataCrypto>::make();
  Ref<qorhost::DataProtection> data_protection = Ref<qorhost::DataProtection>::make();
  Ref<qorhost::AggregatedSettingsStore> aggregated_store = Ref<qorhost::AggregatedSettingsStore>::make();
  Ref<qorhost::OvalService> oval_service = Ref<qorhost::OvalService>::make();
  Ref<qorhost::OvalPackageHost> oval_package_host = Ref<qorhost::OvalPackageHost>::make();
  Ref<qorhost::SettingsCustomizer> customizer = Ref<qorhost::SettingsCustomizer>::make();
  Ref<qorhost::MetaInfoProvider> metainfo = Ref<qorhost::MetaInfoProvider>::make();

 private:
  // The descriptors of the schema's providers through the host's provider, the main table
  // also as the fallback for what the others lack.
  void ServeSchema() {
    for (const uint32_t clsid : schema_provider_classes) {
      qor::IObjectFactory* factory = nullptr;
      ASSERT_EQ(schema_.get_object_factory(locator.get(), clsid, &factory), 0);
      void* out = nullptr;
      ASSERT_EQ(factory->CreateInstance(locator.get(), qor::IMetaInfoEnumerator::iid, &out), 0);
      factory->Release();
      auto* enumerator = static_cast<qor::IMetaInfoEnumerator*>(out);
      qor::types::vector_t<uint32_t> ids;
      ASSERT_EQ(enumerator->EnumSerIds(&ids), 0);
      for (const uint32_t id : ids) {
        const qor::StructDescriptor* descriptor = nullptr;
        if (qor::succeeded(enumerator->FindDescriptor(id, &descriptor)) && descriptor != nullptr)
          metainfo->provide(descriptor);
      }
      enumerator->Release();
    }
    locator->provide(qor::IMetaInfoProvider::iid, metainfo.get());
    schema_provider_ = metainfo.get();
  }

  // Every dependent profile of every type's supported settings, by name.
  std::map<std::string, std::string> ListedProfiles() {
    std::map<std::string, std::string> profiles;
    for (uint32_t type = 0; type <= 6; ++type) {
      for (const auto& entry : SettingsManager(type)->GetSupportedSettings())
        for (const auto& profile : entry.dependentProfiles)
          profiles.emplace(profile.name.c_str(), profile.type.c_str());
    }
    return profiles;
  }

  bool customized_;
  qorhost::Module schema_{std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so"};
  qorhost::Module setmorph_{std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so"};
  qor::IMetaInfoProvider* schema_provider_ = nullptr;
  ISettingsCompatibilityFacade* facade_ = nullptr;
};

}  // namespace facade_host
