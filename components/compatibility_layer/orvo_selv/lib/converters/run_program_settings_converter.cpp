/*
 * Copies the run-program task's four values, the response id, image, command line and working
 * directory, between the product structure in the converter's own profile and the compatibility
 * settings, one policy value per member. Reading fetches the structure with the read line as its
 * failure location, writing fetches it for writing with the write line. The texts are copied as
 * they stand on both sides.
 */
#include "converters/run_program_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// The source file and lines handed to the settings fetches as the location they report on failure.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/run_program_settings_converter";
constexpr int32_t read_settings_line = 16;
constexpr int32_t write_settings_line = 43;

}  // namespace

// The texts pass byte for byte, whatever their encoding.
RunProgram::Settings RunProgramSettingsConverter::GetSettings(RunProgramSettingsConverter&,
                                                              IProfileSettingsAccess& access) {
  // A fetch that fails throws before any settings object is built.
  cStruct358C78C4& product = compatibility_layer::GetSettings<cStruct358C78C4>(
      access, OwnProfile<RunProgramSettingsConverter>().name, {source_file, read_settings_line});
  RunProgram::Settings settings;
  tq_qor::StructContext<cStruct358C78C4> structure(product);
  ReadPolicyValue(settings.responseId, structure.Field(product.m_responseId));
  ReadPolicyValue(settings.image, structure.Field(product.m_image));
  ReadPolicyValue(settings.commandLine, structure.Field(product.m_commandLine));
  ReadPolicyValue(settings.workingDirectory, structure.Field(product.m_workingDirectory));
  return settings;
}

void RunProgramSettingsConverter::ApplySettings(RunProgramSettingsConverter&, const RunProgram::Settings& settings,
                                                IProfileSettingsAccess& access) {
  // The fetch throws before any member is written; a failure in a later WritePolicyValue leaves
  // the members before it already changed.
  cStruct358C78C4& product = compatibility_layer::GetSettingsForWrite<cStruct358C78C4>(
      access, OwnProfile<RunProgramSettingsConverter>().name, {source_file, write_settings_line});
  tq_qor::StructContext<cStruct358C78C4> structure(product);
  // Members are written in the same order they are read, one call per member.
  WritePolicyValue(structure.Field(product.m_responseId), settings.responseId);
  WritePolicyValue(structure.Field(product.m_image), settings.image);
  WritePolicyValue(structure.Field(product.m_commandLine), settings.commandLine);
  WritePolicyValue(structure.Field(product.m_workingDirectory), settings.workingDirectory);
}

}  // namespace dremo_settings_compatibility::orvo
