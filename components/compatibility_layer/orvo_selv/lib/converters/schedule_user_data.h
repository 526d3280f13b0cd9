#pragma once

// The extra record of a task schedule, stored in the framework scheduler's record and in the
// product's schedule record as the JSON text of ScheduleUserData (no terminating zero). An
// empty byte sequence means no user data. Readers never fail a task conversion: unreadable
// data reads as the defaults. Only lack of memory (std::bad_alloc) leaves by exception.
#include <cstdint>

#include "components/compatibility_layer/tollen/vector.h"
#include "qor/interfaces/service_locator.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

namespace details {

// For the framework scheduler's record: the text's bytes in a vector without allocator, or
// no bytes when the text could not be written.
qor::blob_t ScheduleUserDataToBlob(qor::IServiceLocator* locator, const Task::ScheduleUserData& data);
Task::ScheduleUserData ScheduleUserDataFromBlob(qor::IServiceLocator* locator, const qor::blob_t& bytes);

}  // namespace details

// The same for the product's schedule record.
cVector<uint8_t> ScheduleUserDataToVector(qor::IServiceLocator* locator, const Task::ScheduleUserData& data);
Task::ScheduleUserData ScheduleUserDataFromVector(qor::IServiceLocator* locator, const cVector<uint8_t>& bytes);

}  // namespace dremo_settings_compatibility
