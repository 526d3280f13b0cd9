// The policy values and the shared records as the catalogue writes them: names, fields,
// defaults, table rows, copies and moves.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
using qor::FieldDescriptor;
using qor::StructDescriptor;
using schema_test::DescriptorOf;
using schema_test::FieldNames;

// Framework records keep short names, and "Settings" stands at both 0x4ab9be17 and 0x432a947e. A
// name alone therefore does not pick a record; the serId does.
TEST(SharedRecords, CarryTheirNames) {
  const schema_test::RecordName expected[] = {
      {0x42d08603, "ProfileInfo"},
      {0xe89d6c5b, "SettingsInfo"},
      {0x26a8617b, "TaskInfo"},
      {0x082a4191, "ScheduleUserData"},
      {0xf5c40f29, "Schedule"},
      {0xa5876345, "RunAs"},
      {0xd2ca5a14, "Header"},
      {0x4ab9be17, "Settings"},
      {0x31e8c406, "SettingsToApply"},
      {0x432a947e, "Settings"},
      {0x32189f19, "dremo_settings_compatibility__orvo__IpAddress"},
      {0xad17ab0c, "dremo_settings_compatibility__orvo__IpAddressWithMask"},
      {0xa0fc73cf, "dremo_settings_compatibility::PolicyValue<bool_t>"},
      {0x1ccfc1b6, "dremo_settings_compatibility::PolicyValue<datetime_t>"},
      {0x2a1e9d28, "dremo_settings_compatibility::PolicyValue<int64_t>"},
      {0xbc6f0338, "dremo_settings_compatibility::PolicyValue<qor::string16_t>"},
      {0xeb1704a4, "dremo_settings_compatibility::PolicyValue<qor::blob_t>"},
      {0x84d0076e, "dremo_settings_compatibility::PolicyValue<qor::vector_t<qor::any_struct_t>>"},
      {0xec5f931f, "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::IpAddress>>"},
      {0xae4b27f6, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::IpAddressWithMask>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(expected));
}

TEST(SharedRecords, ListTheirFieldsInOrder) {
  using names = std::vector<std::string_view>;
  // The lists are compared whole and in order, so one added, dropped or moved field fails the
  // check.
  EXPECT_EQ(FieldNames(0xd2ca5a14), (names{"name", "type", "uniqueId", "displayName", "isPersistent",
                                                         "admFlags", "isService", "schedule", "runAs", "origin"}));
  EXPECT_EQ(FieldNames(0xf5c40f29),
            (names{"mode", "type", "every", "minutes", "hours", "days", "months", "weekDays", "useTime", "firstRunTime",
                   "lastRunTime", "raiseIfSkipped", "startDelta", "prepareStartDelta", "workingTimeout", "startDelay",
                   "needInternet", "extScheduleFlags", "userData"}));
  EXPECT_EQ(FieldNames(0x26a8617b),
            (names{"id", "profileName", "profileType", "description", "isGroup", "isOnDemand", "progress", "lastError",
                   "state", "isRemoteAdminOrigin", "createTime", "lastCompletedTime"}));
  EXPECT_EQ(FieldNames(0x4ab9be17), (names{"header", "settings"}));
  // "(base)" is how FieldNames shows the unnamed entry a derived record opens with.
  // DerivedAddressStartsAfterItsBase examines that entry directly.
  EXPECT_EQ(FieldNames(0xad17ab0c), (names{"(base)", "mask"}));
}

// Code and flags words of fields that show each kind of member.
TEST(SharedRecords, DescribeEachKindOfMember) {
  // Each row is serId, field index, code and flags. Framework types have small codes, such as 0x21
  // for qor::string8_t and 0x40 for qor::string16_t. qor::blob_t shares code 0x0f with uint8_t and
  // differs only by 0x2000, the flag the vectors of uint32_t and qor::string16_t also carry. The
  // signed int32_t and int64_t values carry 0x1000, which uint16_t and uint8_t lack. A nested
  // record's code is its serId, with 0x20010000 when held by value and 0x12000 when held as a
  // vector.
  const schema_test::FieldKindAt expected[] = {
      {0xd2ca5a14, 0, 0x21, 0},                   // Header.name: qor::string8_t
      {0xd2ca5a14, 3, 0x40, 0},                   // Header.displayName: qor::string16_t
      {0xd2ca5a14, 7, 0xf5c40f29, 0x20010000},    // Header.schedule: by value
      {0x4ab9be17, 1, 0x01, 0x30000},             // Task envelope settings: qor::any_struct_t
      {0xe89d6c5b, 1, 0x42d08603, 0x12000},       // SettingsInfo.dependentProfiles
      {0x32189f19, 0, 0x0f, 0x2000},              // IpAddress.octets: qor::blob_t
      {0xad17ab0c, 0, 0x32189f19, 0x20040080},    // IpAddressWithMask: base entry
      {0x26a8617b, 10, 0x27, 0},                  // TaskInfo.createTime: datetime_t
      {0x31e8c406, 0, 0x13, 0},                   // SettingsToApply.settingsId: uint64_t
      {0xc7954d84, 0, 0x12, 0x1000},              // PolicyValue<int32_t>
      {0x2a1e9d28, 0, 0x13, 0x1000},              // PolicyValue<int64_t>
      {0x57b3adad, 0, 0x11, 0},                   // PolicyValue<uint16_t>
      {0x0e0512ae, 0, 0x0f, 0},                   // PolicyValue<uint8_t>
      {0x298d5c36, 0, 0x12, 0x2000},              // PolicyValue<qor::vector_t<uint32_t>>
      {0x36e148c6, 0, 0x40, 0x2000},              // PolicyValue<qor::vector_t<qor::string16_t>>
      {0x84d0076e, 0, 0x01, 0x32000},             // PolicyValue<qor::vector_t<qor::any_struct_t>>
      {0x92e86f66, 0, 0x32189f19, 0x20010000},    // PolicyValue<IpAddress>
      {0x0fdff474, 0, 0xad17ab0c, 0x12000},       // PolicyValue<qor::vector_t<IpAddressWithMask>>
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
}

TEST(SharedRecords, DerivedAddressStartsAfterItsBase) {
  // The base entry at index 0 has no name, offset 0 and size 0, and points at the IpAddress
  // descriptor. The mask field starts at that descriptor's size. A terminator at index 2 shows
  // mask is the only field of the record's own.
  const StructDescriptor& with_mask = DescriptorOf(0xad17ab0c);
  const FieldDescriptor& base = with_mask.fields[0];
  EXPECT_EQ(base.name, nullptr);
  EXPECT_EQ(base.offset, 0u);
  EXPECT_EQ(base.size, 0u);
  EXPECT_EQ(base.nested()->size, DescriptorOf(0x32189f19).size);
  EXPECT_EQ(with_mask.fields[1].offset, DescriptorOf(0x32189f19).size);
  EXPECT_TRUE(with_mask.fields[2].is_terminator());
}

TEST(SharedRecords, DefaultsAreThoseOfTheCatalogue) {
  // Most defaults are zero, false or empty. ProfileInfo.required, which is true, and
  // TaskInfo.progress, with all bits set at 0xFFFFFFFF, are the exceptions checked here. The
  // policy values start with the value and both flags cleared.
  const dsc::ProfileInfo profile;
  EXPECT_TRUE(profile.required);
  EXPECT_FALSE(profile.installed);
  EXPECT_EQ(profile.name, "");
  const dsc::TaskInfo task;
  EXPECT_EQ(task.progress, 0xFFFFFFFFu);
  EXPECT_EQ(task.id, 0u);
  EXPECT_EQ(task.createTime, 0);
  const dsc::PolicyValue<qor::bool_t> flag;
  EXPECT_FALSE(flag.QXPOLV_Val);
  EXPECT_FALSE(flag.QXPOLV_Mnd);
  EXPECT_FALSE(flag.QXPOLV_ValLck);
  const dsc::PolicyValue<qor::datetime_t> time;
  EXPECT_EQ(time.QXPOLV_Val, 0);
  EXPECT_FALSE(time.QXPOLV_Mnd || time.QXPOLV_ValLck);
}

TEST(SharedRecords, TypeOperationsBuildTheCatalogueDefaults) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  // Create with a null source builds a default instance in memory from the given allocator. The
  // caller then runs Destroy and only afterwards returns the memory with Free, because the
  // destructor must run on memory that is still allocated.
  const qor::TypeOps* const ops = DescriptorOf(0x42d08603).typeOps;
  auto* const profile = static_cast<dsc::ProfileInfo*>(ops->Create(nullptr, allocator.get()));
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(profile->required);
  EXPECT_FALSE(profile->installed);
  ops->Destroy(profile);
  allocator->Free(profile);

  // Built this way, a TaskInfo also keeps progress at 0xFFFFFFFF, matching the plain constructor.
  const qor::TypeOps* const task_ops = DescriptorOf(0x26a8617b).typeOps;
  auto* const task = static_cast<dsc::TaskInfo*>(task_ops->Create(nullptr, allocator.get()));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->progress, 0xFFFFFFFFu);
  task_ops->Destroy(task);
  allocator->Free(task);
}

TEST(SharedRecords, PolicyValueFlagsSurviveCopiesAndMoves) {
  const qor::TypeOps* const ops = DescriptorOf(0xbc6f0338).typeOps;
  using text_value = dsc::PolicyValue<qor::string16_t>;
  // The text is long enough to need the heap, so copying and moving really differ. The braces set
  // the value, then both flags to true.
  text_value source{qor::string16_t(u"a value long enough for the heap"), true, true};

  text_value copied;
  // The type operations take the source first and the destination second.
  ops->CopyAssign(&source, &copied);
  EXPECT_EQ(copied.QXPOLV_Val, u"a value long enough for the heap");
  EXPECT_TRUE(copied.QXPOLV_Mnd && copied.QXPOLV_ValLck);

  // Construct builds a copy in raw, suitably aligned storage. std::launder is needed to reach the
  // object created there through a pointer cast from the byte array. Destroy must run, as nothing
  // else ends that object's lifetime.
  alignas(text_value) unsigned char place[sizeof(text_value)];
  ops->Construct(place, &source);
  auto* const constructed = std::launder(reinterpret_cast<text_value*>(place));
  EXPECT_TRUE(constructed->QXPOLV_Mnd && constructed->QXPOLV_ValLck);
  ops->Destroy(constructed);

  text_value moved;
  // MoveAssign reports success as a bool. The value leaves the source, whose string is left empty,
  // but the flags are copied, so the source keeps them.
  EXPECT_TRUE(ops->MoveAssign(&source, &moved));
  EXPECT_EQ(moved.QXPOLV_Val, u"a value long enough for the heap");
  EXPECT_TRUE(moved.QXPOLV_Mnd && moved.QXPOLV_ValLck);
  EXPECT_EQ(source.QXPOLV_Val.size(), 0u);
  EXPECT_TRUE(source.QXPOLV_Mnd && source.QXPOLV_ValLck) << "the source of a move keeps its flags";
}

TEST(SharedRecords, TaskEnvelopeCopiesItsSettingsThroughTheirAllocator) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  {
    // emplace builds a default ProfileInfo from its descriptor through the counting allocator. Its
    // name is then set long enough to need the heap.
    dsc::Task::Settings envelope;
    envelope.header.name = "IocScanTask";
    envelope.settings.emplace(&DescriptorOf(0x42d08603), allocator.get());
    static_cast<dsc::ProfileInfo*>(envelope.settings.object())->name = "a profile name that needs the heap";

    // Copying the envelope copies the held settings into a separate object from the same allocator
    // and keeps the descriptor. The count of two live blocks shows each envelope holds its own
    // object.
    const dsc::Task::Settings copy(envelope);
    EXPECT_EQ(copy.header.name, "IocScanTask");
    EXPECT_EQ(copy.settings.allocator(), allocator.get());
    EXPECT_EQ(copy.settings.descriptor(), envelope.settings.descriptor());
    ASSERT_NE(copy.settings.object(), envelope.settings.object());
    EXPECT_EQ(static_cast<const dsc::ProfileInfo*>(copy.settings.object())->name, "a profile name that needs the heap");
    EXPECT_EQ(allocator->live_blocks(), 2);

    dsc::Task::Settings target;
    // Moving leaves the source envelope empty and passes the allocator to the target. Once the
    // scope ends, both held objects have been returned, so the count falls back to zero.
    EXPECT_TRUE(DescriptorOf(0x4ab9be17).typeOps->MoveAssign(&envelope, &target));
    EXPECT_TRUE(envelope.settings.empty());
    EXPECT_EQ(target.settings.allocator(), allocator.get());
  }
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(SharedRecords, HeldSettingsWithoutAnAllocatorCannotBeCopied) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  dsc::ProfileInfo held;
  dsc::Task::Settings envelope;
  // reset gives the envelope an object it holds with no allocator, here a local.
  envelope.settings.reset(&held, &DescriptorOf(0x42d08603), nullptr);

  dsc::Task::Settings target;
  target.header.name = "kept";
  // With no allocator to copy through, CopyAssign throws std::bad_alloc and leaves the target as
  // it was, header name included. Create with that envelope as its source returns nullptr and
  // takes no block from the other allocator.
  EXPECT_THROW(DescriptorOf(0x4ab9be17).typeOps->CopyAssign(&envelope, &target), std::bad_alloc);
  EXPECT_EQ(target.header.name, "kept");
  EXPECT_EQ(DescriptorOf(0x4ab9be17).typeOps->Create(&envelope, allocator.get()), nullptr);
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(SharedRecords, TraitsGiveTheSerIds) {
  // ser_id_v maps a C++ type to its serId, and the descriptor sizes equal sizeof, so a layout
  // change on either side fails here.
  EXPECT_EQ(schema::ser_id_v<dsc::ProfileInfo>, 0x42d08603u);
  EXPECT_EQ(schema::ser_id_v<dsc::Task::Settings>, 0x4ab9be17u);
  EXPECT_EQ(schema::ser_id_v<dsc::SettingsToApplyList>, 0x432a947eu);
  EXPECT_EQ(schema::ser_id_v<dsc::PolicyValue<qor::bool_t>>, 0xa0fc73cfu);
  EXPECT_EQ(schema::ser_id_v<dsc::PolicyValue<qor::vector_t<dsc::orvo::IpAddress>>>, 0xec5f931fu);
  EXPECT_EQ(DescriptorOf(0x4ab9be17).size, sizeof(dsc::Task::Settings));
  EXPECT_EQ(DescriptorOf(0xae4b27f6).size, sizeof(dsc::PolicyValue<dsc::orvo::IpAddressWithMask>));
}

TEST(SharedRecords, RunAsPasswordIsSensitive) {
  EXPECT_TRUE(schema_test::IsSensitive(0xa5876345u, "password"));
}

TEST(SharedRecords, StandInTheirTables) {
  // The task table's first ten rows must come in this order, and ASSERT_GE lets more rows follow
  // them.
  const uint32_t task_rows[] = {0x42d08603, 0xe89d6c5b, 0x26a8617b, 0x082a4191, 0xf5c40f29,
                                0xa5876345, 0xd2ca5a14, 0x4ab9be17, 0x31e8c406, 0x432a947e};
  const auto task = schema::TaskTable().rows();
  ASSERT_GE(task.size(), std::size(task_rows));
  for (size_t i = 0; i < std::size(task_rows); ++i) EXPECT_EQ(task[i].serId, task_rows[i]) << "row " << i;

  // The main table opens with the two address records: IpAddress, then IpAddressWithMask, which
  // derives from it.
  const auto main = schema::MainTable().rows();
  ASSERT_GE(main.size(), 2u);
  EXPECT_EQ(main[0].serId, 0x32189f19u);
  EXPECT_EQ(main[1].serId, 0xad17ab0cu);
}

// The policy values over framework types and addresses stand in the main table once for each
// group of components that uses them.
TEST(SharedRecords, RepeatInTheMainTable) {
  // RowsListing counts the rows of one serId in the main table. The policy value over bool_t, for
  // example, appears 45 times, one row for each group of components that uses it. Adding or
  // dropping a group changes these counts.
  const struct {
    uint32_t serId;
    size_t rows;
  } expected[] = {
      {0xa0fc73cf, 45}, {0xbc6f0338, 37}, {0xa211699a, 27}, {0xeb1704a4, 22}, {0x36e148c6, 10}, {0x4f9ab936, 10},
      {0xc7954d84, 8},  {0x0e0512ae, 7},  {0x57b3adad, 7},  {0xdc9db86b, 6},  {0x84d0076e, 4},  {0xec5f931f, 3},
      {0xae4b27f6, 3},  {0x2a1e9d28, 2},  {0x1ccfc1b6, 2},  {0x298d5c36, 2},  {0x92e86f66, 1},  {0x0fdff474, 1},
  };
  for (const auto& e : expected) EXPECT_EQ(schema_test::RowsListing(schema::MainTable(), e.serId), e.rows) << std::hex << e.serId;
}

}  // namespace
