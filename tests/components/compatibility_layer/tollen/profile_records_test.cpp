/*
 * Exercises the profile records: construction defaults driven by the flags argument, what
 * ResetMembers keeps and clears, name search through a profile tree, and deep copies of trees and
 * child lists made with AssignChecked. AddChild builds test trees by appending a pointer entry,
 * creating a cTmProfileTree in it, and naming it. The copy tests also cover self-assignment, an
 * entry holding a structure that is not a tree, a list shrinking to its source's length, and an
 * allocation failure. The RunAsPassword fixture watches every heap block freed during a test and
 * counts those that still hold the password text.
 */
#include <cstring>
#include <vector>

#include "components/compatibility_layer/tollen/profile_search.h"
#include "tollen_fixture.h"
#include "tollenhost/heap_controls.h"

namespace {

using ProfileRecords = TollenTest;

// A child profile tree made by the root, named and with the given flags.
cTmProfileTree* AddChild(cTmProfileTree& parent, const char* name, uint32_t flags = 0) {
  cSerObjPtr<cTmProfileTree>* entry = parent.m_children.m_profiles.append();
  // Returns nullptr when the list cannot grow or the tree cannot be created, so callers assert on
  // the result.
  if (entry == nullptr || qor::failed(entry->create(cTmProfileTree::ser_id))) return nullptr;
  cTmProfileTree* child = entry->get();
  child->m_profileName.assign(name, tollen::code_pages::narrow_text);
  child->m_settings.m_requestMask = flags;
  // Mirrors the constructor, which keeps only the 0x300 bits of its flags in m_infoMask.
  child->m_infoMask = flags & 0x300;
  return child;
}

TEST_F(ProfileRecords, ConstructionFollowsTheFlagsArgument) {
  const cTmProfileInfo info(0x397);
  // 0x397 & 0x300 gives 0x300; the full flags become the request mask.
  EXPECT_EQ(info.m_infoMask, 0x300u);
  EXPECT_EQ(info.m_settings.m_requestMask, 0x397u);
  EXPECT_EQ(info.m_word8, 0xFFFFFFFFu);
  EXPECT_EQ(info.m_origin, 0xFFFFFFFFu);
  EXPECT_EQ(info.m_word616, 1u);
  EXPECT_EQ(info.m_settings.m_word56, 1u);
  EXPECT_EQ(info.m_header, 1u);

  const cStructE2B80200& schedule = info.m_settings.m_schedule;
  EXPECT_EQ(schedule.m_mode, 0u);
  EXPECT_EQ(schedule.m_type, 2u);
  EXPECT_EQ(schedule.m_minutes, 1u);
  EXPECT_EQ(schedule.m_hours, 1u);
  EXPECT_EQ(schedule.m_days, 1u);
  EXPECT_EQ(schedule.m_months, 1u);
  EXPECT_EQ(schedule.m_useTime, 1u);
  EXPECT_EQ(schedule.m_word100, 3u);
  EXPECT_EQ(schedule.m_word104, 2u);
  EXPECT_EQ(schedule.m_word108, 2u);

  const qor::scheduler::Schedule& framework = info.m_settings.m_frameworkSchedule.m_schedule;
  EXPECT_EQ(framework.state, 1u);
  EXPECT_EQ(framework.word52, 3u);
  EXPECT_TRUE(framework.mainCondition.empty());
  // The framework schedule's embedded record is the schedule object inside it, not a copy.
  EXPECT_EQ(info.m_settings.m_frameworkSchedule.GetEmbeddedRecord(), &framework);
}

TEST_F(ProfileRecords, ResetOfAProfileRecordKeepsWhatItMustKeep) {
  cTmProfileInfo info(151);
  ASSERT_EQ(info.m_profileName.assign("profile", tollen::code_pages::narrow_text), 0);
  info.m_origin = 4;
  info.m_isPersistent = 1;
  info.m_isService = 1;
  info.m_adminFlags = 0x10;
  info.m_state = 3;
  info.m_lastError = 8;
  info.m_word616 = 5;
  info.m_word620 = 6;
  info.m_word632 = 7;
  info.m_settingsSerId = 0x35112efb;
  info.m_settings.m_enabled = 1;
  info.m_settings.m_level = 2;
  info.m_settings.m_word52 = 11;
  ASSERT_EQ(info.m_statistics.create(cStruct161800::ser_id), 0);
  ASSERT_EQ(info.m_settings.m_settingsObject.create(cStruct161800::ser_id), 0);

  // Kept: origin, isPersistent, lastError and word620. Cleared: name, service and admin flags,
  // state, word632, the settings id and the statistics object. word616 returns to the
  // constructor's 1, not to zero.
  info.ResetMembers();
  EXPECT_TRUE(info.m_profileName.empty());
  EXPECT_EQ(info.m_origin, 4u);
  EXPECT_EQ(info.m_isPersistent, 1u);
  EXPECT_EQ(info.m_isService, 0u);
  EXPECT_EQ(info.m_adminFlags, 0u);
  EXPECT_EQ(info.m_state, 0u);
  EXPECT_EQ(info.m_lastError, 8u);
  EXPECT_EQ(info.m_word616, 1u);
  EXPECT_EQ(info.m_word620, 6u);
  EXPECT_EQ(info.m_word632, 0u);
  EXPECT_EQ(info.m_settingsSerId, 0u);
  EXPECT_FALSE(info.m_statistics);
  EXPECT_EQ(info.m_settings.m_enabled, 0u);
  EXPECT_EQ(info.m_settings.m_level, 0);
  // Inside the settings, word52 survives while enabled and level are cleared and the owned
  // settings object is released.
  EXPECT_EQ(info.m_settings.m_word52, 11u);
  EXPECT_FALSE(info.m_settings.m_settingsObject);
}

TEST_F(ProfileRecords, ResetOfTheListRecordKeepsItsThirdString) {
  cStruct160600 record;
  for (cStringObj* s : {&record.m_string8, &record.m_string20, &record.m_string32})
    ASSERT_EQ(s->assign(u"text", tollen::code_pages::utf16), 0);
  record.m_word44 = 1;
  *record.m_words48.append() = 2;
  // The third string is kept, and word44 goes back to 0xFFFFFFFF rather than to zero.
  record.ResetMembers();
  EXPECT_TRUE(record.m_string8.empty());
  EXPECT_TRUE(record.m_string20.empty());
  EXPECT_EQ(Text(record.m_string32), u"text");
  EXPECT_EQ(record.m_word44, 0xFFFFFFFFu);
  EXPECT_TRUE(record.m_words48.empty());
}

TEST_F(ProfileRecords, FindsProfilesByNameSelfFirstThenChildrenThenSubtrees) {
  cTmProfileTree root;
  ASSERT_EQ(root.m_profileName.assign("root", tollen::code_pages::narrow_text), 0);
  cTmProfileTree* first = AddChild(root, "first");
  cTmProfileTree* second = AddChild(root, "second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  cTmProfileTree* deep = AddChild(*first, "Deep");
  // A second "second" sits under first, so the search order decides which of the two is found.
  cTmProfileTree* twin_deep = AddChild(*first, "second");
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(twin_deep, nullptr);

  // The last argument includes the start node itself; without it, the root is not matched.
  EXPECT_EQ(FindProfileByName(&root, "root", true), &root);
  EXPECT_EQ(FindProfileByName(&root, "root", false), nullptr);
  // Names compare without regard to case, and root's direct child is found before the one in
  // first's subtree, even though first comes earlier in the list.
  EXPECT_EQ(FindProfileByName(&root, "SECOND", true), second);
  EXPECT_EQ(FindProfileByName(&root, "deep", true), deep);
  EXPECT_EQ(FindProfileByName(&root, "missing", true), nullptr);
  // An empty or null name matches the first node looked at: the root itself, or its first child
  // when the root is excluded. A leaf that excludes itself has nothing to match.
  EXPECT_EQ(FindProfileByName(&root, "", true), &root);
  EXPECT_EQ(FindProfileByName(&root, nullptr, false), first);
  EXPECT_EQ(FindProfileByName(deep, "", false), nullptr);
  EXPECT_EQ(FindProfileByName(nullptr, "root", true), nullptr);
}

TEST_F(ProfileRecords, TreeCopyGivesEachChildTheParentsFlagsThenItsSource) {
  cTmProfileTree source(0x97);
  ASSERT_NE(AddChild(source, "a", 0x001), nullptr);
  cTmProfileTree* b = AddChild(source, "b", 0x200);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(AddChild(*b, "b1", 0x004), nullptr);

  cTmProfileTree target(0x100);
  ASSERT_NE(AddChild(target, "old"), nullptr);
  target.m_settings.m_requestMask = 0x42;
  // The target starts with its own child and flags, and the copy replaces both.
  ASSERT_EQ(target.AssignChecked(&source, true, false), 0);

  // The copy's flags come from the source tree.
  EXPECT_EQ(target.m_settings.m_requestMask, 0x97u);
  const auto& children = target.m_children.m_profiles;
  // The old child is gone; only the source's two children remain, in source order.
  ASSERT_EQ(children.count(), 2u);
  EXPECT_EQ(Text(children[0]->m_profileName), u"a");
  EXPECT_EQ(children[0]->m_settings.m_requestMask, 0x001u);
  EXPECT_EQ(Text(children[1]->m_profileName), u"b");
  EXPECT_EQ(children[1]->m_infoMask, 0x200u);
  ASSERT_EQ(children[1]->m_children.m_profiles.count(), 1u);
  EXPECT_EQ(Text(children[1]->m_children.m_profiles[0]->m_profileName), u"b1");
  // The children are new objects, not pointers shared with the source's entries.
  EXPECT_NE(children[0].raw(), source.m_children.m_profiles[0].raw());
}

TEST_F(ProfileRecords, ATreeAssignedToItselfKeepsItsChildren) {
  cTmProfileTree tree(0x97);
  ASSERT_EQ(tree.m_profileName.assign("root", tollen::code_pages::narrow_text), 0);
  ASSERT_NE(AddChild(tree, "a", 0x001), nullptr);
  cTmProfileTree* b = AddChild(tree, "b", 0x200);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(AddChild(*b, "b1"), nullptr);
  // Self-assignment keeps the name, both children and even the same child object b, with b's own
  // child intact.
  ASSERT_EQ(tree.AssignChecked(&tree, true, false), 0);
  EXPECT_EQ(Text(tree.m_profileName), u"root");
  const auto& children = tree.m_children.m_profiles;
  ASSERT_EQ(children.count(), 2u);
  EXPECT_EQ(Text(children[0]->m_profileName), u"a");
  EXPECT_EQ(children[0]->m_settings.m_requestMask, 0x001u);
  ASSERT_EQ(children[1].get(), b);
  ASSERT_EQ(b->m_children.m_profiles.count(), 1u);
  EXPECT_EQ(Text(b->m_children.m_profiles[0]->m_profileName), u"b1");
}

TEST_F(ProfileRecords, AChildThatIsNoTreeKeepsTheParentsFlags) {
  cTmProfileTree source(0x301);
  cSerObjPtr<cTmProfileTree>* entry = source.m_children.m_profiles.append();
  ASSERT_NE(entry, nullptr);
  // The entry is typed for trees but is made to hold a cStruct161800 instead.
  ASSERT_EQ(entry->create(cStruct161800::ser_id), 0);

  cSerObjPtr<cTmProfileTree> target;
  // Assigning that entry alone is refused with invalid_argument and leaves the target null;
  // copying the whole list is refused the same way.
  EXPECT_EQ(cStruct161000::AssignEntry(target, *entry), qor::results::invalid_argument);
  EXPECT_FALSE(target);

  cStruct161000 list;
  EXPECT_EQ(list.AssignChecked(&source.m_children, true, false), qor::results::invalid_argument);

  cTmProfileTree copy;
  // The tree copy, by contrast, succeeds and puts a fresh tree in the child's place, built with
  // the parent's flags: request mask 0x301, info mask 0x301 & 0x300 = 0x300, and no name.
  ASSERT_EQ(copy.AssignChecked(&source, true, false), 0);
  ASSERT_EQ(copy.m_children.m_profiles.count(), 1u);
  const cTmProfileTree* child = copy.m_children.m_profiles[0].get();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetSerId(), cTmProfileTree::ser_id);
  EXPECT_EQ(child->m_settings.m_requestMask, 0x301u);
  EXPECT_EQ(child->m_infoMask, 0x300u);
  EXPECT_TRUE(child->m_profileName.empty());
}

TEST_F(ProfileRecords, ChildListCopyReleasesSurplusAndEmptiesNullEntries) {
  cStruct161000 source;
  ASSERT_NE(source.m_profiles.append(), nullptr);  // a null entry
  cSerObjPtr<cTmProfileTree>* second = source.m_profiles.append();
  ASSERT_EQ(second->create(cTmProfileTree::ser_id), 0);
  ASSERT_EQ(second->get()->m_typeName.assign("type", tollen::code_pages::narrow_text), 0);

  cStruct161000 target;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(target.m_profiles.append()->create(cTmProfileTree::ser_id), 0);
  // Three target entries become two: the surplus one is released, the null source entry yields a
  // null target entry, and the tree's type name is copied.
  ASSERT_EQ(target.AssignChecked(&source, true, false), 0);
  ASSERT_EQ(target.m_profiles.count(), 2u);
  EXPECT_FALSE(target.m_profiles[0]);
  EXPECT_EQ(Text(target.m_profiles[1]->m_typeName), u"type");
}

TEST_F(ProfileRecords, TreeCopyThatCannotGrowItsChildListSaysSo) {
  cTmProfileTree source;
  ASSERT_NE(AddChild(source, "a"), nullptr);
  cTmProfileTree target;
  // The first heap allocation after this call fails; here that is the growth of the target's child
  // list.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(target.AssignChecked(&source, true, false), qor::results::out_of_memory);
  // No partly copied child is left behind.
  EXPECT_EQ(target.m_children.m_profiles.count(), 0u);
}

TEST_F(ProfileRecords, PolicyRecordResetEmptiesItsOwnMembers) {
  cStruct160B00 policy(9);
  ASSERT_EQ(policy.m_typeName.assign("type", tollen::code_pages::narrow_text), 0);
  ASSERT_NE(policy.m_children.append(), nullptr);
  policy.m_enabled = 1;
  policy.ResetMembers();
  EXPECT_TRUE(policy.m_typeName.empty());
  EXPECT_TRUE(policy.m_children.empty());
  EXPECT_EQ(policy.m_enabled, 0u);
  // The request mask from the constructor survives the reset.
  EXPECT_EQ(policy.m_requestMask, 9u);
}

// The password's text must be gone from every block of it that returns to the heap.
class RunAsPassword : public ProfileRecords {
 protected:
  // The hook sees each freed block before it is released. The block is read as UTF-16, and the
  // division drops an odd trailing byte.
  RunAsPassword() {
    tollenhost::WatchFreedBlocks([this](const void* block, uint32_t bytes) {
      const auto* text = static_cast<const char16_t*>(block);
      const std::u16string contents(text, text + bytes / sizeof(char16_t));
      if (contents.find(u"s3cret") != std::u16string::npos) ++blocks_with_secret_;
    });
  }
  // Unhooks the watcher so that it cannot outlive the fixture's counter.
  ~RunAsPassword() override { tollenhost::WatchFreedBlocks(nullptr); }

  int blocks_with_secret_ = 0;
};

// Three paths that free or overwrite the password: destruction, ResetToDefault on the settings
// that hold it, and assignment of a shorter password.
TEST_F(RunAsPassword, IsWipedWhenTheRecordIsDestroyedResetOrOverwritten) {
  {
    cStruct161400 run_as;
    ASSERT_EQ(run_as.m_password.assign(u"s3cret", tollen::code_pages::utf16), 0);
  }
  {
    cTmProfileSettings settings;
    ASSERT_EQ(settings.m_runAs.m_password.assign(u"s3cret", tollen::code_pages::utf16), 0);
    settings.ResetToDefault();
    EXPECT_TRUE(settings.m_runAs.m_password.empty());
  }
  {
    cStruct161400 run_as;
    ASSERT_EQ(run_as.m_password.assign(u"s3cret", tollen::code_pages::utf16), 0);
    cStruct161400 other;
    ASSERT_EQ(other.m_password.assign(u"x", tollen::code_pages::utf16), 0);
    ASSERT_EQ(run_as.AssignMembers(other), 0);
    EXPECT_EQ(Text(run_as.m_password), u"x");
    // The six units the old text took are now x and zeros, so the tail was wiped in place, not
    // just cut off by the terminator.
    EXPECT_EQ(std::u16string(run_as.m_password.m_data, 6), std::u16string(u"x\0\0\0\0\0", 6));
  }
  // Checked after every record is gone, so blocks freed by the destructors count too.
  EXPECT_EQ(blocks_with_secret_, 0);
}

}  // namespace
