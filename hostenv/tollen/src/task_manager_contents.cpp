// Keeping, putting back and comparing what the task manager stores.
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "scheduler_access.h"
#include "serialization.h"
#include "tollenhost/storage.h"
#include "tollenhost/task_manager.h"
#include "tollenhost/type_registry.h"

namespace tollenhost {
namespace {

// Eleven bytes fit "0x", eight hex digits and the terminator.
std::string Hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// The byte form of a record, or a text that names why there is none: two records that
// cannot be written are told apart by the reason only.
std::vector<uint8_t> Bytes(const cSerStruct& record) {
  static const TypeRegistry types;
  std::vector<uint8_t> bytes;
  if (const tollen::error_t written = SerializeStructure(types, record, bytes); written < 0) {
    const std::string reason = "unwritable " + Hex(static_cast<uint32_t>(written));
    return {reason.begin(), reason.end()};
  }
  return bytes;
}

// The same pointer, or both null, counts as equal, and a single null does not. Otherwise records
// are compared by their byte form.
template <typename Record>
bool SameRecord(const std::shared_ptr<const Record>& a, const std::shared_ptr<const Record>& b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return Bytes(*a) == Bytes(*b);
}

// Only the descriptors are compared, not the values held, so two holders of the same kind count as
// equal.
bool SameHolder(const qor::any_struct_t& a, const qor::any_struct_t& b) { return a.descriptor() == b.descriptor(); }

bool SameSchedule(const qor::scheduler::Schedule& a, const qor::scheduler::Schedule& b) {
  return a.state == b.state && a.word52 == b.word52 && a.word56 == b.word56 && a.word60 == b.word60 &&
         a.text64 == b.text64 && a.text96 == b.text96 && a.userData == b.userData &&
         SameHolder(a.mainCondition, b.mainCondition) && SameHolder(a.holder16, b.holder16) &&
         SameHolder(a.timeout, b.timeout) && SameHolder(a.holder40, b.holder40);
}

// The exact name, case included, is the key for matching profiles across two snapshots.
std::string NameOf(const TaskManager::Contents::Entry& entry) {
  qor::string8_t narrow;
  tq_qor::ToQorString8(entry.record->m_profileName, narrow);
  return std::string(narrow.data(), narrow.size());
}

}  // namespace

// Record, preset and policy pointers are shared with the live state, not copied, which holds
// because changes replace a record rather than write into it. Storage values are copied under the
// storage's own lock. Updates keep only their task, request and flags, never their modifiers.
TaskManager::Contents TaskManager::contents() const {
  std::lock_guard guard(lock_);
  Contents kept{{}, {policies_.begin(), policies_.end()}, scheduler_->schedules(), {}, next_task_id_};
  for (const Profile& profile : profiles_) {
    Contents::Entry entry{profile.record, profile.parent, profile.taskId, profile.runtimeId, profile.presets,
                          profile.deletion, {}};
    if (profile.storage != nullptr) {
      std::lock_guard storage_guard(profile.storage->lock);
      entry.storage = profile.storage->values;
    }
    kept.profiles.push_back(std::move(entry));
  }
  for (const ConfigurationUpdate& update : updates_) kept.updates.push_back({update.task, update.request, update.flags});
  return kept;
}

// Profiles are rebuilt from the snapshot, and any storage handed out before is destroyed. A
// storage comes back only when it held values; otherwise the next request makes a new one.
void TaskManager::restore(const Contents& kept) {
  std::vector<qor::scheduler::IConfigurationModifier*> dropped;
  {
    std::lock_guard guard(lock_);
    profiles_.clear();
    for (const Contents::Entry& entry : kept.profiles) {
      std::unique_ptr<tollen::Storage> storage;
      if (!entry.storage.empty()) {
        storage = std::make_unique<tollen::Storage>();
        storage->values = entry.storage;
      }
      profiles_.push_back({entry.record, entry.parent, entry.taskId, entry.runtimeId, entry.presets, entry.deletion,
                           std::move(storage)});
    }
    policies_ = {kept.policies.begin(), kept.policies.end()};
    scheduler_->set_schedules(kept.schedules);
    next_task_id_ = kept.nextTaskId;
    // Updates are only cut back, never put back. With 2 updates in the snapshot and 5 now, the
    // last 3 go and their modifiers are released.
    for (size_t i = kept.updates.size(); i < updates_.size(); ++i)
      if (updates_[i].modifier != nullptr) dropped.push_back(updates_[i].modifier);
    if (updates_.size() > kept.updates.size()) updates_.resize(kept.updates.size());
  }
  // A modifier belongs to the module that made it: released outside the lock, as the
  // module may call back.
  for (qor::scheduler::IConfigurationModifier* modifier : dropped) modifier->Release();
}

// Profiles are matched by exact name. Removed profiles are listed after the rest, in name order. A
// schedule present only in `before` is not reported. Updates are compared in order, including
// their count, and any difference gives one line with both counts.
std::vector<std::string> TaskManager::differences(const Contents& before, const Contents& after) {
  std::vector<std::string> found;
  std::map<std::string, const Contents::Entry*> earlier;
  for (const Contents::Entry& entry : before.profiles) earlier.emplace(NameOf(entry), &entry);
  for (const Contents::Entry& entry : after.profiles) {
    const std::string name = NameOf(entry);
    const auto was = earlier.find(name);
    if (was == earlier.end()) {
      found.push_back("profile " + name + " added");
      continue;
    }
    const Contents::Entry& old = *was->second;
    earlier.erase(was);
    if (!SameRecord(old.record, entry.record)) found.push_back("profile " + name + " rewritten");
    if (old.parent != entry.parent) found.push_back("profile " + name + " moved");
    if (old.taskId != entry.taskId || old.runtimeId != entry.runtimeId)
      found.push_back("profile " + name + " has other task ids");
    if (old.storage != entry.storage) found.push_back("storage of " + name + " rewritten");
  }
  for (const auto& [name, entry] : earlier) found.push_back("profile " + name + " removed");
  for (const auto& [type, policy] : after.policies) {
    const auto was = before.policies.find(type);
    if (was == before.policies.end()) {
      found.push_back("policy " + type + " added");
    } else if (!SameRecord(was->second, policy)) {
      found.push_back("policy " + type + " rewritten");
    }
  }
  for (const auto& [type, policy] : before.policies)
    if (after.policies.count(type) == 0) found.push_back("policy " + type + " removed");
  for (const auto& [task, schedule] : after.schedules) {
    const auto was = before.schedules.find(task);
    if (was == before.schedules.end() || !SameSchedule(was->second, schedule))
      found.push_back("schedule of " + task + " rewritten");
  }
  const auto same_update = [](const Contents::Update& a, const Contents::Update& b) {
    return a.task == b.task && a.request == b.request && a.flags == b.flags;
  };
  if (!std::equal(before.updates.begin(), before.updates.end(), after.updates.begin(), after.updates.end(),
                  same_update))
    found.push_back("scheduler requests " + std::to_string(before.updates.size()) + " -> " +
                    std::to_string(after.updates.size()));
  return found;
}

}  // namespace tollenhost
