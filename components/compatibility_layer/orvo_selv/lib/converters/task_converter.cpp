/*
 * Converts between a product task profile and the compatibility layer's task header and schedule.
 * The two schedule functions copy field by field: mode, type and every go through the enum tables,
 * and the week days move between a bitmask and a seven-entry array. GetHeader reads a profile into
 * a header. ApplyHeader and ApplyHeaderToNewProfile write a header back, and both end in
 * ApplyCommonFields, which replaces the run-as part and then either the request masks
 * (framework-scheduled tasks) or the schedule record. Only ApplyHeaderToNewProfile writes the
 * names, flags and origin, and only ApplyHeader checks identity and fills in the settings
 * serialization id.
 */
#include "task_converter.h"

#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "schedule_user_data.h"

namespace dremo_settings_compatibility {

namespace {

// Each CheckFailedException in this file reports this path together with one of the line constants
// below.
constexpr const char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/task_converter";
constexpr int32_t schedule_without_type_line = 157;
constexpr int32_t other_task_header_line = 299;

// Each row pairs a value on one side with its counterpart on the other. ConvertEnum looks a value
// up in the column that matches the direction it is given.
constexpr EnumRow schedule_mode_rows[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr EnumTable schedule_mode_table = {schedule_mode_rows, "enum enScheduleMode",
                                           "enum dremo_settings_compatibility::Task::ScheduleMode"};
constexpr EnumRow schedule_type_rows[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}};
constexpr EnumTable schedule_type_table = {schedule_type_rows, "enum enScheduleType",
                                           "enum dremo_settings_compatibility::Task::ScheduleType"};
constexpr EnumRow schedule_every_rows[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr EnumTable schedule_every_table = {schedule_every_rows, "enum enScheduleEvery",
                                            "enum dremo_settings_compatibility::Task::ScheduleEvery"};
constexpr EnumRow profile_origin_rows[] = {{0xFFFFFFFF, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
constexpr EnumTable profile_origin_table = {profile_origin_rows, "enum cProfileBase::tProfileOrigin",
                                            "enum dremo_settings_compatibility::Task::ProfileOrigin"};

// A compatibility schedule type of 0 is never looked up in schedule_type_table;
// ConvertToTollenSchedule handles it before conversion.
constexpr uint32_t no_type = 0;
constexpr uint32_t week_days = 7;
// Compared with == in IsQorScheduledTask, so only this exact spelling counts.
constexpr const char framework_scheduled_type[] = "iocscan";
// The request bit of the profile's own schedule, which a framework-scheduled task leaves alone.
constexpr uint32_t schedule_request_bit = 0x2;
constexpr uint32_t info_mask_bits = 0x300;
constexpr uint32_t unset_settings_id = 0xFFFFFFFF;

// Turns a bool into the 1 or 0 that the product's word fields hold.
uint32_t Word(bool value) noexcept { return value ? 1 : 0; }

// The run-as part takes the header's account and password; its two byte sequences go. The
// new texts are imported before anything changes, and the old password is wiped.
void ReplaceRunAs(const Task::RunAs& runAs, cStruct161400& target) {
  // Both texts are converted into a scratch record first, so a throwing StoreText leaves the
  // target's run-as part unchanged.
  cStruct161400 imported;
  detail::StoreText(runAs.account, imported.m_account);
  detail::StoreText(runAs.password, imported.m_password);
  target.m_bytes8 = qor::blob_t();
  target.m_bytes24 = qor::blob_t();
  target.m_enable = Word(runAs.enable);
  target.m_account = std::move(imported.m_account);
  target.m_password.SecureClear();
  target.m_password = std::move(imported.m_password);
}

void ApplyCommonFields(qor::IServiceLocator* locator, const Task::Header& header, cTmProfileInfo& profile) {
  detail::StoreText(header.displayName, profile.m_displayName);
  cTmProfileSettings& settings = profile.m_settings;
  ReplaceRunAs(header.runAs, settings.m_runAs);
  // A framework-scheduled task never has its profile schedule record written. Instead, the
  // schedule request bit is cleared from the union of both masks. For example, infoMask 0x100 and
  // requestMask 0x3 give request 0x101, and infoMask becomes 0x101 & 0x300 = 0x100.
  if (TaskHeadersConverter::IsQorScheduledTask(header.type)) {
    const uint32_t request = (profile.m_infoMask | settings.m_requestMask) & ~schedule_request_bit;
    settings.m_requestMask = request;
    profile.m_infoMask = request & info_mask_bits;
    return;
  }
  // A failing AssignMembers leaves the display name and run-as part already written.
  const tq::TollenTaskSchedule schedule = ConvertToTollenSchedule(locator, header.schedule);
  tq::ThrowIfFailed(settings.m_schedule.AssignMembers(schedule));
}

}  // namespace

Task::Schedule ConvertFromTollenSchedule(qor::IServiceLocator* locator, const tq::TollenTaskSchedule& schedule) {
  constexpr auto from_product = ConversionDirection::ProductToCompatibility;
  Task::Schedule converted;
  converted.mode = ConvertEnum(schedule_mode_table, from_product, schedule.m_mode);
  converted.type = ConvertEnum(schedule_type_table, from_product, schedule.m_type);
  converted.every = ConvertEnum(schedule_every_table, from_product, schedule.m_every);
  converted.minutes = schedule.m_minutes;
  converted.hours = schedule.m_hours;
  converted.days = schedule.m_days;
  converted.months = schedule.m_months;
  // Only entries equal to exactly 1 set a bit, with day i giving bit i. For example, the entries
  // {1,0,1,0,0,0,0} give weekDays 5.
  for (uint32_t day = 0; day < week_days; ++day)
    if (schedule.m_weekDays[day] == 1) converted.weekDays |= static_cast<uint8_t>(1u << day);
  converted.useTime = schedule.m_useTime != 0;
  converted.firstRunTime = schedule.m_firstRunTime;
  converted.lastRunTime = schedule.m_lastRunTime;
  converted.raiseIfSkipped = schedule.m_raiseIfSkipped != 0;
  converted.startDelta = schedule.m_startDelta;
  converted.prepareStartDelta = schedule.m_prepareStartDelta;
  converted.workingTimeout = schedule.m_workingTimeout;
  converted.startDelay = schedule.m_startDelay;
  converted.needInternet = schedule.m_needInternet != 0;
  converted.extScheduleFlags = schedule.m_extScheduleFlags;
  // The user data is produced by ScheduleUserDataFromVector from the record's vector.
  converted.userData = ScheduleUserDataFromVector(locator, schedule.m_userData);
  return converted;
}

tq::TollenTaskSchedule ConvertToTollenSchedule(qor::IServiceLocator* locator, const Task::Schedule& schedule) {
  constexpr auto to_product = ConversionDirection::CompatibilityToProduct;
  tq::TollenTaskSchedule converted;
  // The mode is converted first, so a mode outside its table throws here, before the missing-type
  // check is reached.
  converted.m_mode = ConvertEnum(schedule_mode_table, to_product, schedule.mode);
  // When the type is 0, the mode has already been converted; a mode other than 0 or 2 then throws
  // with the schedule-without-type location.
  if (schedule.type != no_type)
    converted.m_type = ConvertEnum(schedule_type_table, to_product, schedule.type);
  else if (schedule.mode != 0 && schedule.mode != 2)
    throw qor::CheckFailedException(source_file, schedule_without_type_line);
  converted.m_every = ConvertEnum(schedule_every_table, to_product, schedule.every);
  converted.m_minutes = schedule.minutes;
  converted.m_hours = schedule.hours;
  converted.m_days = schedule.days;
  converted.m_months = schedule.months;
  // Bit i of weekDays fills entry i, and bit 7 is never read. For example, weekDays 5 gives
  // {1,0,1,0,0,0,0}.
  for (uint32_t day = 0; day < week_days; ++day) converted.m_weekDays[day] = (schedule.weekDays >> day) & 1u;
  converted.m_useTime = Word(schedule.useTime);
  converted.m_firstRunTime = schedule.firstRunTime;
  converted.m_lastRunTime = schedule.lastRunTime;
  converted.m_raiseIfSkipped = Word(schedule.raiseIfSkipped);
  converted.m_startDelta = schedule.startDelta;
  converted.m_prepareStartDelta = schedule.prepareStartDelta;
  converted.m_workingTimeout = schedule.workingTimeout;
  converted.m_startDelay = schedule.startDelay;
  converted.m_needInternet = Word(schedule.needInternet);
  converted.m_extScheduleFlags = schedule.extScheduleFlags;
  converted.m_userData = ScheduleUserDataToVector(locator, schedule.userData);
  return converted;
}

bool TaskHeadersConverter::IsQorScheduledTask(const qor::string8_t& type) { return type == framework_scheduled_type; }

Task::Header TaskHeadersConverter::GetHeader(qor::IServiceLocator* locator, const cTmProfileInfo& profile,
                                             const DisplayNameProvider& displayNameProvider) {
  Task::Header header;
  tq_qor::ToQorString8(profile.m_profileName, header.name);
  tq_qor::ToQorString8(profile.m_typeName, header.type);
  tq_qor::ToQorString(profile.m_displayName, header.displayName);
  header.isPersistent = profile.m_isPersistent != 0;
  header.admFlags = profile.m_adminFlags;
  header.isService = profile.m_isService != 0;
  header.origin = ConvertEnum(profile_origin_table, ConversionDirection::ProductToCompatibility, profile.m_origin);
  const cStruct161400& runAs = profile.m_settings.m_runAs;
  header.runAs.enable = runAs.m_enable != 0;
  tq_qor::ToQorString(runAs.m_account, header.runAs.account);
  tq_qor::ToQorString(runAs.m_password, header.runAs.password);
  // For a framework-scheduled type the profile's own schedule record is not read at all.
  if (!IsQorScheduledTask(header.type)) header.schedule = ConvertFromTollenSchedule(locator, profile.m_settings.m_schedule);
  // The provider is called only when the stored display name converts to an empty text.
  if (header.displayName.empty()) header.displayName = displayNameProvider(profile);
  return header;
}

void TaskHeadersConverter::ApplyHeader(qor::IServiceLocator* locator, const Task::Header& header,
                                       cTmProfileInfo& profile) {
  // The profile's name and type are converted to 8-bit strings, so they can be compared with the
  // header's strings directly.
  qor::string8_t name;
  qor::string8_t type;
  tq_qor::ToQorString8(profile.m_profileName, name);
  tq_qor::ToQorString8(profile.m_typeName, type);
  if (header.name != name || header.type != type)
    throw qor::CheckFailedException(source_file, other_task_header_line);

  // This runs only after the identity check, so a header for another task changes nothing in the
  // profile.
  ApplyCommonFields(locator, header, profile);
  const cSerObjPtr<>& settings = profile.m_settings.m_settingsObject;
  // A serialization id is set only when the current one is 0 or 0xFFFFFFFF and a settings object
  // exists. Any other id is kept, even if the object's own id differs.
  if (settings && (profile.m_settingsSerId == 0 || profile.m_settingsSerId == unset_settings_id))
    profile.m_settingsSerId = settings.raw()->GetSerId();
}

void TaskHeadersConverter::ApplyHeaderToNewProfile(qor::IServiceLocator* locator, const Task::Header& header,
                                                   cTmProfileInfo& profile) {
  // Names, flags and origin are written before the common fields. Unlike ApplyHeader, this
  // function neither checks identity nor touches the settings serialization id.
  detail::StoreText(header.name, profile.m_profileName);
  detail::StoreText(header.type, profile.m_typeName);
  profile.m_isPersistent = Word(header.isPersistent);
  profile.m_adminFlags = header.admFlags;
  profile.m_isService = Word(header.isService);
  profile.m_origin = ConvertEnum(profile_origin_table, ConversionDirection::CompatibilityToProduct, header.origin);
  ApplyCommonFields(locator, header, profile);
}

}  // namespace dremo_settings_compatibility
