/*
 * Declares three remotable interfaces over qor::IObject. Each carries its own 32-bit iid, and its
 * methods are generated by passing SETMORPH_DECLARE_REMOTABLE_METHOD to that interface's
 * method-list macro. The settings structures are only forward-declared, so this header compiles
 * without their definitions.
 */
#pragma once

// The application-control rules converter and the importer and exporter of rule lists.
#include <cstdint>

#include "components/compatibility_layer/remotable_methods.h"
#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility::orvo {
namespace EnterpriseApplicationControl {
struct RuleWithCategory;
}
namespace ExclusionsSettings {
struct ScanExclusionSettings;
struct TrustedApplicationSettings;
}  // namespace ExclusionsSettings
namespace DeviceControl {
struct TrustedDevice;
}
namespace SystemIntegrityMonitor {
struct FileMonitorRule;
struct RegistryMonitorRule;
}  // namespace SystemIntegrityMonitor
}  // namespace dremo_settings_compatibility::orvo

namespace compatibility_layer::orvo {

// The list macro expands into this interface's method declarations, so the methods are changed in
// remotable_methods.h.
struct IEacRulesConverter : qor::IObject {
  static constexpr uint32_t iid = 0x69fc2ec2u;
  SETMORPH_IEACRULESCONVERTER_METHODS(SETMORPH_DECLARE_REMOTABLE_METHOD)
};

struct ISettingsExporter : qor::IObject {
  static constexpr uint32_t iid = 0xa6503d47u;
  SETMORPH_ISETTINGSEXPORTER_METHODS(SETMORPH_DECLARE_REMOTABLE_METHOD)
};

struct ISettingsImporter : qor::IObject {
  static constexpr uint32_t iid = 0xc4199b61u;
  SETMORPH_ISETTINGSIMPORTER_METHODS(SETMORPH_DECLARE_REMOTABLE_METHOD)
};

}  // namespace compatibility_layer::orvo
