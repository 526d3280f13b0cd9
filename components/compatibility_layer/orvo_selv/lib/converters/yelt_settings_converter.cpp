/*
 * Copies the reputation network settings between Yelt::Settings and two profile records with fixed
 * names, one of the product and one of the info provider. Each direction fetches both records
 * before it touches any member, so a missing profile fails at once. The product record gives the
 * cloud mode switch, two switches packed in one flag word, and two severities mapped through an
 * identity table. The provider record gives the agreed checksums, the two agreements, the display
 * switch and the settings revision.
 */
#include "converters/yelt_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/yelt_settings_converter";
constexpr int32_t read_product_line = 46;
constexpr int32_t read_provider_line = 51;
constexpr int32_t write_product_line = 94;
constexpr int32_t write_provider_line = 99;

// The profiles are looked up by these names, not by a ProfileInfo handed in.
constexpr char product_profile[] = "Product";
constexpr char provider_profile[] = "YeltInfoProvider";

// Bits of the product's reputation network flag word.
constexpr uint32_t use_yelt_proxy = 0x1;
constexpr uint32_t use_qx_servers = 0x2;

// Severities 0 to 2 map to themselves; any other value fails the conversion.
constexpr EnumRow severity_rows[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr EnumTable severity_table = {severity_rows, "enum enYeltAccessStateSeverity",
                                      "enum dremo_settings_compatibility::orvo::Yelt::AccessStateSeverity"};

// The agreement keeps the flags of its state in its own masks.
void ReadAgreement(Yelt::UserAgreement& out, cYeltAgreement& agreement) {
  // The agreement is a nested structure, so its fields need a context typed on it.
  tq_qor::StructContext<cYeltAgreement> structure(agreement);
  ReadPolicyValue(out.accepted, structure.Field(agreement.m_state));
}

void WriteAgreement(cYeltAgreement& agreement, const Yelt::UserAgreement& in) {
  tq_qor::StructContext<cYeltAgreement> structure(agreement);
  WritePolicyValue(structure.Field(agreement.m_state), in.accepted);
  // Only the first word is read back, so this copy never reaches the compatibility settings.
  WritePolicyValue(structure.Field(agreement.m_stateCopy), in.accepted);
}

}  // namespace

Yelt::Settings YeltSettingsConverter::GetSettings(YeltSettingsConverter&, IProfileSettingsAccess& access) {
  auto& product = compatibility_layer::GetSettings<cProductSettings>(access, qor::string8_t(product_profile),
                                                                     {source_file, read_product_line});
  auto& provider = compatibility_layer::GetSettings<cYeltInfoProviderSettings>(access, qor::string8_t(provider_profile),
                                                                               {source_file, read_provider_line});

  Yelt::Settings settings;
  tq_qor::StructContext<cProductSettings> productStructure(product);
  ReadPolicyValue(settings.enableCloudAVMode, productStructure.Field(product.m_cloudAvMode));
  // Both switches come from the same field, each picked out by its own bit mask.
  ReadPolicyFlag(settings.useYeltProxy, productStructure.Field(product.m_yeltFlags), use_yelt_proxy);
  ReadPolicyFlag(settings.useQxServers, productStructure.Field(product.m_yeltFlags), use_qx_servers);
  ReadPolicyEnum(settings.yeltInaccessibleSeverity, productStructure.Field(product.m_yeltInaccessibleSeverity),
                 severity_table);
  ReadPolicyEnum(settings.yeltInaccessibleCloudAvModeSeverity,
                 productStructure.Field(product.m_yeltInaccessibleCloudAvModeSeverity), severity_table);

  tq_qor::StructContext<cYeltInfoProviderSettings> providerStructure(provider);
  ReadPolicyValue(settings.agreedYeltMd5s, providerStructure.Field(provider.m_agreedMd5s));
  ReadAgreement(settings.requestsAgreement, provider.m_requestsAgreement);
  ReadAgreement(settings.statisticsAgreement, provider.m_statisticsAgreement);
  ReadPolicyValue(settings.showStatisticsAgreement, providerStructure.Field(provider.m_showStatisticsAgreement));
  ReadPolicyValue(settings.settingsRevision, providerStructure.Field(provider.m_settingsRevision));
  return settings;
}

void YeltSettingsConverter::ApplySettings(YeltSettingsConverter&, const Yelt::Settings& settings,
                                          IProfileSettingsAccess& access) {
  // Both records are fetched for writing before any member is written, so a profile without
  // settings fails with neither record changed by this method.
  auto& product = compatibility_layer::GetSettingsForWrite<cProductSettings>(access, qor::string8_t(product_profile),
                                                                             {source_file, write_product_line});
  auto& provider = compatibility_layer::GetSettingsForWrite<cYeltInfoProviderSettings>(
      access, qor::string8_t(provider_profile), {source_file, write_provider_line});

  tq_qor::StructContext<cProductSettings> productStructure(product);
  WritePolicyValue(productStructure.Field(product.m_cloudAvMode), settings.enableCloudAVMode);
  WritePolicyEnum(productStructure.Field(product.m_yeltInaccessibleSeverity), settings.yeltInaccessibleSeverity,
                  severity_table);
  WritePolicyEnum(productStructure.Field(product.m_yeltInaccessibleCloudAvModeSeverity),
                  settings.yeltInaccessibleCloudAvModeSeverity, severity_table);
  // These two writes share one field; swapping them would change whose mandatory and locked flags
  // the word ends with.
  WritePolicyFlag(productStructure.Field(product.m_yeltFlags), settings.useYeltProxy, use_yelt_proxy);
  WritePolicyFlag(productStructure.Field(product.m_yeltFlags), settings.useQxServers, use_qx_servers);

  tq_qor::StructContext<cYeltInfoProviderSettings> providerStructure(provider);
  WritePolicyValue(providerStructure.Field(provider.m_agreedMd5s), settings.agreedYeltMd5s);
  WriteAgreement(provider.m_requestsAgreement, settings.requestsAgreement);
  WriteAgreement(provider.m_statisticsAgreement, settings.statisticsAgreement);
  WritePolicyValue(providerStructure.Field(provider.m_showStatisticsAgreement), settings.showStatisticsAgreement);
  // The revision is written as given, with no check against the stored one.
  WritePolicyValue(providerStructure.Field(provider.m_settingsRevision), settings.settingsRevision);
}

}  // namespace dremo_settings_compatibility::orvo
