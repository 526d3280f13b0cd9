#pragma once

// The groups of the general application settings that have rules of their own: proxy,
// reports, syslog and backup storage; e-mail notification with its schedule; password
// protection, service rights and support. The converter calls them in its order of work, on
// the settings of profile "Product".
#include <cstdint>
#include <utility>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo::application_settings {

using ProductContext = tq_qor::StructContext<cProductSettings>;

inline constexpr const char source_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/application_settings_converter";

// The old secret is wiped before the new text takes its place.
inline void StoreSecretText(cStringObj& target, cStringObj&& text) noexcept {
  target.SecureClear();
  target = std::move(text);
}

void ReadProxy(ApplicationSettings::ProxyServer& out, cProxySettings& proxy);
void WriteProxy(cProxySettings& proxy, const ApplicationSettings::ProxyServer& in);
void ReadReports(ApplicationSettings::Reports& out, cReportsSettings& reports);
void WriteReports(cReportsSettings& reports, const ApplicationSettings::Reports& in);
void ReadSyslog(ApplicationSettings::SyslogReports& out, cSyslogSettings& syslog);
// qor::CheckFailedException for a port text whose number is outside 0 to 65535.
void WriteSyslog(cSyslogSettings& syslog, const ApplicationSettings::SyslogReports& in);
void ReadBackupStorage(ApplicationSettings::BackupStorage& out, ProductContext& product);
void WriteBackupStorage(ProductContext& product, const ApplicationSettings::BackupStorage& in);

void ReadEmail(ApplicationSettings::EmailNotification& out, ProductContext& product);
// The delivery record takes both delivery switches: e-mail from the notification, syslog from
// the syslog reports.
void WriteEventDelivery(ProductContext& product, const ApplicationSettings::EmailNotification& email,
                        const PolicyValue<qor::bool_t>& syslogEnabled);
void WriteEmail(ProductContext& product, const ApplicationSettings::EmailNotification& in);

void ReadPasswordProtection(ApplicationSettings::PasswordProtection& out, ProductContext& product);
// qor::CheckFailedException, before anything is written, when an access-list entry grants
// the right to change the administrator.
void WritePasswordProtection(ProductContext& product, const ApplicationSettings::PasswordProtection& in);
void ReadServiceRights(ApplicationSettings::ProductServiceRights& out, ProductContext& product);
void WriteServiceRights(ProductContext& product, const ApplicationSettings::ProductServiceRights& in);
void ReadSupport(ApplicationSettings::Support& out, cSupportInfo& support);
void WriteSupport(cSupportInfo& support, const ApplicationSettings::Support& in);

}  // namespace dremo_settings_compatibility::orvo::application_settings
