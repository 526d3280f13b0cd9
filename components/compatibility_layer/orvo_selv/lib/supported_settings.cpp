/*
 * Builds a settings entry from an id and its dependent profiles, and writes lists of entries as
 * JSON-like trace text: each list bracketed, items joined by commas, profiles as name and type
 * pairs.
 */
#include "supported_settings.h"

namespace dremo_settings_compatibility {

SettingsInfo MakeSettingsInfo(uint32_t settingsId, const std::vector<ProfileInfo>& dependentProfiles) {
  SettingsInfo info;
  info.id = settingsId;
  // ToProfileVector converts to the vector type the entry holds.
  info.dependentProfiles = ToProfileVector(dependentProfiles);
  return info;
}

qor::string8_t ProfileInfoToTraceText(const ProfileInfo& profile) {
  qor::string8_t text("{ \"name\": \"");
  text.append(profile.name);
  text.append("\", \"type\": \"");
  text.append(profile.type);
  text.append("\" }");
  return text;
}

qor::text::string_writer_t<qor::string8_t>& WriteDependentProfiles(qor::text::string_writer_t<qor::string8_t>& writer,
                                                                  const qor::types::vector_t<ProfileInfo>& profiles) {
  writer.target->append("[ ");
  for (const ProfileInfo& profile : profiles) {
    // Comparing the element's address with begin() puts a comma before every profile but the
    // first.
    if (&profile != profiles.begin()) writer.target->append(",");
    writer.target->append(ProfileInfoToTraceText(profile));
  }
  writer.target->append(" ]");
  return writer;
}

qor::trace_stream_t& WriteSupportedSettings(qor::trace_stream_t& stream,
                                           const qor::types::vector_t<SettingsInfo>& supported) {
  stream << "[ ";
  for (const SettingsInfo& info : supported) {
    if (&info != supported.begin()) stream << ",";
    // Each entry's profiles are rendered into a local string first, since the writer appends to a
    // string, then streamed whole.
    qor::string8_t profiles;
    qor::text::string_writer_t<qor::string8_t> writer(profiles);
    WriteDependentProfiles(writer, info.dependentProfiles);
    stream << "{ \"id\": " << qor::text::hex_id_t(info.id) << ", \"dependentProfiles\": " << profiles << " }";
  }
  return stream << " ]";
}

}  // namespace dremo_settings_compatibility
