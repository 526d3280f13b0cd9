#pragma once

// What the on-demand scan settings keep beside the shared scan records: the scan user data,
// stored as the JSON text of the framework's structure, and the failure location of an entry
// whose archive options the root cannot make.
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/antimalware/ods_user_data.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/service_locator.h"

namespace dremo_settings_compatibility::orvo::ods {

inline constexpr qor::source_location_t no_archive_options = {
    "components/compatibility_layer/orvo_selv/lib/converters/ods_settings_conversion", 253};

}  // namespace dremo_settings_compatibility::orvo::ods

namespace product::antimalware {

// Empty bytes and a text that cannot be read (traced) give {false, false}; only lack of
// memory, thrown or answered as a result by a step of the read, leaves by exception
// (std::bad_alloc), since it must not read as the scan being switched off.
qor::antimalware::OdsUserData GetOdsUserData(qor::IServiceLocator* locator, const cODSSettings& settings);
// Replaces the bytes by the structure's text; a failure is traced and answered, the bytes
// unchanged.
qor::result_t SetOdsUserData(qor::IServiceLocator* locator, cODSSettings& settings,
                             const qor::antimalware::OdsUserData& data);

}  // namespace product::antimalware
