// The e-mail notification of the general application settings: the SMTP account, the delivery
// switches and the mail schedule. Password fields are moved as they are.
#include <cstdint>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/tollen/results.h"
#include "converters/application_settings_groups.h"

namespace dremo_settings_compatibility::orvo::application_settings {

namespace {

using namespace ApplicationSettings;

// Number of entries in m_weekDays and of low bits used in the weekDays mask.
constexpr uint32_t week_days = 7;

// The three schedule enums convert through these tables in ReadSchedule and WriteSchedule.
constexpr EnumTable schedule_mode_table = {
    values_below<3>, "enum enScheduleMode",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::ScheduleMode"};
constexpr EnumTable schedule_type_table = {
    values_below<8>, "enum enScheduleType",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::ScheduleType"};
constexpr EnumTable schedule_every_table = {
    values_below<3>, "enum enScheduleEvery",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::ScheduleEvery"};

// These wrappers leave the schedule code naming only the table and the direction.
uint32_t FromProduct(const EnumTable& table, uint32_t value) {
  return ConvertEnum(table, ConversionDirection::ProductToCompatibility, value);
}
uint32_t ToProduct(const EnumTable& table, uint32_t value) {
  return ConvertEnum(table, ConversionDirection::CompatibilityToProduct, value);
}

// Every schedule field takes the flags of the schedule member, whose first field holds them.
void ReadSchedule(MailSchedule& out, ProductContext& structure) {
  const cStructE2B80200& schedule = structure.structure().m_mailSchedule;
  out.mode.QXPOLV_Val = FromProduct(schedule_mode_table, schedule.m_mode);
  out.type.QXPOLV_Val = FromProduct(schedule_type_table, schedule.m_type);
  out.every.QXPOLV_Val = FromProduct(schedule_every_table, schedule.m_every);
  out.minutes.QXPOLV_Val = schedule.m_minutes;
  out.hours.QXPOLV_Val = schedule.m_hours;
  out.days.QXPOLV_Val = schedule.m_days;
  out.months.QXPOLV_Val = schedule.m_months;
  // Entry day sets bit day only when it equals exactly 1: entries 1, 0, 1, 0, 0, 0, 0 give mask
  // 0b101 = 5, and an entry of 2 counts as off.
  uint8_t weekDays = 0;
  for (uint32_t day = 0; day < week_days; ++day)
    if (schedule.m_weekDays[day] == 1) weekDays |= static_cast<uint8_t>(1u << day);
  out.weekDays.QXPOLV_Val = weekDays;
  out.useTime.QXPOLV_Val = schedule.m_useTime != 0;
  // Run times are stored unsigned and cast to signed, so a stored 0xFFFFFFFF reads as -1.
  out.firstRunTime.QXPOLV_Val = static_cast<int32_t>(schedule.m_firstRunTime);
  out.lastRunTime.QXPOLV_Val = static_cast<int32_t>(schedule.m_lastRunTime);
  out.raiseIfSkipped.QXPOLV_Val = schedule.m_raiseIfSkipped != 0;
  out.startDelta.QXPOLV_Val = schedule.m_startDelta;
  out.prepareStartDelta.QXPOLV_Val = schedule.m_prepareStartDelta;
  out.workingTimeout.QXPOLV_Val = schedule.m_workingTimeout;
  out.startDelay.QXPOLV_Val = schedule.m_startDelay;
  out.needInternet.QXPOLV_Val = schedule.m_needInternet != 0;
  out.extScheduleFlags.QXPOLV_Val = schedule.m_extScheduleFlags;

  // Flags come from m_mode, the schedule's first field, and are shared with the other seventeen
  // values.
  detail::ReadPolicyFlags(out.mode, structure.Field(schedule.m_mode));
  ShareFlags(out.mode, out.type, out.every, out.minutes, out.hours, out.days, out.months, out.weekDays, out.useTime,
             out.firstRunTime, out.lastRunTime, out.raiseIfSkipped, out.startDelta, out.prepareStartDelta,
             out.workingTimeout, out.startDelay, out.needInternet, out.extScheduleFlags);
}

// The schedule is built anew, so the words the settings do not name return to their defaults.
void WriteSchedule(const tq_qor::FieldRef<cProductSettings, cStructE2B80200>& field, const MailSchedule& in) {
  cStructE2B80200 schedule;
  schedule.m_mode = ToProduct(schedule_mode_table, in.mode.QXPOLV_Val);
  schedule.m_type = ToProduct(schedule_type_table, in.type.QXPOLV_Val);
  schedule.m_every = ToProduct(schedule_every_table, in.every.QXPOLV_Val);
  schedule.m_minutes = in.minutes.QXPOLV_Val;
  schedule.m_hours = in.hours.QXPOLV_Val;
  schedule.m_days = in.days.QXPOLV_Val;
  schedule.m_months = in.months.QXPOLV_Val;
  // Bit day of the mask becomes entry day: mask 5 gives 1 for days 0 and 2 and 0 elsewhere, and
  // bits 7 and above are dropped.
  for (uint32_t day = 0; day < week_days; ++day) schedule.m_weekDays[day] = (in.weekDays.QXPOLV_Val >> day) & 1u;
  schedule.m_useTime = in.useTime.QXPOLV_Val ? 1 : 0;
  // Signed times go back to unsigned, so -1 is stored as 0xFFFFFFFF.
  schedule.m_firstRunTime = static_cast<uint32_t>(in.firstRunTime.QXPOLV_Val);
  schedule.m_lastRunTime = static_cast<uint32_t>(in.lastRunTime.QXPOLV_Val);
  schedule.m_raiseIfSkipped = in.raiseIfSkipped.QXPOLV_Val ? 1 : 0;
  schedule.m_startDelta = in.startDelta.QXPOLV_Val;
  schedule.m_prepareStartDelta = in.prepareStartDelta.QXPOLV_Val;
  schedule.m_workingTimeout = in.workingTimeout.QXPOLV_Val;
  schedule.m_startDelay = in.startDelay.QXPOLV_Val;
  schedule.m_needInternet = in.needInternet.QXPOLV_Val ? 1 : 0;
  schedule.m_extScheduleFlags = in.extScheduleFlags.QXPOLV_Val;
  // A failed assignment throws through ThrowIfFailed before any flags are set.
  tq::ThrowIfFailed(field.value().AssignMembers(schedule));
  // One set of flags, taken from type rather than mode, covers the whole schedule member.
  field.SetPolicyFlags(in.type.QXPOLV_Mnd, in.type.QXPOLV_ValLck);
}

}  // namespace

void ReadEmail(EmailNotification& out, ProductContext& structure) {
  cProductSettings& product = structure.structure();
  const cEventDeliveryFlags& delivery = product.m_eventDelivery.m_flags;
  out.enabled.QXPOLV_Val = delivery.m_emailDelivery != 0;
  // The delivery record has no masks: its first field holds the bits of the whole record.
  detail::ReadPolicyFlags(out.enabled, structure.Field(product.m_eventDelivery.m_bytes8));
  ReadPolicyValue(out.mailFrom, structure.Field(product.m_emailSender));
  ReadPolicyValue(out.smtpServer, structure.Field(product.m_smtpServer));
  ReadPolicyValue(out.smtpPort, structure.Field(product.m_smtpPort));
  ReadPolicyValue(out.userAccount, structure.Field(product.m_smtpUser));
  ReadPolicyValue(out.userPassword, structure.Field(product.m_emailNotificationPassword));
  ReadPolicyValue(out.mailTo, structure.Field(product.m_emailRecipient));
  // ReadPolicyValue supplies the flags; the next statement replaces the value with the inverse of
  // the stored word.
  ReadPolicyValue(out.sendOnEvent, structure.Field(product.m_sendBySchedule));
  // m_sendBySchedule 0 reads as sendOnEvent true, and any other value reads as false.
  out.sendOnEvent.QXPOLV_Val = product.m_sendBySchedule == 0;
  ReadSchedule(out.mailSchedule, structure);
}

// The vector and the words of the delivery record that the settings do not name keep their
// values.
void WriteEventDelivery(ProductContext& structure, const EmailNotification& email,
                        const PolicyValue<qor::bool_t>& syslogEnabled) {
  cProductSettings& product = structure.structure();
  cEventDeliveryFlags& delivery = product.m_eventDelivery.m_flags;
  // Only the e-mail and syslog bits are set; for example, e-mail on and syslog off store 1 and 0.
  delivery.m_emailDelivery = email.enabled.QXPOLV_Val ? 1 : 0;
  delivery.m_syslogDelivery = syslogEnabled.QXPOLV_Val ? 1 : 0;
  // Flags are set over the whole m_eventDelivery member, matching the read that takes them from
  // its first field m_bytes8.
  structure.Field(product.m_eventDelivery).SetPolicyFlags(email.enabled.QXPOLV_Mnd, email.enabled.QXPOLV_ValLck);
}

void WriteEmail(ProductContext& structure, const EmailNotification& in) {
  cProductSettings& product = structure.structure();
  WritePolicyValue(structure.Field(product.m_emailSender), in.mailFrom);
  WritePolicyValue(structure.Field(product.m_smtpServer), in.smtpServer);
  WritePolicyValue(structure.Field(product.m_smtpPort), in.smtpPort);
  WritePolicyValue(structure.Field(product.m_smtpUser), in.userAccount);
  // The password text is converted to a cStringObj and moved into StoreSecretText rather than
  // going through WritePolicyValue, so its flags are set in a separate call.
  cStringObj password;
  detail::StoreText(in.userPassword.QXPOLV_Val, password);
  StoreSecretText(product.m_emailNotificationPassword, std::move(password));
  structure.Field(product.m_emailNotificationPassword)
      .SetPolicyFlags(in.userPassword.QXPOLV_Mnd, in.userPassword.QXPOLV_ValLck);
  WritePolicyValue(structure.Field(product.m_emailRecipient), in.mailTo);
  // Inverse of the read: sendOnEvent true stores 0, and false stores 1.
  product.m_sendBySchedule = in.sendOnEvent.QXPOLV_Val ? 0 : 1;
  structure.Field(product.m_sendBySchedule).SetPolicyFlags(in.sendOnEvent.QXPOLV_Mnd, in.sendOnEvent.QXPOLV_ValLck);
  // The schedule rebuilds its whole member, so any schedule words that the settings do not name
  // are reset.
  WriteSchedule(structure.Field(product.m_mailSchedule), in.mailSchedule);
}

}  // namespace dremo_settings_compatibility::orvo::application_settings
