#pragma once

// The firewall settings (0x08348de2): the mode, and for inbound and outbound connections a
// default action with the application rules and the open-port rules. The two whole-structure
// conversions also serve the compatible-format converter, which holds the product structure
// itself.
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct FirewallSettingsManagerSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static FirewallSettingsManager::Settings GetSettings(FirewallSettingsManagerSettingsConverter& converter,
                                                       IProfileSettingsAccess& access, const ProfileInfo& profile);
  // The whole component structure is replaced by the converted one, its base part and masks
  // included; a component that refuses the strict assignment fails the call with
  // qor::CheckResultFailedException. The enable switch is written before the conversion.
  static void ApplySettings(FirewallSettingsManagerSettingsConverter& converter,
                            const FirewallSettingsManager::Settings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);

  // `enabled` stays false with its flags clear. The address elements are made through the
  // converter's locator, with its allocator. `product` must be based on 0xF7C76FBF.
  static FirewallSettingsManager::Settings ToCompatibleSettings(FirewallSettingsManagerSettingsConverter& converter,
                                                                const cFirewallSettingsManagerPolicySettings& product);
  // A new structure with masks set only over the mode and the two connection records;
  // `enabled` is not read. std::bad_alloc when a product list cannot grow.
  static cFirewallSettingsManagerPolicySettings ToProductSettings(const FirewallSettingsManager::Settings& settings);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x08348de2>
    : OneProfileBinding<orvo::FirewallSettingsManagerSettingsConverter,
                        &orvo::FirewallSettingsManagerSettingsConverter::GetSettings,
                        &orvo::FirewallSettingsManagerSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
