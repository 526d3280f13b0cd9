#pragma once

// What converters share of the converter table: the profile of a converter with one dependent
// profile, the binding of such a converter, whose routines take the profile they work on so
// that the task routes can hand them the task's own profile, and the binding of a converter
// whose routines name their profiles themselves; and the profile enable switch that many
// converters carry.
#include <functional>
#include <iterator>
#include <type_traits>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_binding.h"

namespace dremo_settings_compatibility {

// The profile's enable switch, with its flags in the masks of the profile record's settings.
inline void ReadProfileSwitch(PolicyValue<qor::bool_t>& out, cTmProfileInfo& profile) {
  tq_qor::StructContext<cTmProfileSettings> record(profile.m_settings);
  ReadPolicyValue(out, record.Field(profile.m_settings.m_enabled));
}
inline void WriteProfileSwitch(cTmProfileInfo& profile, const PolicyValue<qor::bool_t>& value) {
  tq_qor::StructContext<cTmProfileSettings> record(profile.m_settings);
  WritePolicyValue(record.Field(profile.m_settings.m_enabled), value);
}

// The one dependent profile of the converter's row.
template <typename Converter>
ProfileInfo OwnProfile() {
  using Traits = ConverterTraits<Converter>;
  static_assert(std::size(Traits::dependent_profiles) == 1, "a converter with one dependent profile");
  return ProfileInfo(qor::string8_t(Traits::dependent_profiles[0].name),
                     qor::string8_t(Traits::dependent_profiles[0].type), true, false);
}

// The entries of a one-profile converter. The plain entries build the converter's own profile,
// call the routine with it and drop it; the task entries hand the routine the task's profile.
// The apply routine takes either the whole profile or its name; a task's profile is of the
// converter's own profile type.
template <typename Converter, auto GetWithProfile, auto ApplyToProfile>
struct OneProfileBinding {
  static Converter Make(qor::IServiceLocator* locator) { return Converter(locator); }

  static auto Read(Converter& converter, IProfileSettingsAccess& access) {
    const ProfileInfo profile = OwnProfile<Converter>();
    return GetWithProfile(converter, access, profile);
  }

  template <typename Settings>
  static void Apply(Converter& converter, const Settings& settings, IProfileSettingsAccess& access) {
    ApplyTo(converter, settings, access, OwnProfile<Converter>());
  }

  static auto ReadTask(Converter& converter, IProfileSettingsAccess& access, const ProfileInfo& task) {
    return GetWithProfile(converter, access, task);
  }

  template <typename Settings>
  static void ApplyTask(Converter& converter, const Settings& settings, IProfileSettingsAccess& access,
                        const qor::string8_t& profileName) {
    ProfileInfo task = OwnProfile<Converter>();
    task.name = profileName;
    ApplyTo(converter, settings, access, task);
  }

 private:
  template <typename Settings>
  static void ApplyTo(Converter& converter, const Settings& settings, IProfileSettingsAccess& access,
                      const ProfileInfo& profile) {
    if constexpr (std::is_invocable_v<decltype(ApplyToProfile), Converter&, const Settings&, IProfileSettingsAccess&,
                                      const ProfileInfo&>)
      ApplyToProfile(converter, settings, access, profile);
    else
      ApplyToProfile(converter, settings, access, profile.name);
  }
};

// The entries of a converter whose routines fetch fixed profiles by their own names; the
// routines are static, taking the converter first, or members of the converter.
template <typename Converter, auto Get, auto ApplyTo>
struct FixedProfilesBinding {
  static Converter Make(qor::IServiceLocator* locator) { return Converter(locator); }

  static auto Read(Converter& converter, IProfileSettingsAccess& access) {
    return std::invoke(Get, converter, access);
  }

  template <typename Settings>
  static void Apply(Converter& converter, const Settings& settings, IProfileSettingsAccess& access) {
    std::invoke(ApplyTo, converter, settings, access);
  }
};

}  // namespace dremo_settings_compatibility
