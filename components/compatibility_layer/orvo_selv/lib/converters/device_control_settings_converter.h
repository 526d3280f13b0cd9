#pragma once

// The device-control settings (0x89b34538). The product keeps every access rule in one list
// and every trusted device in another; the compatibility settings show each divided into a
// general list and the lists of HID and MTD devices. Records with enumerations outside their
// tables are passed over with a trace, never failing the conversion.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct DeviceControlSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile's component settings must be device-control settings.
  static DeviceControl::Settings GetSettings(DeviceControlSettingsConverter& converter, IProfileSettingsAccess& access,
                                             const ProfileInfo& profile);
  // Members written before a failure keep their new values in the fetched record.
  static void ApplySettings(DeviceControlSettingsConverter& converter, const DeviceControl::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x89b34538>
    : OneProfileBinding<orvo::DeviceControlSettingsConverter, &orvo::DeviceControlSettingsConverter::GetSettings,
                        &orvo::DeviceControlSettingsConverter::ApplySettings> {
  // The task routes with the task's own profile.
  static orvo::DeviceControl::Settings ReadTask(orvo::DeviceControlSettingsConverter& converter,
                                                IProfileSettingsAccess& access, const ProfileInfo& task) {
    return orvo::DeviceControlSettingsConverter::GetSettings(converter, access, task);
  }
  static void ApplyTask(orvo::DeviceControlSettingsConverter& converter, const orvo::DeviceControl::Settings& settings,
                        IProfileSettingsAccess& access, const qor::string8_t& profileName) {
    orvo::DeviceControlSettingsConverter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
