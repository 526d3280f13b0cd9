/*
 * Checks the application-control records. Fresh criteria, rules and rule blobs must hold fixed
 * defaults. AssignChecked copies nested strings, vectors and criteria between records of the same
 * kind and refuses a record of another kind. Settings copy their stored compressed rule blobs.
 * <iterator> supplies std::begin and std::end for the byte frame.
 */
#include <iterator>

#include "tollen_fixture.h"

namespace {

using AppControlRecords = TollenTest;

TEST_F(AppControlRecords, HoldTheirValuesAfterConstruction) {
  const cEntAppControlCriterion criterion;
  EXPECT_EQ(criterion.m_inclusionType, 0u);
  EXPECT_EQ(criterion.m_criterionType, 0u);
  EXPECT_EQ(criterion.m_storageType, 1u);
  EXPECT_EQ(criterion.m_criterionMask, 0u);
  EXPECT_EQ(criterion.m_commandLineOperation, 2u);
  EXPECT_EQ(criterion.m_applicationTypeOperation, 4u);
  EXPECT_EQ(criterion.m_applicationType, 3u);
  EXPECT_EQ(criterion.m_fileInfo.m_useFileName, 0u);
  EXPECT_EQ(criterion.m_fileInfo.m_yeltStatusOperation, 0u);

  const cEntAppControlRule rule;
  EXPECT_EQ(rule.m_state, 1u);
  EXPECT_EQ(rule.m_isDeny, 1u);
  EXPECT_EQ(rule.m_isSystem, 0u);
  EXPECT_EQ(rule.m_treatAsTrustedUpdater, 0u);
  EXPECT_EQ(rule.m_forceInheritTrustedUpdater, 0u);

  const cEntAppControlRulesBlob blob;
  EXPECT_TRUE(blob.m_compressedRules.empty());
  // Both number pairs of a fresh blob start with every bit set.
  for (const cEntAppControlNumberPair* pair : {&blob.m_blobInfo.m_firstPair, &blob.m_blobInfo.m_secondPair}) {
    EXPECT_EQ(pair->m_first, 0xFFFFFFFFu);
    EXPECT_EQ(pair->m_second, 0xFFFFFFFFu);
  }
}

TEST_F(AppControlRecords, AssignWholeMembersAndOnlyFromTheirOwnKind) {
  cEntAppControlRuleWithCategory source;
  source.m_rule.m_state = 2;
  source.m_rule.m_name = cStringObj(u"rule");
  ASSERT_NE(source.m_rule.m_allowSids.append(), nullptr);
  source.m_rule.m_allowSids[0] = cStringObj(u"S-1-5-18");
  cEntAppControlCriterion* criterion = source.m_category.m_criteria.append();
  ASSERT_NE(criterion, nullptr);
  criterion->m_fileInfo.m_productVersion.m_rawValue = cStringObj(u"1.0");

  cEntAppControlRuleWithCategory target;
  // The copy covers the rule's name, its SID vector and the nested criterion's version text, each
  // checked below.
  ASSERT_EQ(target.AssignChecked(&source, true, false), 0);
  EXPECT_EQ(target.m_rule.m_state, 2u);
  EXPECT_EQ(Text(target.m_rule.m_name), u"rule");
  ASSERT_EQ(target.m_rule.m_allowSids.count(), 1u);
  EXPECT_EQ(Text(target.m_rule.m_allowSids[0]), u"S-1-5-18");
  ASSERT_EQ(target.m_category.m_criteria.count(), 1u);
  EXPECT_EQ(Text(target.m_category.m_criteria[0].m_fileInfo.m_productVersion.m_rawValue), u"1.0");

  const cEntAppControlRulesBlob other;
  // Assigning from another kind fails with a code that depends on the second argument and leaves
  // the target as it was.
  EXPECT_EQ(target.AssignChecked(&other, true, false), static_cast<qor::result_t>(0x800000C0));
  EXPECT_EQ(target.AssignChecked(&other, false, false), static_cast<qor::result_t>(0x8000005D));
  EXPECT_EQ(Text(target.m_rule.m_name), u"rule");
  EXPECT_TRUE(other.IsBasedOn(0x147F4AB2));
  EXPECT_FALSE(other.IsBasedOn(0x13B0A12A));
}

TEST_F(AppControlRecords, SettingsCarryPolicyBitsAndCopyTheirStoredRules) {
  cEntAppControlSettings source;
  EXPECT_TRUE(source.IsBasedOn(0x0863C2A0));
  EXPECT_TRUE(source.IsBasedOn(0x600));
  source.m_testMode = 1;
  source.m_applyRulesTo = 3;
  source.m_messageDeny = cStringObj(u"denied");
  cEntAppControlRulesBlob* stored = source.m_whiteListRules.append();
  ASSERT_NE(stored, nullptr);
  const uint8_t frame[] = {0x28, 0xB5, 0x2F, 0xFD};
  // The frame's four bytes go into the stored blob; after assignment only their count is checked.
  stored->m_compressedRules.append(std::begin(frame), std::end(frame));

  cEntAppControlSettings target;
  ASSERT_EQ(target.AssignChecked(&source, true, false), 0);
  EXPECT_EQ(target.m_testMode, 1);
  EXPECT_EQ(target.m_applyRulesTo, 3u);
  EXPECT_EQ(Text(target.m_messageDeny), u"denied");
  ASSERT_EQ(target.m_whiteListRules.count(), 1u);
  EXPECT_EQ(target.m_whiteListRules[0].m_compressedRules.size(), 4u);
  // Lists left empty in the source stay empty in the target.
  EXPECT_TRUE(target.m_localRules.empty());
  EXPECT_TRUE(target.m_trustedPackagesRules.empty());
}

}  // namespace
