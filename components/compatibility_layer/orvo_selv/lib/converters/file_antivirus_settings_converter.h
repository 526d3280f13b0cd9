#pragma once

// The real-time file protection settings (0xa33d34e0): the settings of the profile
// "File_Monitoring" with its scan-object entries, and the critical-area scan switch of the
// profile "TrustedZoneTask" when that profile exists.
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct FileAntivirusSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static FileAv::Settings GetSettings(FileAntivirusSettingsConverter& converter, IProfileSettingsAccess& access);
  // Values written before a failure stay in the fetched records.
  static void ApplySettings(FileAntivirusSettingsConverter& converter, const FileAv::Settings& settings,
                            IProfileSettingsAccess& access);

  // One scan-object entry; qor::CheckFailedException on an entry the compatibility form cannot
  // express (an action, a mask or a copy out of step).
  static FileAv::ScanObject ReadScanObject(const cScanObjectEntry& entry);
  // Fills a newly constructed entry; qor::CheckFailedException for a scan action above 5 or
  // archive options that the root cannot make.
  static void WriteScanObject(const FileAv::ScanObject& object, cScanObjectEntry& entry);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xa33d34e0>
    : FixedProfilesBinding<orvo::FileAntivirusSettingsConverter, &orvo::FileAntivirusSettingsConverter::GetSettings,
                           &orvo::FileAntivirusSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
