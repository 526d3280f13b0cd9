// The members of the compatibility structure classes that callers use directly, outside the
// type operations: constructors, move constructors and move assignments.
#include <gtest/gtest.h>

#include <new>
#include <type_traits>
#include <utility>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace dc = dremo_settings_compatibility::orvo::DeviceControl;
namespace de = dremo_settings_compatibility::orvo::DiskEncryption;

// Compile-time checks on the structure classes: a change that lets moving a TaskInfo or a
// Task::Header throw, or that removes ProfileInfo copy construction or TaskInfo copy assignment,
// stops the build here instead of failing a test.
static_assert(std::is_nothrow_move_constructible_v<dsc::TaskInfo>);
static_assert(std::is_nothrow_move_constructible_v<dsc::Task::Header>);
static_assert(std::is_copy_constructible_v<dsc::ProfileInfo> && std::is_copy_assignable_v<dsc::TaskInfo>);

TEST(StructureClasses, ProfileInfoTakesItsTextsOver) {
  qor::string8_t name("a profile name that needs a heap block");
  qor::string8_t type("a profile type that needs a heap block");
  // Saving data() before the move lets the checks below tell a taken-over block from a fresh copy:
  // equal pointers mean the block itself changed owner.
  const char* const name_block = name.data();
  const char* const type_block = type.data();
  const dsc::ProfileInfo profile(std::move(name), std::move(type), false, true);
  EXPECT_EQ(profile.name.data(), name_block);
  EXPECT_EQ(profile.type.data(), type_block);
  EXPECT_FALSE(profile.required);
  EXPECT_TRUE(profile.installed);
  // Only the moved-from name is checked for emptiness; the moved-from type is not looked at.
  EXPECT_EQ(name.size(), 0u);

  // The schema default for required is true, unlike the false passed above, so this catches a
  // default constructor that zeroes the member instead of applying the default.
  const dsc::ProfileInfo defaulted;
  EXPECT_TRUE(defaulted.required) << "the default constructor keeps the schema's defaults";
}

// When the second text cannot be copied, the first copy is undone before the failure passes on.
TEST(StructureClasses, ProfileInfoCopyFailsWithoutLeaking) {
  const dsc::ProfileInfo source(qor::string8_t("a profile name that needs a heap block"),
                                qor::string8_t("a profile type that needs a heap block"), true, false);
  // Live heap blocks are counted before and after the failing copy; equal counts show the block
  // taken by the first text was released when the second allocation failed.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  // The second allocation of the copy is made to fail, and passing 0 afterwards turns the failure
  // off again; that reset has to come before the successful copy below.
  hostenv::win32::heap_fail_nth_allocation(2);
  EXPECT_THROW(dsc::ProfileInfo copy(source), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);

  // With failures off, a full copy must hold equal texts in distinct blocks, which the differing
  // data() pointers show, and keep the required flag.
  const dsc::ProfileInfo copy(source);
  EXPECT_EQ(copy.name, source.name);
  EXPECT_EQ(copy.type, source.type);
  EXPECT_NE(copy.name.data(), source.name.data());
  EXPECT_TRUE(copy.required);
}

TEST(StructureClasses, TaskInfoMoveTakesTheTextsAndCopiesTheValues) {
  dsc::TaskInfo source;
  source.id = 42;
  source.profileName = "a profile name that needs a heap block";
  source.profileType = "a profile type that needs a heap block";
  source.description = u"a description that needs a heap block";
  source.isOnDemand = true;
  source.progress = 50;
  source.createTime = 0x01d9a0b1c2d3e4f5;
  const char* const name_block = source.profileName.data();
  const char16_t* const description_block = source.description.data();

  // Texts are expected to change owner, shown by the saved data() pointers, while id, isOnDemand,
  // progress and createTime are expected to be copied unchanged.
  const dsc::TaskInfo moved(std::move(source));
  EXPECT_EQ(moved.profileName.data(), name_block);
  EXPECT_EQ(moved.description.data(), description_block);
  EXPECT_EQ(moved.profileType, "a profile type that needs a heap block");
  EXPECT_EQ(moved.id, 42u);
  EXPECT_TRUE(moved.isOnDemand);
  EXPECT_EQ(moved.progress, 50u);
  EXPECT_EQ(moved.createTime, 0x01d9a0b1c2d3e4f5);
  // The three sizes add to 0 only if each moved-from text is empty.
  EXPECT_EQ(source.profileName.size() + source.profileType.size() + source.description.size(), 0u);
  EXPECT_EQ(source.progress, 50u) << "plain values are copied";
}

TEST(StructureClasses, HeaderMoveTakesTheTextsAndCopiesTheSchedule) {
  dsc::Task::Header source;
  source.name = "a task name that needs a heap block";
  source.uniqueId = "{0d4c6a57-31a6-4b83-9b3e-3b3d2d1a0c11}";
  source.displayName = u"a display name that needs a heap block";
  source.admFlags = 0x10;
  source.schedule.type = 4;
  source.schedule.weekDays = 0x15;
  source.schedule.userData.useAutorandomization = true;
  source.runAs.enable = true;
  source.runAs.account = u"DOMAIN\\service-account-of-the-task";
  source.runAs.password = u"a password that needs a heap block";
  source.origin = 3;
  // Only the password's block is tracked by pointer; the other texts are checked by content after
  // the move.
  const char16_t* const password_block = source.runAs.password.data();

  const dsc::Task::Header moved(std::move(source));
  EXPECT_EQ(moved.name, "a task name that needs a heap block");
  EXPECT_EQ(moved.displayName, u"a display name that needs a heap block");
  EXPECT_EQ(moved.runAs.password.data(), password_block);
  EXPECT_EQ(moved.runAs.account, u"DOMAIN\\service-account-of-the-task");
  EXPECT_TRUE(moved.runAs.enable);
  EXPECT_EQ(moved.schedule.weekDays, 0x15);
  EXPECT_TRUE(moved.schedule.userData.useAutorandomization);
  EXPECT_EQ(moved.admFlags, 0x10u);
  EXPECT_EQ(moved.origin, 3u);
  // The moved-from header's texts, including those nested in runAs, must all end empty, while the
  // schedule, a plain value, is left as it was in the source.
  EXPECT_EQ(source.name.size() + source.uniqueId.size() + source.displayName.size(), 0u);
  EXPECT_EQ(source.runAs.account.size() + source.runAs.password.size(), 0u);
  EXPECT_EQ(source.schedule.weekDays, 0x15) << "the schedule is copied";
}

TEST(StructureClasses, TextPolicyValueStartsEmptyAndMovesItsFlags) {
  const dsc::PolicyValue<qor::string16_t> empty;
  EXPECT_EQ(empty.QXPOLV_Val.size(), 0u);
  EXPECT_FALSE(empty.QXPOLV_Mnd || empty.QXPOLV_ValLck);

  // The source holds an empty text with both flags set and the target a heap-backed text, so the
  // move must replace the text and still carry the flags across.
  dsc::PolicyValue<qor::string16_t> source(qor::string16_t(), true, true);
  dsc::PolicyValue<qor::string16_t> target(qor::string16_t(u"a former value that needs a heap block"));
  target = std::move(source);
  EXPECT_EQ(target.QXPOLV_Val.size(), 0u);
  EXPECT_TRUE(target.QXPOLV_Mnd && target.QXPOLV_ValLck) << "an empty text moves its flags all the same";
  // The flags remain set in the source as well, so the move copies them rather than resetting
  // them.
  EXPECT_TRUE(source.QXPOLV_Mnd && source.QXPOLV_ValLck);
}

// The class's default constructor zeroes everything by itself; the type operations build the
// schema's defaults through their own constructor. Both give empty texts and false flags.
TEST(StructureClasses, DiskEncryptionSettingsDefaults) {
  // NonZeroMembers walks the descriptor over an instance and lists each member that is not zero,
  // false or empty; an empty list means the instance is fully zeroed.
  const qor::StructDescriptor* const descriptor = schema_test::Find(0x3fbbaaad);
  const de::Settings by_class;
  EXPECT_EQ(schema_test::NonZeroMembers(descriptor, &by_class), schema_test::Members{});
  const auto& preboot = by_class.varnholtFdeFixedDisksSettings.prebootSettings;
  // The nested preboot texts are also checked directly, by size: the sum is 0 only if each text is
  // empty.
  EXPECT_EQ(preboot.logonText.QXPOLV_Val.size() + preboot.passwordChangeText.QXPOLV_Val.size() +
                preboot.passwordRecoveryText.QXPOLV_Val.size(),
            0u);
  EXPECT_EQ(by_class.varnholtFdeFixedDisksSettings.accountsGenerationSettings.serviceAccountName.QXPOLV_Val.size(), 0u);

  // The second instance is built through the schema's type operations with a counting allocator,
  // giving the same zero state by a different route.
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  const schema_test::Instance by_schema(0x3fbbaaad, allocator.get());
  EXPECT_EQ(schema_test::NonZeroMembers(descriptor, by_schema.get()), schema_test::Members{});

  // The DiskEncryption wrapper embeds the settings and must reach the same state, with isInstalled
  // false.
  const dsc::DiskEncryption wrapper;
  EXPECT_FALSE(wrapper.isInstalled);
  EXPECT_EQ(schema_test::NonZeroMembers(descriptor, &wrapper.settings), schema_test::Members{});
}

// A move hands the target's former storage, emptied, to the source.
TEST(StructureClasses, DeviceControlSettingsMoveExchangesStorage) {
  dc::Settings target;
  // former refers into target, so its three devices, each with a heap-backed name, make the
  // storage recognisable by its capacity and data pointer after the move.
  auto& former = target.trustedDevices.QXPOLV_Val;
  for (int i = 0; i < 3; ++i) {
    dc::TrustedDevice device;
    device.friendlyName = u"a former trusted device with a long name";
    former.push_back(device);
  }
  const uint32_t former_capacity = former.capacity();
  const dc::TrustedDevice* const former_storage = former.data();

  dc::Settings source;
  dc::TrustedDevice device;
  device.friendlyName = u"the new trusted device with a long name";
  source.trustedDevices.QXPOLV_Val.push_back(device);
  source.trustedDevices.QXPOLV_Mnd = true;

  // Measured after source is filled, so the only change comes from the move: exactly 3 fewer
  // blocks means the three old names are freed but the old vector block is not.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  target = std::move(source);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before - 3) << "the three former names are destroyed";
  ASSERT_EQ(target.trustedDevices.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(target.trustedDevices.QXPOLV_Val[0].friendlyName, u"the new trusted device with a long name");
  EXPECT_TRUE(target.trustedDevices.QXPOLV_Mnd);
  EXPECT_EQ(source.trustedDevices.QXPOLV_Val.size(), 0u);
  // The source ends empty yet holding target's former capacity and data pointer, which is the
  // exchange of storage the test names.
  EXPECT_EQ(source.trustedDevices.QXPOLV_Val.capacity(), former_capacity);
  EXPECT_EQ(source.trustedDevices.QXPOLV_Val.data(), former_storage);
}

}  // namespace
