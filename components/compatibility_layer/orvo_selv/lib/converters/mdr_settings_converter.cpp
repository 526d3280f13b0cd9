/*
 * Copies the MDR component's enabled switch and configuration between the product's cMdrSettings
 * and the compatibility settings of a named profile. Reading uses the checked read lookup and
 * writing uses the checked write lookup. Both values are policy values resolved through one
 * structure context.
 */
#include "converters/mdr_settings_converter.h"

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/mdr_settings_converter";
constexpr int32_t read_settings_line = 16;
// Together with source_file and the read position, this is the location reported when the checked
// lookup fails.
constexpr int32_t write_settings_line = 38;

}  // namespace

MDR::Settings MDRSettingsConverter::GetSettings(MDRSettingsConverter&, IProfileSettingsAccess& access,
                                                const ProfileInfo& profile) {
  // Looks up the profile by name and checks that its settings object is cMdrSettings before any
  // field is read.
  auto& mdr = compatibility_layer::GetSettings<cMdrSettings>(access, profile.name, {source_file, read_settings_line});
  tq_qor::StructContext<cMdrSettings> structure(mdr);
  MDR::Settings settings;
  ReadPolicyValue(settings.configuration, structure.Field(mdr.m_configuration));
  ReadPolicyValue(settings.enabled, structure.Field(mdr.m_enabled));
  return settings;
}

void MDRSettingsConverter::ApplySettings(MDRSettingsConverter&, const MDR::Settings& settings,
                                         IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  // Write lookup of the named profile; the same type check fails before either field is written.
  auto& mdr = compatibility_layer::GetSettingsForWrite<cMdrSettings>(access, profileName,
                                                                      {source_file, write_settings_line});
  tq_qor::StructContext<cMdrSettings> structure(mdr);
  WritePolicyValue(structure.Field(mdr.m_configuration), settings.configuration);
  WritePolicyValue(structure.Field(mdr.m_enabled), settings.enabled);
}

}  // namespace dremo_settings_compatibility::orvo
