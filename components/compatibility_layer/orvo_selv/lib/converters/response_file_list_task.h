#pragma once

// What the get-file and the quarantine-file task share: one product structure holding the
// response id, the initiator, the list of files and who added them. The two compatibility
// structures have the same shape; only the quarantine-file elements say whether the original
// file is deleted.
#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/response_file_identity.h"

namespace dremo_settings_compatibility::orvo {

// The converter source's lines and its two enumeration tables.
struct FileListTaskSource {
  int32_t readSettingsLine;
  int32_t writeSettingsLine;
  FileIdentityLines identity;
  const EnumTable& initiator;
  const EnumTable& objectAddedBy;
};

namespace detail {
template <typename FileInfo>
concept names_deletion = requires(FileInfo info) { info.deleteOriginalFile; };
}  // namespace detail

template <typename Settings>
Settings ReadFileListTask(IProfileSettingsAccess& access, const qor::string8_t& profileName,
                          const FileListTaskSource& source) {
  cStruct820CC896& product = compatibility_layer::GetSettings<cStruct820CC896>(
      access, profileName, {source.identity.file, source.readSettingsLine});
  Settings settings;
  tq_qor::StructContext<cStruct820CC896> structure(product);
  ReadPolicyValue(settings.responseId, structure.Field(product.m_responseId));
  ReadPolicyEnum(settings.initiator, structure.Field(product.m_initiator), source.initiator);

  using FileInfo = typename decltype(settings.files.QXPOLV_Val)::value_type;
  const auto files = structure.Field(product.m_files);
  settings.files.QXPOLV_Val.reserve(product.m_files.size());
  for (const xdr::agent::response::QuarantineFile& file : product.m_files) {
    FileInfo& info = settings.files.QXPOLV_Val.emplace_back();
    info.fileId = ConvertFileIdentityToCompat<decltype(info.fileId)>(file.m_file, source.identity);
    if constexpr (detail::names_deletion<FileInfo>) info.deleteOriginalFile = file.m_deleteOriginalFile != 0;
  }
  settings.files.QXPOLV_Mnd = files.mandatory();
  settings.files.QXPOLV_ValLck = files.locked();

  ReadPolicyEnum(settings.objectAddedBy, structure.Field(product.m_objectAddedBy), source.objectAddedBy);
  return settings;
}

// The files are converted into a list of their own before it replaces the product's, so a file
// that fails to convert leaves the product's list as it was; the members written before it
// keep their new values.
template <typename Settings>
void ApplyFileListTask(const Settings& settings, IProfileSettingsAccess& access, const qor::string8_t& profileName,
                       const FileListTaskSource& source) {
  cStruct820CC896& product = compatibility_layer::GetSettingsForWrite<cStruct820CC896>(
      access, profileName, {source.identity.file, source.writeSettingsLine});
  tq_qor::StructContext<cStruct820CC896> structure(product);
  WritePolicyValue(structure.Field(product.m_responseId), settings.responseId);
  WritePolicyEnum(structure.Field(product.m_initiator), settings.initiator, source.initiator);

  using FileInfo = typename std::remove_cvref_t<decltype(settings.files.QXPOLV_Val)>::value_type;
  BuildProductList(product.m_files, settings.files.QXPOLV_Val,
                   [&](const FileInfo& info, xdr::agent::response::QuarantineFile& file) {
                     file.m_file = ConvertFileIdentityFromCompat(info.fileId, source.identity);
                     if constexpr (detail::names_deletion<FileInfo>)
                       file.m_deleteOriginalFile = info.deleteOriginalFile ? 1 : 0;
                     else
                       file.m_deleteOriginalFile = 0;
                   });
  structure.Field(product.m_files).SetPolicyFlags(settings.files.QXPOLV_Mnd, settings.files.QXPOLV_ValLck);

  WritePolicyEnum(structure.Field(product.m_objectAddedBy), settings.objectAddedBy, source.objectAddedBy);
}

}  // namespace dremo_settings_compatibility::orvo
