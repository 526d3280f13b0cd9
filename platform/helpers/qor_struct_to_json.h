#pragma once

#include <cstdint>

#include "qor/any_struct.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/struct_serializer.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {
struct SettingsInfo;
struct TaskInfo;
namespace Task {
struct ScheduleUserData;
}  // namespace Task
}  // namespace dremo_settings_compatibility

namespace meta::helpers {

// The writer options of trace dumps and of stored user data.
inline constexpr qor::json_writer_options_t default_json_options = {-1, -1, 1};

inline qor::struct_view_t ViewOf(const qor::any_struct_t& holder) noexcept {
  return {holder.object(), holder.descriptor(), holder.allocator()};
}

// The structure as JSON text, written by the host's document storage and structure
// serializer. Nothing leaves by exception: a failure is traced (at 300, and a level-500 note
// naming the serId) and answered with the text written so far. The text is complete, secrets
// included, as stored data need it; traces use ToJsonForTrace.
qor::string8_t ToJson(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                      const qor::json_writer_options_t& options = default_json_options);
// The same text, or the first failure by exception (nothing traced): for stored data whose
// writer reports the failure itself.
qor::string8_t ToJsonOrThrow(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                             const qor::json_writer_options_t& options = default_json_options);
// The descriptor comes from the host by the record's fixed serId; when it cannot be found the
// failure is traced and the text is empty.
qor::string8_t ToJson(qor::IServiceLocator* locator, const dremo_settings_compatibility::SettingsInfo* info,
                      const qor::json_writer_options_t& options = default_json_options);
qor::string8_t ToJson(qor::IServiceLocator* locator, const dremo_settings_compatibility::TaskInfo* info,
                      const qor::json_writer_options_t& options = default_json_options);
// The stored form of a schedule's user data: the whole text or, when any step failed (traced
// as above), an empty text, so that no truncated text is ever stored. Lack of memory is not
// such a failure: it leaves as std::bad_alloc.
qor::string8_t ToJson(qor::IServiceLocator* locator, const dremo_settings_compatibility::Task::ScheduleUserData* data,
                      const qor::json_writer_options_t& options = default_json_options);

// ToJson of a copy whose sensitive fields hold a marker in place of their values: the form
// for every dump written to a trace. When the copy cannot be made nothing is dumped (the
// failure is traced and the text is empty).
qor::string8_t ToJsonForTrace(qor::IServiceLocator* locator, const qor::struct_view_t& structure,
                              const qor::json_writer_options_t& options = default_json_options);
qor::string8_t ToJsonForTrace(qor::IServiceLocator* locator, const dremo_settings_compatibility::SettingsInfo* info,
                              const qor::json_writer_options_t& options = default_json_options);
qor::string8_t ToJsonForTrace(qor::IServiceLocator* locator, const dremo_settings_compatibility::TaskInfo* info,
                              const qor::json_writer_options_t& options = default_json_options);

}  // namespace meta::helpers
