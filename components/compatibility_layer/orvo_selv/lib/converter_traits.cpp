/*
 * Builds profile records from table rows and copies them into framework vectors, both keeping the
 * input order.
 */
#include "converter_traits.h"

namespace dremo_settings_compatibility {

std::vector<ProfileInfo> MakeDependentProfiles(std::span<const DependentProfileRow> rows) {
  std::vector<ProfileInfo> profiles;
  profiles.reserve(rows.size());
  for (const DependentProfileRow& row : rows)
    profiles.emplace_back(qor::string8_t(row.name), qor::string8_t(row.type), row.required, false);
  return profiles;
}

qor::types::vector_t<ProfileInfo> ToProfileVector(const std::vector<ProfileInfo>& profiles) {
  qor::types::vector_t<ProfileInfo> copied;
  // The size is narrowed to the 32-bit count that the framework vector reserves.
  copied.reserve(static_cast<uint32_t>(profiles.size()));
  for (const ProfileInfo& profile : profiles) copied.push_back(profile);
  return copied;
}

}  // namespace dremo_settings_compatibility
