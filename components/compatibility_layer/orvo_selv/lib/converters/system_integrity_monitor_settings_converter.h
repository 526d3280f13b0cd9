#pragma once

// The system integrity monitor's settings: the real-time monitor's policy (0x18e34122), the
// on-demand integrity check task (0xda246c83) and the on-access task (0x2b28c511), which has
// no settings of its own. The first two carry the monitoring block of file and registry rules
// and device monitoring.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// `enabled` is the profile's own switch; writing stores it in the structure as well. Registry
// rules are written with deny operations on.
struct SystemIntegrityMonitorSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static SystemIntegrityMonitor::Settings GetSettings(SystemIntegrityMonitorSettingsConverter& converter,
                                                      IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(SystemIntegrityMonitorSettingsConverter& converter,
                            const SystemIntegrityMonitor::Settings& settings, IProfileSettingsAccess& access,
                            const ProfileInfo& profile);
  // The section under which the supported settings list this converter's id.
  static qor::string16_t GetDescriptionName();
};

// The migration context is UTF-8 in the product: text that is not UTF-8 reads empty, and
// running out of memory while converting it throws std::bad_alloc. Registry rules are
// written with deny operations off.
struct SystemIntegrityMonitorOnDemandTaskSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static SystemIntegrityMonitor::OnDemandTaskSettings GetSettings(
      SystemIntegrityMonitorOnDemandTaskSettingsConverter& converter, IProfileSettingsAccess& access,
      const ProfileInfo& profile);
  static void ApplySettings(SystemIntegrityMonitorOnDemandTaskSettingsConverter& converter,
                            const SystemIntegrityMonitor::OnDemandTaskSettings& settings,
                            IProfileSettingsAccess& access, const ProfileInfo& profile);
};

// Converts nothing: reading answers the empty structure, writing leaves the profile alone.
struct SystemIntegrityMonitorOnAccessTaskSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x18e34122>
    : OneProfileBinding<orvo::SystemIntegrityMonitorSettingsConverter,
                        &orvo::SystemIntegrityMonitorSettingsConverter::GetSettings,
                        &orvo::SystemIntegrityMonitorSettingsConverter::ApplySettings> {};

template <>
struct ConverterFor<0xda246c83>
    : OneProfileBinding<orvo::SystemIntegrityMonitorOnDemandTaskSettingsConverter,
                        &orvo::SystemIntegrityMonitorOnDemandTaskSettingsConverter::GetSettings,
                        &orvo::SystemIntegrityMonitorOnDemandTaskSettingsConverter::ApplySettings> {};

// The settings routes read the empty structure and write nothing; the task routes do not
// call the converter at all.
template <>
struct ConverterFor<0x2b28c511> {
  static orvo::SystemIntegrityMonitorOnAccessTaskSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::SystemIntegrityMonitorOnAccessTaskSettingsConverter(locator);
  }
  static orvo::SystemIntegrityMonitor::OnAccessTaskSettings Read(
      orvo::SystemIntegrityMonitorOnAccessTaskSettingsConverter&, IProfileSettingsAccess&) {
    return {};
  }
  static void Apply(orvo::SystemIntegrityMonitorOnAccessTaskSettingsConverter&,
                    const orvo::SystemIntegrityMonitor::OnAccessTaskSettings&, IProfileSettingsAccess&) {}
};

}  // namespace dremo_settings_compatibility
