/*
 * Reads and writes the quarantine-file task's settings in the converter's own profile through the
 * shared file-list helpers, which move the response id, initiator, file list and added-by value
 * and convert each file's path and hashes. Both directions share one FileListTaskSource, so a
 * failure on either side reports this source file with its own read or write lines.
 */
#include "converters/quarantine_file_settings_converter.h"

#include <cstdint>

#include "converters/response_file_list_task.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/quarantine_file_settings_converter";
constexpr int32_t read_path_line = 34;
constexpr int32_t write_path_line = 63;
constexpr int32_t read_settings_line = 95;
constexpr int32_t write_settings_line = 123;

// The two enumeration tables are built from values_below<2> and values_below<5>, pairing each
// product enumeration with its compatibility counterpart.
constexpr EnumTable initiator_table = {values_below<2>, "unsigned int",
                                       "enum dremo_settings_compatibility::orvo::QuarantineFile::InitiatorType"};
constexpr EnumTable object_added_by_table = {values_below<5>, "enum xdr::agent::response::ObjectAddedBy",
                                             "enum dremo_settings_compatibility::orvo::QuarantineFile::ObjectAddedBy"};

constexpr FileListTaskSource source = {read_settings_line, write_settings_line,
                                       {source_file, read_path_line, write_path_line}, initiator_table,
                                       object_added_by_table};

}  // namespace

QuarantineFile::Settings QuarantineFileSettingsConverter::GetSettings(QuarantineFileSettingsConverter&, IProfileSettingsAccess& access) {
  // The profile is always this converter's own, never one passed in.
  return ReadFileListTask<QuarantineFile::Settings>(access, OwnProfile<QuarantineFileSettingsConverter>().name, source);
}

void QuarantineFileSettingsConverter::ApplySettings(QuarantineFileSettingsConverter&, const QuarantineFile::Settings& settings,
                                             IProfileSettingsAccess& access) {
  // The response id and initiator are written before the files are converted, so a file that fails
  // to convert leaves them already changed.
  ApplyFileListTask(settings, access, OwnProfile<QuarantineFileSettingsConverter>().name, source);
}

}  // namespace dremo_settings_compatibility::orvo
