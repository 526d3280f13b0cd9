#pragma once

// A task's compatibility header and schedule against its product task profile: names, flags,
// origin, run-as account and the product's schedule record.
#include <functional>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/scheduler.h"
#include "qor/interfaces/service_locator.h"
#include "qor/objptr.h"
#include "qor/types/string.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

// Field by field through the mode, type and every tables; the user data through its JSON
// text, which never fails the conversion. A value outside its table throws
// qor::CheckFailedException (enum_conversion line 62).
Task::Schedule ConvertFromTollenSchedule(qor::IServiceLocator* locator, const tq::TollenTaskSchedule& schedule);
// A new product record: its defaults, then every converted field. A schedule without a type
// must have mode 0 or 2 (it keeps the record's default type), else qor::CheckFailedException
// (task_converter line 157).
tq::TollenTaskSchedule ConvertToTollenSchedule(qor::IServiceLocator* locator, const Task::Schedule& schedule);

class TaskHeadersConverter {
 public:
  // Supplies the display name of a profile that has none.
  using DisplayNameProvider = std::function<qor::string16_t(const cTmProfileInfo&)>;

  // Whether the task keeps its schedule in the framework scheduler rather than in its
  // profile: only the IOC-scan task, "iocscan" exactly.
  static bool IsQorScheduledTask(const qor::string8_t& type);

  // The profile's header. `uniqueId` stays empty; a framework-scheduled task's schedule
  // stays all zero for the caller to fill. The header holds the run-as password in clear.
  static Task::Header GetHeader(qor::IServiceLocator* locator, const cTmProfileInfo& profile,
                                const DisplayNameProvider& displayNameProvider);

  // Writes the header into an existing profile of the same task: a header whose name or
  // type differs from the profile's throws qor::CheckFailedException (task_converter line
  // 299) before anything changes. The persistent and service flags, the administration flags
  // and the origin of an existing profile stay as they are. Other failures leave the fields
  // written so far written: the caller discards its copy of the profile.
  static void ApplyHeader(qor::IServiceLocator* locator, const Task::Header& header, cTmProfileInfo& profile);

  // Writes the header into a profile being created, names and flags included.
  static void ApplyHeaderToNewProfile(qor::IServiceLocator* locator, const Task::Header& header,
                                      cTmProfileInfo& profile);

  // The schedule of the framework scheduler's task of that name; all zero, after a level-300
  // trace, when the type is not framework-scheduled or the schedule cannot be read.
  // std::bad_alloc when memory runs out, which no empty schedule may stand for.
  static Task::Schedule GetScheduleFromQorScheduler(qor::IServiceLocator* locator, const qor::string8_t& name,
                                                    const qor::string8_t& type);

  // A modifier that writes the schedule into the framework scheduler's task of that name
  // when the scheduler calls it back; it counts in the module's live objects. Null, after a
  // level-300 trace, when the type is not framework-scheduled or the schedule cannot be
  // converted. std::bad_alloc when memory runs out.
  static qor::objptr_t<qor::scheduler::IConfigurationModifier> CreateQorTaskScheduleModifier(
      qor::IServiceLocator* locator, const qor::string8_t& name, const qor::string8_t& type,
      const Task::Schedule& schedule);
};

}  // namespace dremo_settings_compatibility
