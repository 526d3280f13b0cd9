#pragma once

// The services the host program offers the modules besides its allocator, tracer and root
// provider: the older framework's task manager over a small product, localized texts, the
// JSON services and the doubles of the remaining host services.
#include "qorhost/confirmation_doubles.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/installation_info.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/list_service_doubles.h"
#include "qorhost/localized_text_provider.h"
#include "qorhost/schedule_update_completion.h"
#include "qorhost/service_locator.h"
#include "qorhost/settings_customizer.h"
#include "qorhost/settings_store_doubles.h"
#include "qorhost/struct_serializer.h"
#include "qorhost/task_manager_provider.h"
#include "tollenhost/task_manager.h"

// Lives within the lifetime of the older framework's root object.
class HostServices {
 public:
  // Fills the product and offers every service through the locator; a product that cannot
  // be filled fails by exception, with a text that says the host's set-up failed.
  explicit HostServices(qorhost::ServiceLocator& locator);

  const tollenhost::TaskManager& task_manager() const { return task_manager_; }
  tollenhost::TaskManager& task_manager() { return task_manager_; }

 private:
  template <typename Service>
  using Ref = qorhost::Ref<Service>;

  tollenhost::TaskManager task_manager_;
  Ref<qorhost::TaskManagerProvider> task_manager_provider_ = Ref<qorhost::TaskManagerProvider>::make(&task_manager_);
  Ref<qorhost::LocalizedTextProvider> texts_ = Ref<qorhost::LocalizedTextProvider>::make();
  Ref<qorhost::SettingsCustomizer> customizer_ = Ref<qorhost::SettingsCustomizer>::make();
  Ref<qorhost::ComponentInfo> components_ = Ref<qorhost::ComponentInfo>::make();
  Ref<qorhost::FeatureInstallationInfo> features_ = Ref<qorhost::FeatureInstallationInfo>::make();
  Ref<qorhost::StandaloneModeInfo> standalone_ = Ref<qorhost::StandaloneModeInfo>::make();
  Ref<qorhost::PolicyState> policy_state_ = Ref<qorhost::PolicyState>::make();
  Ref<qorhost::SecureDesktopConfirmation> secure_desktop_ = Ref<qorhost::SecureDesktopConfirmation>::make();
  Ref<qorhost::ServiceSettingsEventsSubscription> service_events_ =
      Ref<qorhost::ServiceSettingsEventsSubscription>::make();
  Ref<qorhost::DataProtection> data_protection_ = Ref<qorhost::DataProtection>::make();
  Ref<qorhost::AggregatedSettingsStore> aggregated_store_ = Ref<qorhost::AggregatedSettingsStore>::make();
  Ref<qorhost::YeltAgreementProvider> agreement_ = Ref<qorhost::YeltAgreementProvider>::make();
  Ref<qorhost::YeltServicesConfirmation> services_confirmation_ = Ref<qorhost::YeltServicesConfirmation>::make();
  Ref<qorhost::SensitiveDataCrypto> sensitive_crypto_ = Ref<qorhost::SensitiveDataCrypto>::make();
  Ref<qorhost::CryptoService> crypto_service_ = Ref<qorhost::CryptoService>::make();
  Ref<qorhost::PersistentData> persistent_data_ = Ref<qorhost::PersistentData>::make();
  Ref<qorhost::ListImportService> list_import_ = Ref<qorhost::ListImportService>::make();
  Ref<qorhost::ListExportService> list_export_ = Ref<qorhost::ListExportService>::make();
  Ref<qorhost::ScheduleUpdateCompletion> schedule_completion_ = Ref<qorhost::ScheduleUpdateCompletion>::make();
  Ref<qorhost::JsonDocumentStorage> storage_ = Ref<qorhost::JsonDocumentStorage>::make();
  Ref<qorhost::StructSerializer> serializer_;
};
