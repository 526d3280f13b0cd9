#pragma once

// The IOC scan task's settings (0xfb5602ca): which kinds of system objects the scan collects
// and how, its look back into history, the remediation that follows a match, and the IOC
// files, which the host's IOC data store keeps under the task's name. No member carries
// policy bits.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct IocScanSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // IOC files that cannot be loaded are traced and read as none.
  static IocScanTask::Settings GetSettings(IocScanSettingsConverter& converter, IProfileSettingsAccess& access);
  // A store that fails, or is missing while there are IOC files to keep, fails the apply:
  // the task would run without them. A task header's unique id must be UTF-8.
  static void ApplySettings(IocScanSettingsConverter& converter, const IocScanTask::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xfb5602ca>
    : FixedProfilesBinding<orvo::IocScanSettingsConverter, &orvo::IocScanSettingsConverter::GetSettings,
                           &orvo::IocScanSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
