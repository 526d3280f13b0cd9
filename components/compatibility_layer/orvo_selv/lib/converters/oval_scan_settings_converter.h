#pragma once

// The OVAL scan task's settings (0x20cb9910): the OVAL packages, the scan mode, the
// definitions and the report directives. The packages' content and variables do not travel in
// the product settings: the host's OVAL service keeps them as blobs of the profile, and the
// product's package records hold references to them.
#include "components/compatibility_layer/oval_service.h"
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

using OvalPackageRecord = ::cOvalPackageRecord;

// Built for one call: it holds the host's OVAL service, whose absence fails the construction.
struct OvalScanSettingsConverter : LocatorTracerPair {
  explicit OvalScanSettingsConverter(qor::IServiceLocator* locator);

  // A blob storage that cannot open or load fails the read.
  OvalScanTask::OvalScanTaskSettings GetSettings(IProfileSettingsAccess& access) const;
  // A blob that cannot be stored fails the write, with the members written before it left in
  // place. A package without content whose URL has the form of a blob reference is refused:
  // the reference would pick which stored blob a later read loads.
  void ApplySettings(const OvalScanTask::OvalScanTaskSettings& settings, IProfileSettingsAccess& access) const;

  qor::objptr_t<IOvalService> ovalService;
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x20cb9910>
    : FixedProfilesBinding<orvo::OvalScanSettingsConverter, &orvo::OvalScanSettingsConverter::GetSettings,
                           &orvo::OvalScanSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
