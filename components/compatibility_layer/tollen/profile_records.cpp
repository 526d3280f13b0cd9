/*
 * Resets, constructs and copies the records of a profile tree. These are a profile info with
 * settings and statistics, a tree that adds a list of child profiles, and the settings and
 * schedule records they embed. Each ResetMembers calls its base's version before clearing its own
 * members. Copying children goes through AssignEntry, which creates a missing target as a tree and
 * copies the source into it, keeping the first failure.
 */
#include "components/compatibility_layer/tollen/element_assign.h"
#include "components/compatibility_layer/tollen/catalogue.h"

namespace {

// The bits of the constructor flags kept as the info mask. For example, flags 0x301 give an info
// mask of 0x300 and a request mask of 0x301.
constexpr uint32_t info_mask_bits = 0x300;

}  // namespace

void cStruct160C00::ResetMembers() {
  m_typeName.erase();
  m_profileName.erase();
  m_displayName.erase();
  m_state = 0;
}

cTmProfileInfo::cTmProfileInfo() : cTmProfileInfo(0) {}

cTmProfileInfo::cTmProfileInfo(uint32_t flags) : m_infoMask(flags & info_mask_bits) {
  m_settings.m_requestMask = flags;
}

cTmProfileInfo::~cTmProfileInfo() { cTmProfileInfo::ResetMembers(); }

void cTmProfileInfo::ResetMembers() {
  cStruct160C00::ResetMembers();
  m_settings.ResetMembers();
  m_statistics.reset();
  m_word616 = 1;
  m_isService = 0;
  m_adminFlags = 0;
  m_settingsSerId = 0;
  m_word612 = 0;
  m_word624 = 0;
  m_word628 = 0;
  m_word632 = 0;
}

cTmProfileTree::cTmProfileTree() : cTmProfileTree(0) {}

cTmProfileTree::cTmProfileTree(uint32_t flags) : cTmProfileInfo(flags) {}

void cTmProfileTree::ResetMembers() {
  cTmProfileInfo::ResetMembers();
  m_children.m_profiles.clear();
  m_list668.clear();
}

// Every new child first takes this tree's flags, then the source child's contents; a child's
// own failure stays with the child.
qor::result_t cTmProfileTree::AssignOwnMembers(const cTmProfileTree& source) {
  // Self-assignment returns at once, because clearing the children first would destroy the source.
  if (&source == this) return qor::results::ok;
  qor::result_t result = m_list668.assign(source.m_list668);
  cVector<cSerObjPtr<cTmProfileTree>>& children = m_children.m_profiles;
  // Existing children are dropped, and each one is rebuilt from the source.
  children.resize(0);
  // For example, request mask 0x1 with info mask 0x300 gives 0x301. A new child then gets info
  // mask 0x300 and request mask 0x301.
  const uint32_t flags = m_settings.m_requestMask | m_infoMask;
  const uint32_t own_id = GetSerId();
  for (const cSerObjPtr<cTmProfileTree>& source_child : source.m_children.m_profiles) {
    cSerObjPtr<cTmProfileTree>* child = children.append();
    if (child == nullptr) {
      tq::KeepFirstFailure(result, qor::results::out_of_memory);
      break;
    }
    // The flags are set only when this object's id differs from the base structure's id, the child
    // is created with that id, and the result is a tree. Otherwise AssignEntry creates a plain
    // tree for the empty child.
    if (own_id != cSerStruct::ser_id && qor::succeeded(child->create(own_id)) && child->raw()->IsBasedOn(ser_id)) {
      child->get()->m_infoMask = flags & info_mask_bits;
      child->get()->m_settings.m_requestMask = flags;
    }
    cStruct161000::AssignEntry(*child, source_child);
  }
  return result;
}

qor::result_t cStruct161000::AssignEntry(cSerObjPtr<cTmProfileTree>& target,
                                         const cSerObjPtr<cTmProfileTree>& source) {
  // A null source empties the target.
  if (!source) {
    target.reset();
    return qor::results::ok;
  }
  // A source that is not a tree fails and leaves the target untouched.
  if (!source.raw()->IsBasedOn(cTmProfileTree::ser_id)) return qor::results::invalid_argument;
  if (!target) {
    const qor::result_t created = target.create(cTmProfileTree::ser_id);
    if (qor::failed(created)) return created;
  }
  return target.raw()->AssignChecked(source.raw(), false, false);
}

qor::result_t cStruct161000::AssignOwnMembers(const cStruct161000& source) {
  if (&source == this) return qor::results::ok;
  const uint32_t wanted = source.m_profiles.count();
  // A failed reserve returns before any entry is changed.
  const qor::result_t reserved = m_profiles.reserve(wanted);
  if (qor::failed(reserved)) return reserved;
  qor::result_t result = qor::results::ok;
  for (uint32_t i = 0; i < wanted; ++i) {
    // Entries that already exist are reused and assigned into. New ones are added only where the
    // target is shorter.
    if (i == m_profiles.count()) m_profiles.append();
    tq::KeepFirstFailure(result, AssignEntry(m_profiles[i], source.m_profiles[i]));
  }
  // Drops any surplus. For example, with 5 existing entries and 3 in the source, the first 3 are
  // assigned and the last 2 removed.
  m_profiles.resize(wanted);
  return result;
}

void cStruct161000::ResetMembers() { m_profiles.clear(); }

void cStruct160600::ResetMembers() {
  m_string8.erase();
  m_string20.erase();
  m_word44 = 0xFFFFFFFF;
  m_words48.clear();
}

cTmProfileSettings::cTmProfileSettings() : cTmProfileSettings(0) {}

cTmProfileSettings::cTmProfileSettings(uint32_t requestMask) : m_requestMask(requestMask) {}

void cTmProfileSettings::ResetMembers() {
  m_enabled = 0;
  m_level = 0;
  m_settingsObject.reset();
  m_schedule.ResetMembers();
  m_frameworkSchedule.m_schedule = qor::scheduler::Schedule();
}

cStruct160B00::cStruct160B00() : cStruct160B00(0) {}

cStruct160B00::cStruct160B00(uint32_t requestMask) : cTmProfileSettings(requestMask) {}

void cStruct160B00::ResetMembers() {
  cTmProfileSettings::ResetMembers();
  m_typeName.erase();
  m_profileName.erase();
  m_children.clear();
}

// Both overloads expose the schedule member as the embedded record.
void* cStruct6444D279::GetEmbeddedRecord() { return &m_schedule; }

const void* cStruct6444D279::GetEmbeddedRecord() const { return &m_schedule; }
