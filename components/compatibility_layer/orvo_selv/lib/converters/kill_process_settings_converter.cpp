/*
 * Converts the kill-process task settings kept in the converter's own profile, whose name is fixed
 * by OwnProfile rather than passed in by the caller. The response id, case sensitivity and process
 * id are policy values read and written through a structure context. The image is converted as a
 * whole by the file identity helpers and assigned directly.
 */
#include "converters/kill_process_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/response_file_identity.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/kill_process_settings_converter";
constexpr int32_t read_path_line = 19;
constexpr int32_t write_path_line = 40;
constexpr int32_t read_settings_line = 66;
constexpr int32_t write_settings_line = 103;
// Bundles the file and its read and write positions, so the identity conversion can report which
// direction failed.
constexpr FileIdentityLines identity_lines = {source_file, read_path_line, write_path_line};

}  // namespace

KillProcess::Settings KillProcessSettingsConverter::GetSettings(KillProcessSettingsConverter&,
                                                                IProfileSettingsAccess& access) {
  cStructFB392AAD& product = compatibility_layer::GetSettings<cStructFB392AAD>(
      access, OwnProfile<KillProcessSettingsConverter>().name, {source_file, read_settings_line});
  KillProcess::Settings settings;
  tq_qor::StructContext<cStructFB392AAD> structure(product);
  ReadPolicyValue(settings.responseId, structure.Field(product.m_responseId));
  // The whole image is converted in one call and assigned outside the structure context, so no
  // mask bits are read for it.
  settings.image = ConvertFileIdentityToCompat<KillProcess::FileId>(product.m_image, identity_lines);
  ReadPolicyValue(settings.caseSensitive, structure.Field(product.m_caseSensitive));
  ReadPolicyValue(settings.pid, structure.Field(product.m_processId));
  return settings;
}

void KillProcessSettingsConverter::ApplySettings(KillProcessSettingsConverter&, const KillProcess::Settings& settings,
                                                 IProfileSettingsAccess& access) {
  // Write lookup of the same own profile; a missing or mistyped settings object fails here, before
  // any field changes.
  cStructFB392AAD& product = compatibility_layer::GetSettingsForWrite<cStructFB392AAD>(
      access, OwnProfile<KillProcessSettingsConverter>().name, {source_file, write_settings_line});
  tq_qor::StructContext<cStructFB392AAD> structure(product);
  WritePolicyValue(structure.Field(product.m_responseId), settings.responseId);
  // Replaces the product's image as a whole with the converted identity.
  product.m_image = ConvertFileIdentityFromCompat(settings.image, identity_lines);
  WritePolicyValue(structure.Field(product.m_caseSensitive), settings.caseSensitive);
  WritePolicyValue(structure.Field(product.m_processId), settings.pid);
}

}  // namespace dremo_settings_compatibility::orvo
