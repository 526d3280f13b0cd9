#pragma once

// The on-demand scan settings (0x09cd4838): the settings of a scan profile with its scan
// objects. The profile "Scan_Removable_Drive" keeps only the objects themselves and the
// profile's enable switch; every other profile keeps the objects with their scan settings.
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// Declared with the class key that the converter table and the functors' trace prefixes give it.
class ObjectsScanSettingsConverter : public LocatorTracerPair {
 public:
  using LocatorTracerPair::LocatorTracerPair;

  // The profile is "Scan_Objects", or the task's own profile on the task routes.
  static ObjectsScan::Settings GetSettings(ObjectsScanSettingsConverter& converter, IProfileSettingsAccess& access,
                                           const ProfileInfo& profile);
  // Values written before a failure stay in the fetched record.
  static void ApplySettings(ObjectsScanSettingsConverter& converter, const ObjectsScan::Settings& settings,
                            IProfileSettingsAccess& access, const ProfileInfo& profile);

  // One scan-object entry; qor::CheckFailedException on an action, a detect type or a copy the
  // compatibility form cannot express.
  static ObjectsScan::ScanObject ReadScanObject(const cScanObjectEntry& entry);
  // Fills a newly constructed entry; qor::CheckFailedException for a scan action above 4 or
  // archive options that the root cannot make.
  static void WriteScanObject(const ObjectsScan::ScanObject& object, cScanObjectEntry& entry);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x09cd4838>
    : OneProfileBinding<orvo::ObjectsScanSettingsConverter, &orvo::ObjectsScanSettingsConverter::GetSettings,
                        &orvo::ObjectsScanSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
