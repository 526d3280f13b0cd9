#pragma once

// The inventory scan task's settings (0xa23d5680): what is scanned and how, and how the
// applications found become application-control rules. The product keeps the scan flags of
// each object in a list parallel to the scan objects, each limit as a switch and a value that
// share one pair of policy bits, and the rule generation in an embedded part with policy masks
// of its own.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct InventoryScanSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // qor::CheckFailedException for a profile without inventory settings, for a scan flags list
  // whose length differs from the scan objects list's, and for a value outside an enum table;
  // qor::CheckResultFailedException for a principal's identifier that does not convert.
  static InventoryScan::Settings GetSettings(InventoryScanSettingsConverter& converter,
                                             IProfileSettingsAccess& access, const ProfileInfo& profile);
  // Members written before a failure keep their new values. A scan flags list that the product
  // heap cannot resize throws qor::CheckResultFailedException before any record is written; a
  // principal without a login whose identifier does not convert throws the identifier
  // conversion's failure and leaves both principal lists as they were.
  static void ApplySettings(InventoryScanSettingsConverter& converter, const InventoryScan::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xa23d5680> : OneProfileBinding<orvo::InventoryScanSettingsConverter,
                                                    &orvo::InventoryScanSettingsConverter::GetSettings,
                                                    &orvo::InventoryScanSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
