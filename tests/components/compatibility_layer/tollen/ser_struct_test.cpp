/*
 * Tests the cSerStruct base that the serializable structures share: IsBasedOn over each
 * structure's chain of ids, AssignChecked with its strict and check-only switches, CopyTo, copy
 * construction, ResetToDefault, and the base's default answers. AssignChecked copies the members a
 * source shares with the target; strict mode requires matching types, and check-only mode reports
 * a result without copying. In these tests the header word is not taken from the source, and
 * ResetToDefault rebuilds the structure while keeping its header.
 */
#include "components/compatibility_layer/tollen/results.h"
#include "tollen_fixture.h"

namespace {

using SerStruct = TollenTest;

TEST_F(SerStruct, IsBasedOnItsOwnIdItsBasesAndTheCommonBase) {
  const cStruct160B00 policy;
  const cStruct160C00 profile;
  const cTmProfileTree tree;
  const cTaskSettingsBase task;
  struct Case {
    const cSerStruct* structure;
    uint32_t id;
    bool based;
  };
  // Each structure answers true for its own id and its bases, and false for ids outside its chain.
  // The policy and profile records also answer true for 0xFFFFFFFF, and the task settings answer
  // false for 0.
  const Case cases[] = {
      {&policy, 0x160B00, true},    {&policy, 0x160A00, true},    {&policy, 0x600, true},
      {&policy, 0xFFFFFFFF, true},  {&policy, 0x160C00, false},   {&profile, 0x600, false},
      {&profile, 0x160C00, true},   {&profile, 0xFFFFFFFF, true},  {&profile, 0x160D00, false},
      {&tree, 0x160C00, true},      {&tree, 0x160D00, true},      {&tree, 0x160E00, true},
      {&tree, 0x161000, false},     {&task, 0x200, true},         {&task, 0x600, true},
      {&task, 0x300, false},        {&task, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.structure->GetSerId() << " based on " << c.id);
    EXPECT_EQ(c.structure->IsBasedOn(c.id), c.based);
  }
}

TEST_F(SerStruct, AssignCheckedCopiesWhatTheSourceSharesWithTheTarget) {
  cTmProfileSettings source(7);
  source.m_lockedMask.words[0] = 0x11;
  source.m_mandatoryMask.words[3] = 0x22;
  source.m_enabled = 1;

  struct Case {
    bool strict;
    bool check_only;
    qor::result_t result;
    bool copied;
  };
  // Strict mode needs the same type, so a settings source on a policy target fails whatever
  // check_only says; check_only alone succeeds but copies nothing.
  const Case cases[] = {
      {false, false, 0, true},
      {false, true, 0, false},
      {true, false, tq::results::type_mismatch, false},
      {true, true, tq::results::type_mismatch, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strict " << c.strict << ", check only " << c.check_only);
    cStruct160B00 target(3);
    ASSERT_EQ(target.m_typeName.assign(u"kept", tollen::code_pages::utf16), 0);
    EXPECT_EQ(target.AssignChecked(&source, c.strict, c.check_only), c.result);
    EXPECT_EQ(target.m_requestMask, c.copied ? 7u : 3u);
    EXPECT_EQ(target.m_enabled, c.copied ? 1u : 0u);
    EXPECT_EQ(target.m_lockedMask.words[0], c.copied ? 0x11u : 0u);
    // The target's own type name, which the source lacks, is kept in every case.
    EXPECT_EQ(Text(target.m_typeName), u"kept");
  }
}

TEST_F(SerStruct, NonStrictAssignmentFallsBackToTheCommonBaseOrFails) {
  // Two settings structures that share only the policy masks.
  cTaskSettingsBase task;
  task.m_lockedMask.words[1] = 5;
  task.m_word44 = 9;
  cTmProfileSettings settings;
  // Non-strict assignment falls back to the shared base and copies its locked mask; strict mode
  // refuses.
  EXPECT_EQ(settings.AssignChecked(&task, false, false), 0);
  EXPECT_EQ(settings.m_lockedMask.words[1], 5u);
  EXPECT_EQ(settings.AssignChecked(&task, true, false), tq::results::type_mismatch);

  // No common base at all.
  cStruct160C00 profile;
  EXPECT_EQ(settings.AssignChecked(&profile, false, false), tq::results::no_common_base);
  // With no common base, even a check-only assignment fails; a null source is an invalid argument.
  EXPECT_EQ(profile.AssignChecked(&settings, false, true), tq::results::no_common_base);
  EXPECT_EQ(profile.AssignChecked(nullptr, false, false), qor::results::invalid_argument);
}

TEST_F(SerStruct, CopyToAssignsTheDestinationFromThisStructure) {
  cStruct161800 source;
  source.m_word8 = 4;
  ASSERT_EQ(source.m_text.assign(u"text", tollen::code_pages::utf16), 0);
  cStruct161800 destination;
  ASSERT_EQ(source.CopyTo(&destination, true), 0);
  EXPECT_EQ(destination.m_word8, 4u);
  EXPECT_EQ(Text(destination.m_text), u"text");
  cStruct161A00 other;
  // CopyTo is AssignChecked seen from the source, so a different structure type gives a type
  // mismatch in strict mode.
  EXPECT_EQ(source.CopyTo(&other, true), tq::results::type_mismatch);
}

TEST_F(SerStruct, AssignmentLeavesTheHeaderWordAlone) {
  cStruct161800 source;
  cStruct161800 target;
  target.m_header = 5;
  ASSERT_EQ(target.AssignChecked(&source, true, false), 0);
  EXPECT_EQ(target.m_header, 5u);
  // Copy construction does not take the header either: the copy gets the constructor's 1, not 5.
  const cStruct161800 copy(target);
  EXPECT_EQ(copy.m_header, 1u);
}

TEST_F(SerStruct, CopyConstructionWithoutMemoryThrows) {
  cStruct161800 source;
  ASSERT_EQ(source.m_text.assign(u"text", tollen::code_pages::utf16), 0);
  // With the first allocation failing, copy construction throws bad_alloc, since a constructor has
  // no result code to return.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(cStruct161800 copy(source), std::bad_alloc);
}

TEST_F(SerStruct, ResetToDefaultRebuildsTheStructureAndKeepsTheHeader) {
  cTmProfileSettings settings(151);
  settings.m_header = 9;
  settings.m_level = -2;
  settings.m_schedule.m_type = 5;
  ASSERT_EQ(settings.m_runAs.m_account.assign(u"account", tollen::code_pages::utf16), 0);
  ASSERT_EQ(settings.m_settingsObject.create(cStruct161800::ser_id), 0);

  settings.ResetToDefault();
  EXPECT_EQ(settings.m_header, 9u);
  // The request mask goes to 0, not to the 151 given at construction.
  EXPECT_EQ(settings.m_requestMask, 0u);
  EXPECT_EQ(settings.m_level, 0);
  EXPECT_EQ(settings.m_word56, 1u);
  EXPECT_EQ(settings.m_schedule.m_type, 2u);
  EXPECT_TRUE(settings.m_runAs.m_account.empty());
  EXPECT_FALSE(settings.m_settingsObject);
  // The structure is rebuilt in place and keeps its type.
  EXPECT_EQ(settings.GetSerId(), cTmProfileSettings::ser_id);
}

TEST_F(SerStruct, ABaseStructureAnswersItsOwnTable) {
  cStruct161800 s;
  cSerStruct& base = s;
  // Called through the base reference; ResetMembers and Notify only need to return.
  EXPECT_EQ(base.GetSize(), sizeof(cStruct161800));
  EXPECT_EQ(base.Reserved(), 0u);
  EXPECT_EQ(base.GetEmbeddedRecord(), nullptr);
  base.ResetMembers();
  base.Notify(nullptr, 3);
}

// Without the TollenTest fixture, ResetToDefault leaves the members alone.
TEST(SerStructWithoutRoot, ResetToDefaultDoesNothing) {
  cStruct161800 s;
  s.m_word8 = 3;
  s.ResetToDefault();
  EXPECT_EQ(s.m_word8, 3u);
}

}  // namespace
