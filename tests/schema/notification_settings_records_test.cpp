// The notification settings records as the catalogue writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "record_support.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace notification = dsc::orvo::NotificationSettings;
using schema_test::DescriptorOf;
using schema_test::FieldNames;
using schema_test::FieldOf;
using schema_test::RecordDefaults;

TEST(NotificationSettingsRecords, StartWithTheCatalogueDefaults) {
  // The only non-zero default in these records is the 60 timeout. It appears in the event record
  // under terminalServiceInfo, in the terminal record itself, and in that record's policy value.
  const std::vector<RecordDefaults> records = {
      {0xc129a0d5, {}},  // Settings: 2 x 44 x 4 empty event lists
      {0xdc5e82ca, {}},
      {0x18a48c31, {}},
      {0xff2ebaef, {{"terminalServiceInfo.terminalUsersNotificationTimeout", 60}}},
      {0x2db9dc3c, {}},
      {0x87c5aab2, {}},
      {0x5677f605, {{"terminalUsersNotificationTimeout", 60}}},
      {0x6a813261, {}},
      {0x2de99954, {}},
      {0x9cec2822, {{"terminalUsersNotificationTimeout", 60}}},  // its policy value
      {0xc940c827, {}},
  };
  for (const RecordDefaults& record : records) {
    // std::hex names the failing record, and the loop goes on to the others.
    EXPECT_TRUE(schema_test::HasDefaults(record)) << std::hex << record.serId;
  }
}

TEST(NotificationSettingsRecords, CarryTheirSchemaNames) {
  const schema_test::RecordName expected[] = {
      {0xc129a0d5, "dremo_settings_compatibility__orvo__NotificationSettings__Settings"},
      {0xdc5e82ca, "dremo_settings_compatibility__orvo__NotificationSettings__ComponentsNotifications"},
      {0x18a48c31, "dremo_settings_compatibility__orvo__NotificationSettings__SeverityNotifications"},
      {0xff2ebaef, "dremo_settings_compatibility__orvo__NotificationSettings__EventNotifications"},
      {0x2db9dc3c, "dremo_settings_compatibility__orvo__NotificationSettings__RunProcessNotificationInfo"},
      {0x87c5aab2, "dremo_settings_compatibility__orvo__NotificationSettings__EmailNotificationInfo"},
      {0x5677f605, "dremo_settings_compatibility__orvo__NotificationSettings__TerminalNotificationInfo"},
      {0x6a813261, "dremo_settings_compatibility__orvo__NotificationSettings__TemplatesInfo"},
      {0x2de99954, "dremo_settings_compatibility__orvo__NotificationSettings__TemplateInfo"},
      {0xe5f1215b,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::NotificationSettings::PresetType>"},
      {0x0ec3f314,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::NotificationSettings::"
       "EventNotifications>>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(expected));
  // Nine records and nine policy values for the component, counted apart from each other.
  EXPECT_EQ(schema_test::RecordsOf("NotificationSettings").size(), 9u);
  EXPECT_EQ(schema_test::PolicyValuesOf("NotificationSettings").size(), 9u);
  // This policy value stands in two rows of the main table. A lookup that assumes one row per
  // serId would miss that.
  EXPECT_EQ(schema_test::RowsListing(schema::MainTable(), 0xc940c827), 2u) << "the severity records' policy value stands twice";
  // The top-level settings record stands exactly once.
  EXPECT_EQ(schema_test::RowsListing(schema::MainTable(), 0xc129a0d5), 1u);
}

TEST(NotificationSettingsRecords, ListFortyFourComponentsWithoutHipsOrEndpointSensor) {
  // Forty-four fields, one for each component, with systemAudit first and encryption last.
  const std::vector<std::string_view> names = FieldNames(0xdc5e82ca);
  ASSERT_EQ(names.size(), 44u);
  EXPECT_EQ(names.front(), "systemAudit");
  EXPECT_EQ(names[41], "sigmaEventsMonitoring");
  EXPECT_EQ(names[42], "keyboardAuthorization");
  EXPECT_EQ(names[43], "encryption");
  EXPECT_EQ(std::count(names.begin(), names.end(), "hips"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "endpointSensor"), 0);
  // Every component field nests the severity record, 0x18a48c31, by value.
  for (const qor::FieldDescriptor* f = DescriptorOf(0xdc5e82ca).fields; !f->is_terminator(); ++f) {
    EXPECT_EQ(f->code, 0x18a48c31u) << f->name;
    EXPECT_EQ(f->flags, qor::field_flags::nested_structure) << f->name;
  }
}

TEST(NotificationSettingsRecords, SpellTheirFieldsAsTheCatalogue) {
  using names = std::vector<std::string_view>;
  // Field names and their order as the catalogue spells them.
  EXPECT_EQ(FieldNames(0xc129a0d5), (names{"preset", "defaultPreset", "presetType", "templatesData"}));
  EXPECT_EQ(FieldNames(0x18a48c31), (names{"critical", "functionalFailure", "important", "informational"}));
  EXPECT_EQ(FieldNames(0xff2ebaef),
            (names{"id", "saveToLocalLog", "saveToWindowsEventLog", "showBalloon", "sendEmail", "syslog", "runProcess",
                   "terminalService", "securityCenter", "runProcessInfo", "emailInfo", "terminalServiceInfo"}));
  EXPECT_EQ(FieldNames(0x5677f605), (names{"text", "terminalUsersNotificationTimeout", "templateInfo"}));
  // Each severity level holds a policy value wrapping the event list, not the list itself.
  EXPECT_EQ(FieldOf(0x18a48c31, "critical").code, 0x0ec3f314u) << "a policy value of the event list";
  EXPECT_EQ(FieldOf(0xc129a0d5, "presetType").code, 0xe5f1215bu);
  EXPECT_EQ(FieldOf(0x6a813261, "templatesInfo").code, 0x0f65b04eu);
}

TEST(NotificationSettingsRecords, KeepTheRunAsPasswordAsSensitiveBytes) {
  // The run-as password is a vector of bytes, not text, and it is flagged as sensitive. The user
  // name is UTF-16 text and is not flagged.
  const qor::FieldDescriptor& password = FieldOf(0x2db9dc3c, "userPassword");
  EXPECT_EQ(password.code, qor::type_codes::uint8);
  EXPECT_EQ(password.flags, qor::field_flags::vector) << "a byte vector";
  EXPECT_EQ(FieldOf(0x2db9dc3c, "userName").code, qor::type_codes::string16);
  EXPECT_TRUE(schema_test::IsSensitive(0x2db9dc3c, "userPassword"));
  EXPECT_FALSE(schema_test::IsSensitive(0x2db9dc3c, "userName"));
}

// The timeout of 60 shows only in events that are themselves default-constructed.
TEST(NotificationSettingsRecords, NewEventsTakeTheirOwnDefaults) {
  // Built by its default constructor, so each severity level's event list starts empty.
  notification::SeverityNotifications severity;
  const qor::FieldDescriptor& critical = FieldOf(0x18a48c31, "critical");
  const qor::FieldDescriptor& list = DescriptorOf(0x0ec3f314).fields[0];
  // The offset of critical inside the severity record plus the offset of the list inside the
  // policy value gives the list's address within severity.
  void* const events = reinterpret_cast<char*>(&severity) + critical.offset + list.offset;
  // Resizing through the accessor creates the new elements with their own defaults. That is why
  // element 1 gets the 60 timeout and an empty password.
  ASSERT_EQ(list.accessor()->Resize(events, 2), 0);

  ASSERT_EQ(severity.critical.QXPOLV_Val.size(), 2u);
  const notification::EventNotifications& added = severity.critical.QXPOLV_Val[1];
  EXPECT_EQ(added.terminalServiceInfo.terminalUsersNotificationTimeout, 60u);
  EXPECT_EQ(added.id, 0u);
  EXPECT_FALSE(added.showBalloon || added.sendEmail || added.securityCenter);
  EXPECT_TRUE(added.runProcessInfo.userPassword.empty());
  // Growing the list through the accessor leaves both flags of the policy value unset.
  EXPECT_FALSE(severity.critical.QXPOLV_Mnd || severity.critical.QXPOLV_ValLck);
}

}  // namespace
