#pragma once

// The detection-and-response exclusion rules of the trusted zone: eleven rule kinds between
// the product's records (texts, 32-bit switches and kinds, hashes as hexadecimal text) and
// the compatibility records, every rule of a list in order.
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace tq_qor {

namespace edr_rules = dremo_settings_compatibility::orvo::ExclusionsSettings;

// A kind outside its table throws qor::CheckFailedException; a hash that is not hexadecimal
// std::runtime_error.
edr_rules::ProcessRule ToQorRule(const cProcessRule& rule);
edr_rules::FileRule ToQorRule(const cFileRule& rule);
edr_rules::NetworkCommunicationRule ToQorRule(const cNetworkCommunicationRule& rule);
edr_rules::DnsLookupRule ToQorRule(const cDnsLookupRule& rule);
edr_rules::LDAPSearchRule ToQorRule(const cLdapSearchRule& rule);
edr_rules::ProcessAccessRule ToQorRule(const cProcessAccessRule& rule);
edr_rules::WmiQueryRule ToQorRule(const cWmiQueryRule& rule);
edr_rules::NamedPipeRule ToQorRule(const cNamedPipeRule& rule);
edr_rules::CodeInjectionRule ToQorRule(const cCodeInjectionSearchRule& rule);
edr_rules::RegistryChangeRule ToQorRule(const cRegistryChangeRule& rule);
edr_rules::DeviceRule ToQorRule(const cDeviceRule& rule);

// Fills a newly built product record; a kind outside its table throws qor::CheckFailedException.
void ToTollenRule(const edr_rules::ProcessRule& rule, cProcessRule& out);
void ToTollenRule(const edr_rules::FileRule& rule, cFileRule& out);
void ToTollenRule(const edr_rules::NetworkCommunicationRule& rule, cNetworkCommunicationRule& out);
void ToTollenRule(const edr_rules::DnsLookupRule& rule, cDnsLookupRule& out);
void ToTollenRule(const edr_rules::LDAPSearchRule& rule, cLdapSearchRule& out);
void ToTollenRule(const edr_rules::ProcessAccessRule& rule, cProcessAccessRule& out);
void ToTollenRule(const edr_rules::WmiQueryRule& rule, cWmiQueryRule& out);
void ToTollenRule(const edr_rules::NamedPipeRule& rule, cNamedPipeRule& out);
void ToTollenRule(const edr_rules::CodeInjectionRule& rule, cCodeInjectionSearchRule& out);
void ToTollenRule(const edr_rules::RegistryChangeRule& rule, cRegistryChangeRule& out);
void ToTollenRule(const edr_rules::DeviceRule& rule, cDeviceRule& out);

}  // namespace tq_qor

namespace dremo_settings_compatibility {

// The enumerations of the rule records: each the identity on its values.
namespace edr_rule_enums {
extern const EnumTable file_operation;
extern const EnumTable direction;
extern const EnumTable protocol;
extern const EnumTable raw_socket;
extern const EnumTable process_access_operation;
extern const EnumTable wmi_operation;
extern const EnumTable wmi_remote;
extern const EnumTable pipe_operation;
extern const EnumTable access_method;
extern const EnumTable registry_operation;
extern const EnumTable device_operation;
extern const EnumTable system_drive;
}  // namespace edr_rule_enums

// Every rule in order, duplicates included; the first failure ends the list.
template <typename Product>
auto ReadRuleList(const cVector<Product>& rules, const qor::abi_v1_allocator& allocator = {}) {
  using Compat = decltype(tq_qor::ToQorRule(std::declval<const Product&>()));
  qor::types::vector_t<Compat> out(allocator, rules.count());
  for (const Product& rule : rules) out.push_back(tq_qor::ToQorRule(rule));
  return out;
}

// A new product list with every rule in order; the member keeps its rules when one fails.
template <typename Product, typename Compat>
void WriteRuleList(cVector<Product>& member, const qor::types::vector_t<Compat>& rules,
                   const qor::source_location_t& check) {
  BuildProductList(member, rules, [](const Compat& rule, Product& out) { tq_qor::ToTollenRule(rule, out); }, check);
}

}  // namespace dremo_settings_compatibility
