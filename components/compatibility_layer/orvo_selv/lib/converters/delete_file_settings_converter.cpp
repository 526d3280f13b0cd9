/*
 * Reads and writes the delete-file task's product settings in the converter's own fixed profile.
 * Both directions visit the same four product members in the same order. The file identity is
 * converted whole by the shared response-file helpers, while the other three fields carry their
 * policy flags through StructContext.
 */
#include "converters/delete_file_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/response_file_identity.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/delete_file_settings_converter";
constexpr int32_t read_path_line = 20;
constexpr int32_t write_path_line = 41;
constexpr int32_t read_settings_line = 67;
constexpr int32_t write_settings_line = 95;
// The read and write positions for the file path, handed to both identity conversions.
constexpr FileIdentityLines identity_lines = {source_file, read_path_line, write_path_line};

}  // namespace

DeleteFile::Settings DeleteFileSettingsConverter::GetSettings(DeleteFileSettingsConverter&,
                                                              IProfileSettingsAccess& access) {
  // The profile comes from OwnProfile instead of from the caller, so both directions always use
  // the converter's fixed profile.
  cStruct9684DF76& product = compatibility_layer::GetSettings<cStruct9684DF76>(
      access, OwnProfile<DeleteFileSettingsConverter>().name, {source_file, read_settings_line});
  DeleteFile::Settings settings;
  tq_qor::StructContext<cStruct9684DF76> structure(product);
  ReadPolicyValue(settings.responseId, structure.Field(product.m_responseId));
  settings.fileId = ConvertFileIdentityToCompat<DeleteFile::FileId>(product.m_file, identity_lines);
  ReadPolicyValue(settings.forceDelete, structure.Field(product.m_forceDelete));
  ReadPolicyValue(settings.searchInSubfolders, structure.Field(product.m_searchInSubfolders));
  return settings;
}

void DeleteFileSettingsConverter::ApplySettings(DeleteFileSettingsConverter&, const DeleteFile::Settings& settings,
                                                IProfileSettingsAccess& access) {
  cStruct9684DF76& product = compatibility_layer::GetSettingsForWrite<cStruct9684DF76>(
      access, OwnProfile<DeleteFileSettingsConverter>().name, {source_file, write_settings_line});
  tq_qor::StructContext<cStruct9684DF76> structure(product);
  WritePolicyValue(structure.Field(product.m_responseId), settings.responseId);
  // Assigns the whole product file member, replacing its previous value without setting any policy
  // flags.
  product.m_file = ConvertFileIdentityFromCompat(settings.fileId, identity_lines);
  WritePolicyValue(structure.Field(product.m_forceDelete), settings.forceDelete);
  // A failure partway through leaves the members already written changed in the fetched settings.
  WritePolicyValue(structure.Field(product.m_searchInSubfolders), settings.searchInSubfolders);
}

}  // namespace dremo_settings_compatibility::orvo
