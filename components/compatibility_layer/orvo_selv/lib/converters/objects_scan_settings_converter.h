#pragma once

// The on-demand scan settings (0x09cd4838): the settings of a scan profile with its scan
// objects. The profile "Scan_Removable_Drive" keeps only the objects themselves and the
// profile's enable switch; every other profile keeps the objects with their scan settings.
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct ObjectsScanSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile "Scan_Objects"; the task routes pass the task's own profile instead.
  static ProfileInfo GetProfileInfo();

  static ObjectsScan::Settings GetSettings(ObjectsScanSettingsConverter& converter, IProfileSettingsAccess& access,
                                           const ProfileInfo& profile);
  // Values written before a failure stay in the fetched record.
  static void ApplySettings(ObjectsScanSettingsConverter& converter, const ObjectsScan::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);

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
struct ConverterFor<0x09cd4838> {
  static orvo::ObjectsScanSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::ObjectsScanSettingsConverter(locator);
  }
  static orvo::ObjectsScan::Settings Read(orvo::ObjectsScanSettingsConverter& converter, IProfileSettingsAccess& access) {
    return orvo::ObjectsScanSettingsConverter::GetSettings(converter, access,
                                                          orvo::ObjectsScanSettingsConverter::GetProfileInfo());
  }
  static void Apply(orvo::ObjectsScanSettingsConverter& converter, const orvo::ObjectsScan::Settings& settings,
                    IProfileSettingsAccess& access) {
    orvo::ObjectsScanSettingsConverter::ApplySettings(converter, settings, access,
                                                      orvo::ObjectsScanSettingsConverter::GetProfileInfo().name);
  }
  // The task routes with the task's own profile.
  static orvo::ObjectsScan::Settings ReadTask(orvo::ObjectsScanSettingsConverter& converter,
                                              IProfileSettingsAccess& access, const ProfileInfo& task) {
    return orvo::ObjectsScanSettingsConverter::GetSettings(converter, access, task);
  }
  static void ApplyTask(orvo::ObjectsScanSettingsConverter& converter, const orvo::ObjectsScan::Settings& settings,
                        IProfileSettingsAccess& access, const qor::string8_t& profileName) {
    orvo::ObjectsScanSettingsConverter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
