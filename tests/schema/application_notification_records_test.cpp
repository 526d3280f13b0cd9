// The notification records of the general application settings as the catalogue writes
// them: defaults, component order, the mail schedule's widths and signs, names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using schema_test::DescriptorOf;
using schema_test::FieldNames;
using names = std::vector<std::string_view>;

// Checks the six notification records of the application settings against the catalogue, looked up
// by serId. It covers which members start away from zero, that default creation takes no block
// beyond the object, the order and names of fields, each field's code and flags words, the spelled
// names of the records and their policy values, and which fields are sensitive. The records nest
// as the Under paths show: notifications reaches the mail schedule through email.mailSchedule, and
// every component field holds the severity record. Each constant must match the catalogue's serId
// exactly, since every helper looks records up by it.
constexpr uint32_t notifications_id = 0xe47dd95e;
constexpr uint32_t components_id = 0xbf756149;
constexpr uint32_t severity_id = 0x95111cce;
constexpr uint32_t event_id = 0x68a8f99a;
constexpr uint32_t email_id = 0xc769bdb0;
constexpr uint32_t mail_schedule_id = 0xce9340ac;

TEST(ApplicationNotificationRecords, OnlyTheMailScheduleTypeIsSet) {
  // The mail schedule's type, default 2, is the one value that does not start at zero. Each record
  // containing the schedule must show it under the path leading down to it, and records given an
  // empty set must have no such value at all.
  const schema_test::Members mail_schedule_type = {{"type", 2}};
  const schema_test::RecordDefaults records[] = {
      {notifications_id, schema_test::Under("email.mailSchedule.", mail_schedule_type)},
      {components_id, {}},
      {severity_id, {}},
      {event_id, {}},
      {email_id, schema_test::Under("mailSchedule.", mail_schedule_type)},
      {mail_schedule_id, mail_schedule_type},
  };
  for (const auto& record : records) EXPECT_TRUE(schema_test::HasDefaults(record));
}

TEST(ApplicationNotificationRecords, DefaultNotificationsHoldEmptyListsAndAllocateNothing) {
  // The counting allocator sees only the object's own block, while the heap counter sees any block
  // a member takes, so the checks below tell the two apart.
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  const qor::StructDescriptor& d = DescriptorOf(notifications_id);
  void* const notifications = d.typeOps->Create(nullptr, allocator.get());
  ASSERT_NE(notifications, nullptr);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
  // Exactly one block, the object itself, so none of the default lists took storage.
  EXPECT_EQ(allocator->live_blocks(), 1);

  size_t lists = 0;
  for (const schema_test::Member& member : schema_test::AllMembers(&d, notifications)) {
    if (member.owner != severity_id) continue;
    // Members whose path contains .QXPOLV_ count as flags, and every other member owned by the
    // severity record counts as a list; all of them, flags included, must be empty.
    const bool flag = member.field.find(".QXPOLV_") != std::string::npos;
    lists += !flag;
    EXPECT_TRUE(member.value.empty()) << member.path;
  }
  // 2 × 44 × 4 = 352: 44 is the component count pinned in ComponentsKeepTheirOrder, and 4 is the
  // severity field count pinned there as well.
  EXPECT_EQ(lists, 2u * 44 * 4);
  // Destroy releases what the members hold, then Free returns the object's block to the allocator
  // Create used; in the reverse order Destroy would run on freed memory.
  d.typeOps->Destroy(notifications);
  allocator->Free(notifications);

  // The default-constructed C++ structure must agree with the catalogue defaults checked above.
  const app::Notifications typed;
  EXPECT_EQ(typed.email.mailSchedule.type.QXPOLV_Val, 2u);
  EXPECT_TRUE(typed.defaultPreset.sigmaEventsMonitoring.informational.QXPOLV_Val.empty());
}

TEST(ApplicationNotificationRecords, ComponentsKeepTheirOrder) {
  const names components = FieldNames(components_id);
  ASSERT_EQ(components.size(), 44u);
  EXPECT_EQ(components[0], "systemAudit");
  EXPECT_EQ(components[4], "hips");
  EXPECT_EQ(components[10], "endpointSensor");
  EXPECT_EQ(components[20], "gorviBackup");
  EXPECT_EQ(components[31], "edrAmbrik");
  EXPECT_EQ(components[43], "sigmaEventsMonitoring");
  // Every component has the same field kind: the severity record, with the same flags word the
  // structure-typed members carry in DescribeWidthsAndSigns.
  for (const qor::FieldDescriptor* f = DescriptorOf(components_id).fields; !f->is_terminator(); ++f) {
    EXPECT_EQ(f->code, severity_id) << f->name;
    EXPECT_EQ(f->flags, 0x20010000u) << f->name;
  }
  EXPECT_EQ(FieldNames(notifications_id), (names{"preset", "email", "defaultPreset"}));
  EXPECT_EQ(FieldNames(severity_id), (names{"critical", "functionalFailure", "important", "informational"}));
  EXPECT_EQ(FieldNames(event_id),
            (names{"id", "saveToLocalLog", "saveToWindowsEventLog", "showBalloon", "sendEmail", "syslog"}));
  EXPECT_EQ(FieldNames(email_id), (names{"enabled", "mailFrom", "smtpServer", "smtpPort", "userAccount", "userPassword",
                                         "mailTo", "sendOnEvent", "mailSchedule"}));
}

TEST(ApplicationNotificationRecords, MailScheduleHasTheTaskScheduleNamesWithoutUserData) {
  // The schedule record 0xf5c40f29 must end in userData. With that name removed, the rest must
  // equal the mail schedule's field names in the same order, so a field added to only one of them
  // fails here.
  names schedule = FieldNames(0xf5c40f29);
  ASSERT_FALSE(schedule.empty());
  EXPECT_EQ(schedule.back(), "userData");
  schedule.pop_back();
  EXPECT_EQ(FieldNames(mail_schedule_id), schedule);
}

// Code and flags words: each mail schedule field is a policy value of its own width and sign.
TEST(ApplicationNotificationRecords, DescribeWidthsAndSigns) {
  // Each row is owner serId, field index, code word and flags word. The 0xc7954d84 row follows the
  // int32 policy value into its own record, and the 0xba8a21cc row does the same for the critical
  // list.
  const schema_test::FieldKindAt expected[] = {
      {mail_schedule_id, 1, 0xa2a61ffe, 0x20010000},   // type: PolicyValue<ApplicationSettings::ScheduleType>
      {mail_schedule_id, 3, 0x57b3adad, 0x20010000},   // minutes: PolicyValue<uint16_t>
      {mail_schedule_id, 4, 0x57b3adad, 0x20010000},   // hours
      {mail_schedule_id, 7, 0x0e0512ae, 0x20010000},   // weekDays: PolicyValue<uint8_t>
      {mail_schedule_id, 9, 0xc7954d84, 0x20010000},   // firstRunTime: PolicyValue<int32_t>
      {mail_schedule_id, 10, 0xc7954d84, 0x20010000},  // lastRunTime
      {0xc7954d84, 0, 0x12, 0x1000},                   // the value of PolicyValue<int32_t> is signed
      {email_id, 3, 0xa211699a, 0x20010000},           // smtpPort: PolicyValue<uint32_t>
      {email_id, 8, mail_schedule_id, 0x20010000},     // mailSchedule by value
      {severity_id, 0, 0xba8a21cc, 0x20010000},        // critical: PolicyValue<qor::vector_t<EventNotifications>>
      {0xba8a21cc, 0, event_id, 0x12000},
      {event_id, 0, 0x12, 0},  // id
      {event_id, 5, 0x26, 0},  // syslog
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
  // The static asserts pin the C++ member types at compile time, so a change of width or sign
  // breaks the build as well as the descriptor rows.
  static_assert(std::is_same_v<decltype(app::MailSchedule::firstRunTime), dsc::PolicyValue<int32_t>>);
  static_assert(std::is_same_v<decltype(app::MailSchedule::weekDays), dsc::PolicyValue<uint8_t>>);
}

TEST(ApplicationNotificationRecords, NamesOfTheirPolicyValues) {
  const schema_test::RecordName expected[] = {
      {notifications_id, "dremo_settings_compatibility__orvo__ApplicationSettings__Notifications"},
      {mail_schedule_id, "dremo_settings_compatibility__orvo__ApplicationSettings__MailSchedule"},
      {0x44e41067,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "Notifications>"},
      {0x4952bdc2,
       "dremo_settings_compatibility::PolicyValue<"
       "dremo_settings_compatibility::orvo::ApplicationSettings::ComponentsNotifications>"},
      {0x340c51d7,
       "dremo_settings_compatibility::PolicyValue<"
       "dremo_settings_compatibility::orvo::ApplicationSettings::SeverityNotifications>"},
      {0x6a829308,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "EmailNotification>"},
      {0xc7e7338f,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "MailSchedule>"},
      {0xa10be9e2,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "ScheduleMode>"},
      {0xc2880657,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ApplicationSettings::"
       "ScheduleEvery>"},
      {0xba8a21cc,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<"
       "dremo_settings_compatibility::orvo::ApplicationSettings::EventNotifications>>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(expected));
  // The compile-time serId of the mail schedule's policy value must match the one in the name
  // table, and the descriptor size must equal sizeof of the C++ type, so layout and catalogue
  // agree.
  EXPECT_EQ((schema::ser_id_v<dsc::PolicyValue<app::MailSchedule>>), 0xc7e7338fu);
  EXPECT_EQ(DescriptorOf(0x4952bdc2).size, sizeof(dsc::PolicyValue<app::ComponentsNotifications>));
}

TEST(ApplicationNotificationRecords, SmtpPasswordIsSensitive) {
  names sensitive;
  // Of the sensitive pairs across the whole catalogue, only those owned by the email, mail
  // schedule and event records are kept, and userPassword must be the only one.
  for (const auto& [owner, field] : schema_test::SensitiveFields()) {
    if (owner == email_id || owner == mail_schedule_id || owner == event_id) sensitive.push_back(field);
  }
  EXPECT_EQ(sensitive, (names{"userPassword"}));
}

}  // namespace
