#include "host_services.h"

#include <stdexcept>
#include <string>

#include "components/compatibility_layer/error_codes.h"

namespace {

using tollenhost::ProfileBuilder;

// The profile's settings structure, of the kind given; a structure that cannot be created is
// the host's own failure, before anything of the policy is looked at.
void CreateSettings(ProfileBuilder& profile, uint32_t serId) {
  const qor::result_t created = profile.record().m_settings.m_settingsObject.create(serId);
  if (qor::succeeded(created)) return;
  const qor::string8_t described = error_codes::DescribeResult(created).ToString();
  throw std::runtime_error("the host's product settings were not set up: " +
                           std::string(described.data(), described.size()));
}

// The profiles of a small product: the protection container with the file anti-virus and its
// trusted zone, the control container with a component, an on-demand scan and an update task.
void FillProduct(tollenhost::TaskManager& tm) {
  tm.add(ProfileBuilder("Protection", "protection").enabled(true));
  ProfileBuilder monitoring("File_Monitoring", "oas");
  CreateSettings(monitoring.parent("Protection").enabled(true), cOASSettings::ser_id);
  tm.add(monitoring);
  ProfileBuilder zone("TrustedZoneTask", "trusted_zone_task");
  CreateSettings(zone.parent("Protection").enabled(true), cTrustedZoneTaskSettings::ser_id);
  tm.add(zone);
  tm.add(ProfileBuilder("Controls", "controls").enabled(true));
  tm.add(ProfileBuilder("Device_Control", "dc").parent("Controls"));
  // Tasks that the management side sees: administered ones.
  ProfileBuilder scan("Scan_My_Computer", "ods");
  scan.task(1, 0).record().m_adminFlags = 1;
  tm.add(scan);
  ProfileBuilder updater("Updater", "updater");
  updater.task(2, 0).record().m_adminFlags = 1;
  tm.add(updater);
  for (const char* type : {"ods", "updater"}) tm.add_task_type(type);
}

}  // namespace

HostServices::HostServices(qorhost::ServiceLocator& locator)
    : serializer_(qorhost::Ref<qorhost::StructSerializer>::make(&locator)) {
  FillProduct(task_manager_);
  texts_->set_text(u"Common_special", u"ProductName", u"Endpoint Protection");
  locator.provide(ITaskManagerProvider::iid, task_manager_provider_.get());
  locator.provide(ILocalizedTextProvider::iid, texts_.get());
  locator.provide(ISettingsCustomizer::iid, customizer_.get());
  locator.provide(IComponentInfo::iid, components_.get());
  locator.provide(IFeatureInstallationInfo::iid, features_.get());
  locator.provide(IStandaloneModeInfo::iid, standalone_.get());
  locator.provide(IPolicyState::iid, policy_state_.get());
  locator.provide(ISecureDesktopConfirmation::iid, secure_desktop_.get());
  locator.provide(app_core::facade::IServiceSettingsEventsSubscription::iid, service_events_.get());
  locator.provide(IDataProtection::iid, data_protection_.get());
  locator.provide(IAggregatedSettingsStore::iid, aggregated_store_.get());
  locator.provide(IYeltAgreementProvider::iid, agreement_.get());
  locator.provide(IYeltServicesConfirmation::iid, services_confirmation_.get());
  locator.provide(ISensitiveDataCrypto::iid, sensitive_crypto_.get());
  locator.provide(ICryptoService::iid, crypto_service_.get());
  locator.provide(IPersistentData::iid, persistent_data_.get());
  locator.provide(IListImportService::iid, list_import_.get());
  locator.provide(IListExportService::iid, list_export_.get());
  locator.provide(qor::scheduler::IScheduleUpdateCompletion::iid, schedule_completion_.get());
  locator.provide(qor::IDocumentStorage::iid, storage_.get());
  locator.provide(qor::IStructSerializer::iid, serializer_.get());
}
