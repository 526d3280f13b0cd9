/*
 * Tests the conversion of task schedules and task headers between the product's profile records
 * and the compatibility types. Schedule tests call ConvertFromTollenSchedule and
 * ConvertToTollenSchedule directly, covering enumeration tables, weekday bit packing, switches and
 * the user data blob. Header tests build a full profile with FillProfile and go through GetHeader,
 * ApplyHeader and ApplyHeaderToNewProfile, checking which fields each writes, which it keeps, and
 * when ApplyHeader refuses a header. Failing checks are caught with ExpectCheckFailure, which
 * compares the reporting source and the message.
 */
#include "converters/task_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "check_failure.h"
#include "converters/schedule_user_data.h"
#include "qor/exception/exception.h"
#include "task_conversion_fixture.h"

namespace {

namespace dsc = dremo_settings_compatibility;

using dsc::TaskHeadersConverter;
using Header = dsc::Task::Header;
using Schedule = dsc::Task::Schedule;
using ScheduleConversion = TaskConversionTest;
using TaskHeaders = TaskConversionTest;

// Source path that the task converter's checks report.
constexpr char task_converter_file[] = "components/compatibility_layer/orvo_selv/lib/converters/task_converter";

// Ties every schedule field, user data included, so two schedules compare in one expectation.
auto Fields(const Schedule& s) {
  return std::tie(s.mode, s.type, s.every, s.minutes, s.hours, s.days, s.months, s.weekDays, s.useTime,
                  s.firstRunTime, s.lastRunTime, s.raiseIfSkipped, s.startDelta, s.prepareStartDelta,
                  s.workingTimeout, s.startDelay, s.needInternet, s.extScheduleFlags, s.userData.useAutorandomization,
                  s.userData.scheduleTypeEx);
}

// Every field of the product record but its header; the weekday words one by one.
auto Fields(const tq::TollenTaskSchedule& s) {
  return std::tie(s.m_mode, s.m_type, s.m_every, s.m_minutes, s.m_hours, s.m_days, s.m_months, s.m_weekDays[0],
                  s.m_weekDays[1], s.m_weekDays[2], s.m_weekDays[3], s.m_weekDays[4], s.m_weekDays[5],
                  s.m_weekDays[6], s.m_useTime, s.m_firstRunTime, s.m_lastRunTime, s.m_raiseIfSkipped,
                  s.m_startDelta, s.m_prepareStartDelta, s.m_workingTimeout, s.m_startDelay, s.m_needInternet,
                  s.m_extScheduleFlags, s.m_word100, s.m_word104, s.m_word108);
}

// A product schedule with every converted field away from its default.
void FillProductSchedule(tq::TollenTaskSchedule& s) {
  // Type 5 reads as compatibility 6, and weekdays 0, 3 and 6 read as bits 0x49.
  s.m_mode = 2;
  s.m_type = 5;
  s.m_every = 1;
  s.m_minutes = 30;
  s.m_hours = 4;
  s.m_days = 15;
  s.m_months = 3;
  for (const uint32_t day : {0u, 3u, 6u}) s.m_weekDays[day] = 1;
  s.m_useTime = 0;
  s.m_firstRunTime = 1700000000;
  s.m_lastRunTime = 1700003600;
  s.m_raiseIfSkipped = 1;
  s.m_startDelta = 600;
  s.m_prepareStartDelta = 60;
  s.m_workingTimeout = 7200;
  s.m_startDelay = 5;
  s.m_needInternet = 1;
  s.m_extScheduleFlags = 1;
}

// Product types are one less than their compatibility values, 0 to 1, 2 to 3 and 7 to 8, in both
// directions.
TEST_F(ScheduleConversion, TypesMoveByOneBetweenTheTwoSides) {
  const struct {
    uint32_t product;
    uint32_t compatibility;
  } cases[] = {{0, 1}, {2, 3}, {7, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    tq::TollenTaskSchedule product;
    product.m_type = c.product;
    EXPECT_EQ(dsc::ConvertFromTollenSchedule(services(), product).type, c.compatibility);
    Schedule schedule;
    schedule.type = c.compatibility;
    EXPECT_EQ(dsc::ConvertToTollenSchedule(services(), schedule).m_type, c.product);
  }
}

// A value without a row in an enumeration table fails the shared enumeration check, whose message
// names the value and both enum types.
TEST_F(ScheduleConversion, ValuesOutsideTheTablesFailWithTheEnumerationMessage) {
  const auto from_product = [this](auto arrange) {
    return [this, arrange] {
      tq::TollenTaskSchedule product;
      arrange(product);
      dsc::ConvertFromTollenSchedule(services(), product);
    };
  };
  const auto to_product = [this](auto arrange) {
    return [this, arrange] {
      Schedule schedule;
      // A convertible type, so each to-product call fails only on the field its case breaks.
      schedule.type = 1;
      arrange(schedule);
      dsc::ConvertToTollenSchedule(services(), schedule);
    };
  };
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"product mode", from_product([](auto& s) { s.m_mode = 3; }),
       R"(Unsupported value "3" for conversion[enum enScheduleMode -> enum dremo_settings_compatibility::Task::ScheduleMode])"},
      {"product type", from_product([](auto& s) { s.m_type = 8; }),
       R"(Unsupported value "8" for conversion[enum enScheduleType -> enum dremo_settings_compatibility::Task::ScheduleType])"},
      {"product every", from_product([](auto& s) { s.m_every = 3; }),
       R"(Unsupported value "3" for conversion[enum enScheduleEvery -> enum dremo_settings_compatibility::Task::ScheduleEvery])"},
      {"mode", to_product([](auto& s) { s.mode = 3; }),
       R"(Unsupported value "3" for conversion[enum dremo_settings_compatibility::Task::ScheduleMode -> enum enScheduleMode])"},
      {"type", to_product([](auto& s) { s.type = 9; }),
       R"(Unsupported value "9" for conversion[enum dremo_settings_compatibility::Task::ScheduleType -> enum enScheduleType])"},
      {"every", to_product([](auto& s) { s.every = 0xFFFFFFFF; }),
       R"(Unsupported value "4294967295" for conversion[enum dremo_settings_compatibility::Task::ScheduleEvery -> enum enScheduleEvery])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCheckFailure(c.call, "enum_conversion", 62, c.message);
  }
}

// A type left at its default is accepted in modes 0 and 2, which write product type 2; mode 1
// fails the converter's own check with no message.
TEST_F(ScheduleConversion, AScheduleWithoutTypeKeepsTheDefaultTypeOnlyInModes0And2) {
  for (const uint32_t mode : {0u, 2u}) {
    SCOPED_TRACE(mode);
    Schedule schedule;
    schedule.mode = mode;
    const tq::TollenTaskSchedule product = dsc::ConvertToTollenSchedule(services(), schedule);
    EXPECT_EQ(product.m_mode, mode);
    EXPECT_EQ(product.m_type, 2u);
  }
  Schedule schedule;
  schedule.mode = 1;
  ExpectCheckFailure([&] { dsc::ConvertToTollenSchedule(services(), schedule); }, task_converter_file, 157, "");
}

TEST_F(ScheduleConversion, WeekdaysAndSwitches) {
  tq::TollenTaskSchedule product;
  // Indices 0, 3 and 6 hold 1, so the read gives 1 + 8 + 64 = 73, that is 0x49; 2 and all ones
  // count as off.
  const uint32_t words[7] = {1, 2, 0, 1, 0xFFFFFFFF, 0, 1};
  std::copy(std::begin(words), std::end(words), product.m_weekDays);
  // Any nonzero switch word reads as true, and writing it back gives exactly 1.
  product.m_useTime = 5;
  product.m_raiseIfSkipped = 2;
  product.m_needInternet = 0xFFFFFFFF;
  const Schedule read = dsc::ConvertFromTollenSchedule(services(), product);
  // Only words of exactly 1 set their bit.
  EXPECT_EQ(read.weekDays, 0x49);
  EXPECT_TRUE(read.useTime);
  EXPECT_TRUE(read.raiseIfSkipped);
  EXPECT_TRUE(read.needInternet);

  Schedule schedule = read;
  // 0xFF also sets bit 7, which has no weekday word: all seven words are written as 1, and reading
  // back yields 0x7F.
  schedule.weekDays = 0xFF;
  const tq::TollenTaskSchedule written = dsc::ConvertToTollenSchedule(services(), schedule);
  for (const uint32_t word : written.m_weekDays) EXPECT_EQ(word, 1u);
  EXPECT_EQ(written.m_useTime, 1u);
  EXPECT_EQ(written.m_raiseIfSkipped, 1u);
  EXPECT_EQ(written.m_needInternet, 1u);
  EXPECT_EQ(dsc::ConvertFromTollenSchedule(services(), written).weekDays, 0x7F);
}

TEST_F(ScheduleConversion, AProductRecordComesBackWithEveryConvertedFieldAndTheDefaultWords) {
  tq::TollenTaskSchedule product;
  FillProductSchedule(product);
  // User data serialised from autorandomization on and extended type 7; the read must recover
  // both.
  product.m_userData = dsc::ScheduleUserDataToVector(services(), {true, 7});
  // Nonzero trailing words, to show the round trip does not carry them.
  product.m_word100 = 9;
  product.m_word104 = 9;
  product.m_word108 = 9;

  const Schedule schedule = dsc::ConvertFromTollenSchedule(services(), product);
  EXPECT_EQ(Fields(schedule), std::make_tuple(2u, 6u, 1u, uint16_t{30}, uint16_t{4}, 15u, 3u, uint8_t{0x49}, false,
                                              1700000000u, 1700003600u, true, 600u, 60u, 7200u, 5u, true, 1u, true, 7u));

  const tq::TollenTaskSchedule back = dsc::ConvertToTollenSchedule(services(), schedule);
  tq::TollenTaskSchedule expected;
  FillProductSchedule(expected);
  EXPECT_EQ(Fields(back), Fields(expected));
  // The trailing words come back as 3, 2 and 2 whatever the read record held, while the user data
  // bytes pass through unchanged.
  EXPECT_EQ(std::tie(back.m_word100, back.m_word104, back.m_word108), std::make_tuple(3u, 2u, 2u));
  EXPECT_EQ(Text(back.m_userData), Text(product.m_userData));
}

// Malformed user data JSON gives default user data and one trace at level 300 instead of failing
// the whole conversion.
TEST_F(ScheduleConversion, UnreadableUserDataDoesNotFailTheSchedule) {
  tq::TollenTaskSchedule product;
  product.m_userData = ProductBytes("{broken");
  const Schedule schedule = dsc::ConvertFromTollenSchedule(services(), product);
  EXPECT_FALSE(schedule.userData.useAutorandomization);
  EXPECT_EQ(schedule.userData.scheduleTypeEx, 0u);
  EXPECT_EQ(Traces(300).size(), 1u);
}

// Only the exact lowercase byte string counts; case changes, extra or missing characters, an
// embedded NUL followed by more bytes, and the empty string do not.
TEST(TaskHeadersConverterTest, OnlyTheExactIocScanTypeIsScheduledByTheFramework) {
  const struct {
    qor::string8_t type;
    bool expected;
  } cases[] = {
      {"iocscan", true},         {"IocScan", false}, {"IOCSCAN", false},
      {"iocscan ", false},       {"iocscanner", false}, {"iocsca", false},
      {qor::string8_t("iocscan\0x", 9), false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type.data(), c.type.size()));
    EXPECT_EQ(TaskHeadersConverter::IsQorScheduledTask(c.type), c.expected);
  }
}

// A task profile with every field the header reads set away from its default.
void FillProfile(cTmProfileInfo& profile, const char* type) {
  // The type name is stored as narrow text and the display name as UTF-16; isPersistent 3 and
  // run-as enable 2 show that any nonzero value reads as true.
  profile.m_profileName.assign("Scan_My_Computer", tollen::code_pages::narrow_text);
  profile.m_typeName.assign(type, tollen::code_pages::narrow_text);
  profile.m_displayName.assign(u"Meine Prüfung", tollen::code_pages::utf16);
  profile.m_origin = 4;
  profile.m_isPersistent = 3;
  profile.m_isService = 1;
  profile.m_adminFlags = 0x10;
  cStruct161400& runAs = profile.m_settings.m_runAs;
  runAs.m_enable = 2;
  runAs.m_account.assign(u"DOMAIN\\scanner", tollen::code_pages::utf16);
  runAs.m_password.assign(u"s3cret", tollen::code_pages::utf16);
  FillProductSchedule(profile.m_settings.m_schedule);
}

// Passed as the display name provider wherever a stored name exists, so the test fails if
// GetHeader asks it.
qor::string16_t NoDisplayName(const cTmProfileInfo&) {
  ADD_FAILURE() << "the display name provider was asked";
  return {};
}

// The header's uniqueId is expected empty, and its schedule must equal a direct conversion of the
// profile's schedule, with type 5 read as 6.
TEST_F(TaskHeaders, AHeaderReadsEveryFieldOfTheProfile) {
  cTmProfileInfo profile;
  FillProfile(profile, "scan");
  const Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);
  EXPECT_EQ(std::string(header.name.data(), header.name.size()), "Scan_My_Computer");
  EXPECT_EQ(std::string(header.type.data(), header.type.size()), "scan");
  EXPECT_TRUE(header.uniqueId.empty());
  EXPECT_EQ(Wide(header.displayName), u"Meine Prüfung");
  EXPECT_TRUE(header.isPersistent);
  EXPECT_EQ(header.admFlags, 0x10u);
  EXPECT_TRUE(header.isService);
  EXPECT_EQ(header.origin, 4u);
  EXPECT_TRUE(header.runAs.enable);
  EXPECT_EQ(Wide(header.runAs.account), u"DOMAIN\\scanner");
  EXPECT_EQ(Wide(header.runAs.password), u"s3cret");
  EXPECT_EQ(Fields(header.schedule), Fields(dsc::ConvertFromTollenSchedule(services(), profile.m_settings.m_schedule)));
  EXPECT_EQ(header.schedule.type, 6u);
}

// For an iocscan profile the header's schedule stays at its default even though the profile holds
// a full one.
TEST_F(TaskHeaders, AnIocScanHeaderLeavesItsScheduleAllZero) {
  cTmProfileInfo profile;
  FillProfile(profile, "iocscan");
  const Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);
  EXPECT_EQ(Fields(header.schedule), Fields(Schedule{}));
  EXPECT_EQ(header.schedule.type, 0u);
}

// The provider is called once, with the very same profile, only when the stored display name is
// empty, and its answer becomes the header's display name.
TEST_F(TaskHeaders, TheDisplayNameProviderAnswersOnlyForAnEmptyDisplayName) {
  const struct {
    const char16_t* stored;
    int calls;
    const char16_t* expected;
  } cases[] = {{u"", 1, u"Provided"}, {u"Stored", 0, u"Stored"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(qor::string16_t(c.stored)));
    cTmProfileInfo profile;
    FillProfile(profile, "scan");
    profile.m_displayName.assign(c.stored, tollen::code_pages::utf16);
    int calls = 0;
    const Header header = TaskHeadersConverter::GetHeader(services(), profile, [&](const cTmProfileInfo& asked) {
      EXPECT_EQ(&asked, &profile);
      ++calls;
      return qor::string16_t(u"Provided");
    });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(Wide(header.displayName), c.expected);
  }
}

// Product origin all ones maps to 0, while 1 and 6 map to themselves; applying the header to a new
// profile restores the product value, and 7 fails in either direction.
TEST_F(TaskHeaders, OriginsConvertThroughTheirTable) {
  const struct {
    uint32_t product;
    uint32_t compatibility;
  } cases[] = {{0xFFFFFFFF, 0}, {1, 1}, {6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    cTmProfileInfo profile;
    FillProfile(profile, "scan");
    profile.m_origin = c.product;
    Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);
    EXPECT_EQ(header.origin, c.compatibility);
    cTmProfileInfo created;
    TaskHeadersConverter::ApplyHeaderToNewProfile(services(), header, created);
    EXPECT_EQ(created.m_origin, c.product);
  }

  cTmProfileInfo profile;
  profile.m_origin = 7;
  ExpectCheckFailure([&] { TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName); }, "enum_conversion",
                     62,
                     R"(Unsupported value "7" for conversion[enum cProfileBase::tProfileOrigin -> )"
                     R"(enum dremo_settings_compatibility::Task::ProfileOrigin])");
  Header header;
  header.origin = 7;
  ExpectCheckFailure([&] { TaskHeadersConverter::ApplyHeaderToNewProfile(services(), header, profile); },
                     "enum_conversion", 62,
                     R"(Unsupported value "7" for conversion[enum dremo_settings_compatibility::Task::ProfileOrigin -> )"
                     R"(enum cProfileBase::tProfileOrigin])");
}

// What ApplyHeader may change, to see that a refused header changed none of it.
auto Written(const cTmProfileInfo& p) {
  const cStruct161400& runAs = p.m_settings.m_runAs;
  return std::make_tuple(Text(p.m_displayName), runAs.m_bytes8.size(), runAs.m_enable, Text(runAs.m_account),
                         Text(runAs.m_password), p.m_infoMask, p.m_settings.m_requestMask, p.m_settingsSerId,
                         Fields(p.m_settings.m_schedule));
}

// ApplyHeader refuses a header whose name or type differs from the profile's in any way, case and
// trailing space included, and fails before any field in Written changes.
TEST_F(TaskHeaders, AHeaderOfAnotherTaskChangesNothing) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"scan_my_computer", "scan"},
      {"Scan_My_Computer ", "scan"},
      {"Scan_My_Computer", "Scan"},
      {"Scan_My_Computer", "iocscan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "@" + c.type);
    // The profile also holds a settings object and a run-as byte, so a partial write of either
    // would show in Written.
    cTmProfileInfo profile(0x97);
    FillProfile(profile, "scan");
    profile.m_settings.m_runAs.m_bytes8.push_back(1);
    ASSERT_EQ(profile.m_settings.m_settingsObject.create(cTaskSettingsBase::ser_id), 0);
    const auto before = Written(profile);

    Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);
    header.name = c.name;
    header.type = c.type;
    header.displayName = u"Other";
    header.runAs.account = u"other";
    header.schedule.type = 1;
    ExpectCheckFailure([&] { TaskHeadersConverter::ApplyHeader(services(), header, profile); }, task_converter_file,
                       299, "");
    EXPECT_EQ(Written(profile), before);
  }
}

// ApplyHeader writes the display name, run-as and schedule and clears both run-as byte vectors,
// but keeps the profile's persistence, service, admin and origin fields whatever the header says.
TEST_F(TaskHeaders, AppliedHeaderWritesTheCommonFieldsAndKeepsTheProfilesOwn) {
  cTmProfileInfo profile(151);
  FillProfile(profile, "scan");
  cStruct161400& runAs = profile.m_settings.m_runAs;
  runAs.m_bytes8.push_back(1);
  runAs.m_bytes24.push_back(2);

  Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);
  header.displayName = u"Renamed";
  header.isPersistent = false;
  header.isService = false;
  header.admFlags = 0;
  header.origin = 1;
  header.runAs.enable = false;
  header.runAs.account = u"other\\account";
  header.runAs.password = u"n3w";
  // Compatibility type 8 is written as product 7, and weekday bit 0x02 sets only word 1.
  header.schedule.type = 8;
  header.schedule.weekDays = 0x02;
  TaskHeadersConverter::ApplyHeader(services(), header, profile);

  EXPECT_EQ(Text(profile.m_displayName), u"Renamed");
  EXPECT_TRUE(runAs.m_bytes8.empty());
  EXPECT_TRUE(runAs.m_bytes24.empty());
  EXPECT_EQ(runAs.m_enable, 0u);
  EXPECT_EQ(Text(runAs.m_account), u"other\\account");
  EXPECT_EQ(Text(runAs.m_password), u"n3w");
  EXPECT_EQ(profile.m_settings.m_schedule.m_type, 7u);
  EXPECT_EQ(profile.m_settings.m_schedule.m_weekDays[1], 1u);
  EXPECT_EQ(profile.m_settings.m_schedule.m_weekDays[0], 0u);
  EXPECT_EQ(std::make_tuple(profile.m_isPersistent, profile.m_isService, profile.m_adminFlags, profile.m_origin),
            std::make_tuple(3u, 1u, 0x10u, 4u));
  // The info mask ends at 0, while the request mask keeps the 151 the profile was built with.
  EXPECT_EQ(std::make_tuple(profile.m_infoMask, profile.m_settings.m_requestMask), std::make_tuple(0u, 151u));
}

// For iocscan, ApplyHeader leaves the profile's schedule untouched, while the request mask goes
// from 0x97 to 0x395 and the info mask from 0x302 to 0x300.
TEST_F(TaskHeaders, AnIocScanHeaderAsksForNoProfileScheduleAndKeepsIt) {
  cTmProfileInfo profile;
  FillProfile(profile, "iocscan");
  profile.m_infoMask = 0x302;
  profile.m_settings.m_requestMask = 0x97;
  const auto schedule_before = Fields(profile.m_settings.m_schedule);

  Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);
  header.schedule.type = 1;
  header.schedule.mode = 1;
  TaskHeadersConverter::ApplyHeader(services(), header, profile);
  EXPECT_EQ(profile.m_settings.m_requestMask, 0x395u);
  EXPECT_EQ(profile.m_infoMask, 0x300u);
  EXPECT_EQ(Fields(profile.m_settings.m_schedule), schedule_before);
}

// With a settings object present, a stored type id of 0 or all ones is replaced by the task
// settings id and any other value is kept; without one, the id is left alone.
TEST_F(TaskHeaders, TheSettingsTypeIdIsSetOnlyWhereItIsUnset) {
  const struct {
    bool holds_settings;
    uint32_t stored;
    uint32_t expected;
  } cases[] = {
      {true, 0, cTaskSettingsBase::ser_id},
      {true, 0xFFFFFFFF, cTaskSettingsBase::ser_id},
      {true, 0x35112efb, 0x35112efb},
      {false, 0, 0},
      {false, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.holds_settings << ", " << c.stored);
    cTmProfileInfo profile;
    FillProfile(profile, "scan");
    if (c.holds_settings) {
      ASSERT_EQ(profile.m_settings.m_settingsObject.create(cTaskSettingsBase::ser_id), 0);
    }
    profile.m_settingsSerId = c.stored;
    TaskHeadersConverter::ApplyHeader(services(), TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName),
                                      profile);
    EXPECT_EQ(profile.m_settingsSerId, c.expected);
  }
}

// GetHeader on a profile made by ApplyHeaderToNewProfile gives back the same header for both a
// regular and an iocscan type, and the new profile is written as persistent 1, not the source's 3.
TEST_F(TaskHeaders, AHeaderReadAndAppliedToANewProfileReadsBackTheSame) {
  for (const char* type : {"scan", "iocscan"}) {
    SCOPED_TRACE(type);
    cTmProfileInfo profile;
    FillProfile(profile, type);
    profile.m_settings.m_schedule.m_userData = dsc::ScheduleUserDataToVector(services(), {true, 7});
    const Header header = TaskHeadersConverter::GetHeader(services(), profile, NoDisplayName);

    cTmProfileInfo created;
    TaskHeadersConverter::ApplyHeaderToNewProfile(services(), header, created);
    const Header again = TaskHeadersConverter::GetHeader(services(), created, NoDisplayName);
    EXPECT_EQ(std::tie(again.name, again.type, again.uniqueId, again.displayName, again.isPersistent, again.admFlags,
                       again.isService, again.origin, again.runAs.enable, again.runAs.account, again.runAs.password),
              std::tie(header.name, header.type, header.uniqueId, header.displayName, header.isPersistent,
                       header.admFlags, header.isService, header.origin, header.runAs.enable, header.runAs.account,
                       header.runAs.password));
    EXPECT_EQ(Fields(again.schedule), Fields(header.schedule));
    EXPECT_EQ(created.m_isPersistent, 1u);
  }
}

}  // namespace
