#pragma once

// The settings of the device-control inventory task (0x02ca7e1d): whether the devices found
// are added to the device-control rules, and how, and whether rules are exported to a file.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct DeviceControlInventorySettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile's component settings must be inventory settings; a strategy outside the
  // table fails as ConvertEnum does.
  static DeviceControlInventory::Settings GetSettings(DeviceControlInventorySettingsConverter& converter,
                                                     IProfileSettingsAccess& access, const ProfileInfo& profile);
  // Members written before a failure keep their new values in the fetched record.
  static void ApplySettings(DeviceControlInventorySettingsConverter& converter,
                            const DeviceControlInventory::Settings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x02ca7e1d>
    : OneProfileBinding<orvo::DeviceControlInventorySettingsConverter,
                        &orvo::DeviceControlInventorySettingsConverter::GetSettings,
                        &orvo::DeviceControlInventorySettingsConverter::ApplySettings> {
  // The task routes with the task's own profile.
  static orvo::DeviceControlInventory::Settings ReadTask(orvo::DeviceControlInventorySettingsConverter& converter,
                                                         IProfileSettingsAccess& access, const ProfileInfo& task) {
    return orvo::DeviceControlInventorySettingsConverter::GetSettings(converter, access, task);
  }
  static void ApplyTask(orvo::DeviceControlInventorySettingsConverter& converter,
                        const orvo::DeviceControlInventory::Settings& settings, IProfileSettingsAccess& access,
                        const qor::string8_t& profileName) {
    orvo::DeviceControlInventorySettingsConverter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
