/*
 * Covers the disk encryption records: their starting values, the ids each accepts in `IsBasedOn`,
 * and how `AssignChecked` behaves between a descriptor, a rule and a policy. The second argument
 * of `AssignChecked` picks the strict form. The strict form refuses records of another type. The
 * lenient form copies what the two records share, or fails when they share nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "tollen_fixture.h"

namespace {

using DiskEncryptionRecords = TollenTest;

// These two codes are the results the tests expect: one for a type mismatch under the strict form,
// and one when the two types have no common base under the lenient form.
constexpr qor::result_t type_mismatch = qor::make_result(0x800000C0);
constexpr qor::result_t no_common_base = qor::make_result(0x8000005D);


TEST_F(DiskEncryptionRecords, ARuleStartsWithModeTwoIdTypeZeroAndTheWord255) {
  const cFdeRemovableDiskRule rule;
  EXPECT_EQ(rule.m_encryptionMode, 2u);
  EXPECT_EQ(rule.m_idType, 0u);
  EXPECT_EQ(rule.m_word40, 255u);
  EXPECT_EQ(rule.m_encryptOnlyUsedSpace, 0u);
  EXPECT_TRUE(rule.IsBasedOn(0xC1368A56));
  EXPECT_TRUE(rule.IsBasedOn(0x1FABA629));
  EXPECT_FALSE(rule.IsBasedOn(0x600));

  const cFdePasswordPolicy policy;
  EXPECT_TRUE(policy.IsBasedOn(0x638D06AE));
  EXPECT_TRUE(policy.IsBasedOn(0xFFFFFFFF));
  EXPECT_FALSE(policy.IsBasedOn(0x600)) << "the password policy has no masks of its own";
}

TEST_F(DiskEncryptionRecords, ARuleTakesOnlyTheTextsOfADescriptorAndOnlyWhenNotStrict) {
  cFdeDiskDescriptor descriptor;
  ASSERT_EQ(descriptor.m_deviceId.assign(u"ID", tollen::code_pages::utf16), 0);
  ASSERT_EQ(descriptor.m_deviceName.assign(u"Name", tollen::code_pages::utf16), 0);
  cFdeRemovableDiskRule rule;
  rule.m_encryptionMode = 1;
  rule.m_idType = 2;

  // The strict call fails before anything is copied, so the rule's device id stays empty.
  EXPECT_EQ(rule.AssignChecked(&descriptor, true, false), type_mismatch);
  EXPECT_TRUE(Text(rule.m_deviceId).empty());
  // The lenient call copies only the two texts. The rule's own mode 1 and id type 2 survive it.
  EXPECT_EQ(rule.AssignChecked(&descriptor, false, false), 0);
  EXPECT_EQ(Text(rule.m_deviceId), u"ID");
  EXPECT_EQ(Text(rule.m_deviceName), u"Name");
  EXPECT_EQ(rule.m_encryptionMode, 1u);
  EXPECT_EQ(rule.m_idType, 2u);

  cFdeRemovableDiskRule copy;
  // Between two rules of the same type even the strict form succeeds and copies every field.
  ASSERT_EQ(copy.AssignChecked(&rule, true, false), 0);
  EXPECT_EQ(copy.m_idType, 2u);
  EXPECT_EQ(Text(copy.m_deviceName), u"Name");

  const cFdePasswordPolicy policy;
  EXPECT_EQ(descriptor.AssignChecked(&policy, true, false), type_mismatch);
  EXPECT_EQ(descriptor.AssignChecked(&policy, false, false), no_common_base);
}

}  // namespace
