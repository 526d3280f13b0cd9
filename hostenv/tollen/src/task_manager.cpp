/*
 * Keeps profiles, policies, task types with their default settings, and scheduler tasks, and
 * answers the older framework's task manager interface from them. Each profile holds a record
 * copy, a parent name, two task ids, presets by level, a deletion rule and a storage made on first
 * request. Setup methods throw on bad input or lack of memory, while interface methods return
 * codes, with `bad_alloc` turned into the out-of-memory code. Every interface call first goes
 * through `enter` under the lock, which logs it and returns any failure set by `fail` for that
 * operation. Changes are made on copies and announced to the current root object only after the
 * lock is released.
 */
#include "tollenhost/task_manager.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "errors.h"
#include "scheduler_access.h"
#include "tollenhost/root_object.h"
#include "tollenhost/storage.h"

namespace tollenhost {
namespace {

// Answer of `DeleteProfile2` for a profile whose rule is `Deletion::running`, given after that
// profile is already removed.
constexpr tollen::error_t profile_gone = static_cast<tollen::error_t>(0x80000067u);
// Answer of `DeleteProfile2` for a profile whose rule is `Deletion::refused`; in that case nothing
// is removed.
constexpr tollen::error_t may_not_delete = static_cast<tollen::error_t>(0x800000C0u);
// The answer for a missing profile, policy, task, preset or task type.
constexpr tollen::error_t missing = static_cast<tollen::error_t>(qor::results::not_found);

// The info mask bit that asks for a task's statistics.
constexpr uint32_t with_statistics = 0x100;
// The request mask bit of a child's check: the settings a policy imposes on the profile.
constexpr uint32_t policy_check = 0x40;

// Product text to `std::string` through the 8-bit qor string; every profile name, parent and
// policy key is compared in this form.
std::string Narrow(const cStringObj& text) {
  qor::string8_t narrow;
  tq_qor::ToQorString8(text, narrow);
  return std::string(narrow.data(), narrow.size());
}

// Compares byte by byte, ignoring case, through `tolower` on unsigned char. Lengths are checked
// first, so `std::equal` never reads past the end of `b`. For example "Scan" and "SCAN" match, but
// "Scan" and "Scanner" do not.
bool SameName(const std::string& a, const char* b) {
  const size_t length = std::char_traits<char>::length(b);
  return a.size() == length && std::equal(a.begin(), a.end(), b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Any failed assignment is thrown as `bad_alloc`, so setup code throws it and interface methods
// answer it as out of memory.
void SetText(cStringObj& target, const char* text) {
  if (qor::failed(tq_qor::AssignTollenString(qor::string8_t(text), target))) throw std::bad_alloc();
}

// Records held inside a plain holder: the product classes have class tables but no virtual
// destructor, so a record is destroyed as the holder's member, never through a pointer.
template <typename Record>
struct Held {
  // Forwards every argument to the record's constructor.
  template <typename... Arguments>
  explicit Held(Arguments&&... arguments) : record(std::forward<Arguments>(arguments)...) {}
  Record record;
};

// The returned pointer shares the holder's control block but points at its record. When the last
// copy goes, the whole holder is destroyed, so the record is never deleted through a `Record*`.
template <typename Record, typename... Arguments>
std::shared_ptr<Record> MakeRecord(Arguments&&... arguments) {
  auto held = std::make_shared<Held<Record>>(std::forward<Arguments>(arguments)...);
  return std::shared_ptr<Record>(held, &held->record);
}

// Throws `bad_alloc` for out of memory and `invalid_argument` for any other failed copy; used only
// where failures are exceptions.
void Check(qor::result_t copied) {
  if (copied == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(copied)) throw std::invalid_argument("the record does not copy");
}

// The older framework's callers take an answer, never an exception: memory running out in an
// interface method is its out-of-memory code.
template <typename Call>
tollen::error_t AnswerMemoryFailure(Call&& call) {
  // Only `bad_alloc` is turned into a code; any other exception still leaves the method.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

}  // namespace

// The record starts empty and gets its name and type at once; each text that cannot be set throws
// `bad_alloc`.
ProfileBuilder::ProfileBuilder(const char* name, const char* type) : record_(MakeRecord<cTmProfileInfo>(0u)) {
  SetText(record_->m_profileName, name);
  SetText(record_->m_typeName, type);
}

// The parent is kept as a name and is checked only when the builder is passed to
// `TaskManager::add`.
ProfileBuilder& ProfileBuilder::parent(std::string name) {
  parent_ = std::move(name);
  return *this;
}

// Copies `object` into the record's settings object.
ProfileBuilder& ProfileBuilder::settings(const cSerStruct& object) {
  Check(record_->m_settings.m_settingsObject.assign(&object));
  return *this;
}

ProfileBuilder& ProfileBuilder::statistics(const cTaskStatistics& object) {
  Check(record_->m_statistics.assign(&object));
  return *this;
}

ProfileBuilder& ProfileBuilder::enabled(bool on) {
  record_->m_settings.m_enabled = on ? 1 : 0;
  return *this;
}

// `find_task` matches a profile by either of these ids; an id of 0 never matches.
ProfileBuilder& ProfileBuilder::task(uint32_t taskId, uint32_t runtimeId) {
  task_id_ = taskId;
  runtime_id_ = runtimeId;
  return *this;
}

// One preset per level: a later call with the same level replaces the earlier one.
ProfileBuilder& ProfileBuilder::preset(int32_t level, const cSerStruct& object) {
  auto settings = MakeRecord<cTmProfileSettings>();
  Check(settings->m_settingsObject.assign(&object));
  settings->m_level = level;
  presets_[level] = std::move(settings);
  return *this;
}

ProfileBuilder& ProfileBuilder::deletion(Deletion rule) {
  deletion_ = rule;
  return *this;
}

// The scheduler access gets a reference back to this manager and is released in the destructor.
TaskManager::TaskManager() : scheduler_(new SchedulerAccess(*this)) {}

// Modifiers are released first, while the scheduler access still exists.
TaskManager::~TaskManager() {
  release_modifiers();
  scheduler_->Release();
}

// The name must be non-empty and unused, ignoring case. A parent must already be added, so parents
// are added before their children. The stored record is a fresh copy, so later builder changes do
// not reach it. The preset pointers are shared with the builder, and the storage starts empty.
void TaskManager::add(const ProfileBuilder& profile) {
  std::lock_guard guard(lock_);
  const std::string name = Narrow(profile.record_->m_profileName);
  if (name.empty() || find(name.c_str()) != nullptr) throw std::invalid_argument("profile name taken: " + name);
  if (!profile.parent_.empty() && find(profile.parent_.c_str()) == nullptr)
    throw std::invalid_argument("no parent profile " + profile.parent_);
  auto record = MakeRecord<cTmProfileInfo>(0u);
  Check(record->AssignChecked(profile.record_.get(), true, false));
  profiles_.push_back({std::move(record), profile.parent_, profile.task_id_, profile.runtime_id_, profile.presets_,
                       profile.deletion_, nullptr});
}

// The copy is made and renamed to `type` before locking, and it replaces any earlier policy for
// that type. The key is the exact text, so a lookup with another case misses.
void TaskManager::add_policy(const char* type, const cStruct160B00& policy) {
  auto stored = MakeRecord<cStruct160B00>();
  Check(stored->AssignChecked(&policy, true, false));
  SetText(stored->m_typeName, type);
  std::lock_guard guard(lock_);
  policies_[type] = std::move(stored);
}

// The settings are built before the lock is taken; if the profile is missing they are discarded
// and the call throws. A preset already at `level` is replaced.
void TaskManager::add_preset(const char* name, int32_t level, const cSerStruct& object) {
  auto settings = MakeRecord<cTmProfileSettings>();
  Check(settings->m_settingsObject.assign(&object));
  settings->m_level = level;
  std::lock_guard guard(lock_);
  Profile* profile = find(name);
  if (profile == nullptr) throw std::invalid_argument(std::string("no profile ") + name);
  profile->presets[level] = std::move(settings);
}

// Duplicates are kept. `QueryTaskType` matches these texts exactly, case included.
void TaskManager::add_task_type(const char* type) {
  std::lock_guard guard(lock_);
  task_types_.emplace_back(type);
}

// `CreateProfile` copies these defaults into a new profile of this type that comes without a
// settings object.
void TaskManager::add_task_type(const char* type, const cSerStruct& defaults) {
  auto settings = MakeRecord<cTmProfileSettings>();
  Check(settings->m_settingsObject.assign(&defaults));
  std::lock_guard guard(lock_);
  task_types_.emplace_back(type);
  task_defaults_[type] = std::move(settings);
}

void TaskManager::add_scheduler_task(const char* name) {
  std::lock_guard guard(lock_);
  scheduler_->add(name);
}

qor::scheduler::Schedule TaskManager::scheduler_schedule(const char* name) const { return scheduler_->schedule(name); }

void TaskManager::set_scheduler_schedule(const char* name, const qor::scheduler::Schedule& schedule) {
  scheduler_->set_schedule(name, schedule);
}

void TaskManager::complete_scheduler_updates_with(qor::result_t result) { scheduler_->complete_updates_with(result); }

void TaskManager::answer_scheduler_tasks_with_null(bool on) { scheduler_->answer_tasks_with_null(on); }

// Lets scheduler calls be logged and failed through the same `enter` as interface calls, with the
// answer given as a qor result.
qor::result_t TaskManager::scheduler_failure(const char* operation, const char* name, uint32_t request) {
  std::lock_guard guard(lock_);
  return static_cast<qor::result_t>(AnswerMemoryFailure([&] { return enter(operation, name, nullptr, request); }));
}

// `operation` is the text that `enter` receives, such as "GetProfileInfo". A code stays set, and
// every later call of that operation answers it until `errors::ok` clears it.
void TaskManager::fail(const std::string& operation, tollen::error_t code) {
  std::lock_guard guard(lock_);
  if (code == errors::ok) {
    failures_.erase(operation);
  } else {
    failures_[operation] = code;
  }
}

// A copy taken under the lock, so the log can keep growing while the caller reads it.
std::vector<TaskManager::Call> TaskManager::calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

// The code-returning form of a copy. On a negative result `copy` is reset, so callers see null.
// Allocation can still throw `bad_alloc`, which the interface methods catch.
tollen::error_t TaskManager::copy_record(const cTmProfileInfo& record, std::shared_ptr<cTmProfileInfo>& copy) {
  copy = MakeRecord<cTmProfileInfo>(0u);
  const tollen::error_t copied = copy->AssignChecked(&record, true, false);
  if (copied < 0) copy.reset();
  return copied;
}

// The throwing form of `copy_record`, used by the setup accessors.
std::shared_ptr<cTmProfileInfo> TaskManager::copy_of(const Profile& profile) const {
  auto copy = MakeRecord<cTmProfileInfo>(0u);
  Check(copy->AssignChecked(profile.record.get(), true, false));
  return copy;
}

// Callers get a copy, so what they change never reaches the stored record. The `const_cast` only
// lets the read reuse `find`.
std::shared_ptr<cTmProfileInfo> TaskManager::profile(const char* name) const {
  std::lock_guard guard(lock_);
  const Profile* found = const_cast<TaskManager*>(this)->find(name);
  return found != nullptr ? copy_of(*found) : nullptr;
}

// The answer is a copy of the stored policy; an unknown type gives null.
std::shared_ptr<cStruct160B00> TaskManager::policy(const char* type) const {
  std::lock_guard guard(lock_);
  const auto found = policies_.find(type);
  if (found == policies_.end()) return nullptr;
  auto copy = MakeRecord<cStruct160B00>();
  Check(copy->AssignChecked(found->second.get(), true, false));
  return copy;
}

// The storage is made on first request and owned by the profile. The pointer stays valid until
// that profile is removed or `restore` replaces the profiles.
tollen::Storage* TaskManager::storage(const char* name) {
  std::lock_guard guard(lock_);
  Profile* found = find(name);
  if (found == nullptr) return nullptr;
  if (found->storage == nullptr) found->storage = std::make_unique<tollen::Storage>();
  return found->storage.get();
}

std::vector<TaskManager::ConfigurationUpdate> TaskManager::configuration_updates() const {
  std::lock_guard guard(lock_);
  return updates_;
}

// Modifiers are taken out under the lock but released outside it. `exchange` nulls each entry, so
// no modifier is released twice, while the updates themselves stay in the list.
void TaskManager::release_modifiers() {
  std::vector<qor::scheduler::IConfigurationModifier*> kept;
  {
    std::lock_guard guard(lock_);
    for (ConfigurationUpdate& update : updates_)
      if (update.modifier != nullptr) kept.push_back(std::exchange(update.modifier, nullptr));
  }
  for (qor::scheduler::IConfigurationModifier* modifier : kept) modifier->Release();
}

void TaskManager::record_update(ConfigurationUpdate update) {
  std::lock_guard guard(lock_);
  updates_.push_back(std::move(update));
}

// The caller holds the lock. A profile info record gives both masks, a settings record only the
// request mask, and any other record or null gives zeros. The call is logged before the failure
// lookup, so calls that fail are logged as well. A null name is logged as empty text.
tollen::error_t TaskManager::enter(const char* operation, const char* name, const cSerStruct* record, uint32_t flags) {
  uint32_t infoMask = 0;
  uint32_t requestMask = 0;
  if (record != nullptr && record->IsBasedOn(cTmProfileInfo::ser_id)) {
    const auto* info = static_cast<const cTmProfileInfo*>(record);
    infoMask = info->m_infoMask;
    requestMask = info->m_settings.m_requestMask;
  } else if (record != nullptr && record->IsBasedOn(cTmProfileSettings::ser_id)) {
    requestMask = static_cast<const cTmProfileSettings*>(record)->m_requestMask;
  }
  calls_.push_back({operation, name != nullptr ? name : "", infoMask, requestMask, flags});
  const auto failure = failures_.find(operation);
  return failure != failures_.end() ? failure->second : errors::ok;
}

// A linear search that ignores case and returns the first match.
TaskManager::Profile* TaskManager::find(const char* name) {
  // An empty name matches nothing: no profile is nameless.
  if (name == nullptr || *name == '\0') return nullptr;
  for (Profile& profile : profiles_)
    if (SameName(name_of(profile), name)) return &profile;
  return nullptr;
}

// Returns the first profile in order whose task id or runtime id equals `id`. Profiles from
// `CreateProfile` have runtime id 0, which this guard keeps from matching.
TaskManager::Profile* TaskManager::find_task(uint32_t id) {
  if (id == 0) return nullptr;
  for (Profile& profile : profiles_)
    if (profile.taskId == id || profile.runtimeId == id) return &profile;
  return nullptr;
}

std::string TaskManager::name_of(const Profile& profile) const { return Narrow(profile.record->m_profileName); }

// The caller holds the lock.
void TaskManager::remove(const std::string& name) {
  // What goes is settled first, and the profiles that stay are moved over only once there is
  // room for them all: memory that runs out on the way leaves every profile where it was.
  std::vector<std::string> names;
  names.reserve(profiles_.size());
  for (const Profile& profile : profiles_) names.push_back(name_of(profile));
  std::vector<bool> removed(profiles_.size());
  // The named profile itself, matched ignoring case.
  for (size_t i = 0; i < profiles_.size(); ++i) removed[i] = SameName(names[i], name.c_str());
  // The descendants, a generation more on each pass.
  for (bool more = true; more;) {
    more = false;
    // Each pass marks the children of profiles already marked. With A, B under A and C under B,
    // one pass marks B and C when B comes first, and two passes when C comes first. The loop stops
    // after a pass that marks nothing.
    for (size_t i = 0; i < profiles_.size(); ++i) {
      if (removed[i]) continue;
      for (size_t parent = 0; parent < profiles_.size() && !removed[i]; ++parent)
        removed[i] = removed[parent] && SameName(names[parent], profiles_[i].parent.c_str());
      more = more || removed[i];
    }
  }
  // Moves cannot throw, so after `reserve` succeeds the copy loop cannot stop halfway.
  static_assert(std::is_nothrow_move_constructible_v<Profile>);
  std::vector<Profile> kept;
  kept.reserve(profiles_.size());
  for (size_t i = 0; i < profiles_.size(); ++i)
    if (!removed[i]) kept.push_back(std::move(profiles_[i]));
  // The removed profiles, with their storages, are destroyed when `kept` goes out of scope.
  profiles_.swap(kept);
}

// Fills the caller's record from `stored` and keeps what the caller asked for. The info mask
// becomes the caller's mask ORed with the stored one, and the request mask is put back after the
// copy overwrote it. Statistics are dropped unless the caller set `with_statistics`. For example,
// a caller mask of 0x100 and a stored mask of 0x2 give 0x102 with statistics kept.
tollen::error_t TaskManager::fill(cSerStruct* record, const cTmProfileInfo& stored) const {
  if (record->IsBasedOn(cTmProfileInfo::ser_id)) {
    auto* info = static_cast<cTmProfileInfo*>(record);
    const uint32_t infoMask = info->m_infoMask;
    const uint32_t requestMask = info->m_settings.m_requestMask;
    const tollen::error_t copied = info->AssignChecked(&stored, false, false);
    info->m_infoMask = infoMask | stored.m_infoMask;
    info->m_settings.m_requestMask = requestMask;
    if ((infoMask & with_statistics) == 0) info->m_statistics.reset();
    return copied;
  }
  // A settings record gets only the profile's settings, and its request mask is kept.
  if (record->IsBasedOn(cTmProfileSettings::ser_id)) {
    auto* settings = static_cast<cTmProfileSettings*>(record);
    const uint32_t requestMask = settings->m_requestMask;
    const tollen::error_t copied = settings->AssignChecked(&stored.m_settings, false, false);
    settings->m_requestMask = requestMask;
    return copied;
  }
  // The base record: the profile's name, type and flags, nothing of its settings or task.
  if (record->GetSerId() == cStruct160C00::ser_id) return record->AssignChecked(&stored, false, false);
  // Any other kind of record cannot be filled.
  return errors::invalid_argument;
}

// After the record is filled, a tree record also gets this profile's descendants as children.
tollen::error_t TaskManager::fill_profile(cSerStruct* record, const Profile& profile) const {
  const tollen::error_t copied = fill(record, *profile.record);
  if (copied < 0 || !record->IsBasedOn(cTmProfileTree::ser_id)) return copied;
  return fill_tree(*static_cast<cTmProfileTree*>(record), name_of(profile));
}

// The policy is looked up by the profile's type name. Only the caller's request mask survives the
// copy, and a type without a policy answers `missing`.
tollen::error_t TaskManager::fill_from_policy(cTmProfileSettings& settings, const Profile& profile) const {
  const auto policy = policies_.find(Narrow(profile.record->m_typeName));
  if (policy == policies_.end()) return missing;
  const uint32_t requestMask = settings.m_requestMask;
  const tollen::error_t copied = settings.AssignChecked(policy->second.get(), false, false);
  settings.m_requestMask = requestMask;
  return copied;
}

// The children are cleared, then one child is appended for each profile whose parent is `parent`,
// ignoring case. Called with "" at the root, this lists the top-level profiles. Each child takes
// this node's masks, so `fill` applies the same statistics rule at every depth. A failure returns
// with the children filled so far.
tollen::error_t TaskManager::fill_tree(cTmProfileTree& node, const std::string& parent) const {
  node.m_children.m_profiles.clear();
  for (const Profile& profile : profiles_) {
    if (!SameName(profile.parent, parent.c_str())) continue;
    cSerObjPtr<cTmProfileTree>* entry = node.m_children.m_profiles.append();
    if (entry == nullptr) return errors::out_of_memory;
    if (qor::failed(entry->create(cTmProfileTree::ser_id))) return errors::out_of_memory;
    cTmProfileTree& child = *entry->get();
    child.m_infoMask = node.m_infoMask;
    child.m_settings.m_requestMask = node.m_settings.m_requestMask;
    if (const tollen::error_t copied = fill(&child, *profile.record); copied < 0) return copied;
    if (const tollen::error_t filled = fill_tree(child, name_of(profile)); filled < 0) return filled;
  }
  return errors::ok;
}

// Without a root object the change goes unannounced and the answer is still ok. The result of
// `SendMessage` is not used.
tollen::error_t TaskManager::announce(std::shared_ptr<cTmProfileInfo> changed) {
  RootObject* root = RootObject::current();
  if (root == nullptr) return errors::ok;
  root->SendMessage(profile_changed_class, profile_changed_id, this, nullptr, this, changed.get(),
                    tollen::size_of_structure);
  return errors::ok;
}

// The lock is passed in by value so it can be released before `announce`; on an early return it is
// released as `guard` goes away.
template <typename Change>
tollen::error_t TaskManager::update_profile(std::unique_lock<std::recursive_mutex> guard, const char* name,
                                            Change change) {
  Profile* profile = find(name);
  if (profile == nullptr) return missing;
  // The change goes into a copy, which replaces the stored record only once the copy for the
  // notification is made too: a write that fails changes nothing.
  std::shared_ptr<cTmProfileInfo> updated;
  if (const tollen::error_t copied = copy_record(*profile->record, updated); copied < 0) return copied;
  // If the change fails, the copy is dropped and the stored record stays as it was.
  if (const tollen::error_t written = change(*updated); written < 0) return written;
  std::shared_ptr<cTmProfileInfo> changed;
  if (const tollen::error_t copied = copy_record(*updated, changed); copied < 0) return copied;
  // The old record is released here, while copies already given out, such as those in `contents`,
  // keep it alive.
  profile->record = std::move(updated);
  guard.unlock();
  return announce(std::move(changed));
}

// Checks run in this order: a failure set for the operation, a null record, then a null name with
// a tree (the whole tree) or with a policy (the policy named by the record's type name). After
// that comes a profile by name: a settings record with `policy_check` set is filled from the
// policy, and any other record from the profile. A null name with any other record answers
// `missing`, since `find` matches nothing.
tollen::error_t TaskManager::GetProfileInfo(const char* name, cSerStruct* record) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("GetProfileInfo", name, record, 0); failure != errors::ok)
      return failure;
    if (record == nullptr) return errors::invalid_argument;
    if (name == nullptr && record->IsBasedOn(cTmProfileTree::ser_id))
      return fill_tree(*static_cast<cTmProfileTree*>(record), "");
    if (name == nullptr && record->IsBasedOn(cStruct160B00::ser_id)) {
      auto* policy = static_cast<cStruct160B00*>(record);
      const auto found = policies_.find(Narrow(policy->m_typeName));
      if (found == policies_.end()) return missing;
      const uint32_t requestMask = policy->m_requestMask;
      const tollen::error_t copied = policy->AssignChecked(found->second.get(), true, false);
      policy->m_requestMask = requestMask;
      return copied;
    }
    const Profile* profile = find(name);
    if (profile == nullptr) return missing;
    if (record->IsBasedOn(cTmProfileSettings::ser_id) &&
        (static_cast<cTmProfileSettings*>(record)->m_requestMask & policy_check) != 0)
      return fill_from_policy(*static_cast<cTmProfileSettings*>(record), *profile);
    return fill_profile(record, *profile);
  });
}

// With a null name the record must be a policy. A policy without a settings object removes the
// stored one, and any other policy replaces it with a copy. With a name, a profile info record is
// copied over the whole stored record, and any other record only over its settings.
tollen::error_t TaskManager::SetProfileInfo(const char* name, const cSerStruct* record, uint32_t, uint32_t flags) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::unique_lock guard(lock_);
    if (const tollen::error_t failure = enter("SetProfileInfo", name, record, flags); failure != errors::ok)
      return failure;
    if (record == nullptr) return errors::invalid_argument;
    if (name == nullptr) {
      if (!record->IsBasedOn(cStruct160B00::ser_id)) return errors::invalid_argument;
      const auto* policy = static_cast<const cStruct160B00*>(record);
      const std::string type = Narrow(policy->m_typeName);
      // A policy without settings is no policy: writing one removes the type's policy.
      if (!policy->m_settingsObject) return policies_.erase(type) != 0 ? errors::ok : missing;
      auto stored = MakeRecord<cStruct160B00>();
      if (const tollen::error_t copied = stored->AssignChecked(policy, true, false); copied < 0) return copied;
      policies_[type] = std::move(stored);
      return errors::ok;
    }
    return update_profile(std::move(guard), name, [record](cTmProfileInfo& updated) {
      return record->IsBasedOn(cTmProfileInfo::ser_id) ? updated.AssignChecked(record, false, false)
                                                       : updated.m_settings.AssignChecked(record, false, false);
    });
  });
}

// The flag is logged as 1 or 0.
tollen::error_t TaskManager::EnableProfile(const char* name, bool enabled, uint32_t, uint32_t) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::unique_lock guard(lock_);
    if (const tollen::error_t failure = enter("EnableProfile", name, nullptr, enabled ? 1 : 0); failure != errors::ok)
      return failure;
    return update_profile(std::move(guard), name, [enabled](cTmProfileInfo& updated) {
      updated.m_settings.m_enabled = enabled ? 1 : 0;
      return errors::ok;
    });
  });
}

// The record must be a profile info record whose name is non-empty and unused; the `name` argument
// is only logged. If the record has no settings object, it gets its task type's defaults. The new
// profile is top-level, has `next_task_id_` as task id, runtime id 0, no presets and deletion
// allowed. It is announced outside the lock.
tollen::error_t TaskManager::CreateProfile(const char* name, const cSerStruct* record, uint32_t, uint32_t flags) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::shared_ptr<cTmProfileInfo> changed;
    {
      std::lock_guard guard(lock_);
      if (const tollen::error_t failure = enter("CreateProfile", name, record, flags); failure != errors::ok)
        return failure;
      if (record == nullptr || !record->IsBasedOn(cTmProfileInfo::ser_id)) return errors::invalid_argument;
      const std::string created = Narrow(static_cast<const cTmProfileInfo*>(record)->m_profileName);
      if (created.empty() || find(created.c_str()) != nullptr) return errors::invalid_argument;
      auto stored = MakeRecord<cTmProfileInfo>(0u);
      if (const tollen::error_t copied = stored->AssignChecked(record, false, false); copied < 0) return copied;
      const auto defaults = task_defaults_.find(Narrow(stored->m_typeName));
      if (!stored->m_settings.m_settingsObject && defaults != task_defaults_.end())
        if (const tollen::error_t copied =
                stored->m_settings.m_settingsObject.copy_from(defaults->second->m_settingsObject);
            copied < 0)
          return copied;
      if (const tollen::error_t copied = copy_record(*stored, changed); copied < 0) return copied;
      // The id is taken only once the profile is kept.
      profiles_.push_back({std::move(stored), "", next_task_id_, 0, {}, Deletion::allowed, nullptr});
      ++next_task_id_;
    }
    return announce(std::move(changed));
  });
}

// The level is logged as the flags. The answer is the profile's current settings, whose settings
// object is then replaced by the preset's. The caller's request mask is put back and the level is
// set even when a copy failed.
tollen::error_t TaskManager::GetSettingsByLevel(const char* name, int32_t level, uint32_t, cSerStruct* settings) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("GetSettingsByLevel", name, settings, static_cast<uint32_t>(level));
        failure != errors::ok)
      return failure;
    if (settings == nullptr || !settings->IsBasedOn(cTmProfileSettings::ser_id)) return errors::invalid_argument;
    const Profile* profile = find(name);
    if (profile == nullptr) return missing;
    const auto preset = profile->presets.find(level);
    if (preset == profile->presets.end()) return missing;
    auto* target = static_cast<cTmProfileSettings*>(settings);
    const uint32_t requestMask = target->m_requestMask;
    tollen::error_t copied = target->AssignChecked(&profile->record->m_settings, false, false);
    if (copied >= 0) copied = target->m_settingsObject.copy_from(preset->second->m_settingsObject);
    target->m_requestMask = requestMask;
    target->m_level = level;
    return copied;
  });
}

// The storage is made on first request; the pointer is not counted and stays owned by the profile.
tollen::error_t TaskManager::GetProfileStorage(const char* name, uint32_t, tollen::Storage** storage, uint32_t flags) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("GetProfileStorage", name, nullptr, flags); failure != errors::ok)
      return failure;
    if (storage == nullptr) return errors::invalid_argument;
    tollen::Storage* found = this->storage(name);
    if (found == nullptr) return missing;
    *storage = found;
    return errors::ok;
  });
}

// Logged with a null name and the task id as the flags. The profile can be found by either of its
// ids.
tollen::error_t TaskManager::GetTaskInfo(uint32_t taskId, cSerStruct* record) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("GetTaskInfo", nullptr, record, taskId); failure != errors::ok)
      return failure;
    if (record == nullptr) return errors::invalid_argument;
    const Profile* profile = find_task(taskId);
    return profile != nullptr ? fill_profile(record, *profile) : missing;
  });
}

// Only logs the call and returns any failure set for it.
tollen::error_t TaskManager::CommitChanges() {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    return enter("CommitChanges", nullptr, nullptr, 0);
  });
}

// Descendants go too.
tollen::error_t TaskManager::DeleteProfile2(const char* name, uint32_t) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("DeleteProfile2", name, nullptr, 0); failure != errors::ok)
      return failure;
    const Profile* profile = find(name);
    if (profile == nullptr) return missing;
    // The rule is copied before `remove`, which destroys the profile `profile` points to.
    const Deletion rule = profile->deletion;
    if (rule == Deletion::refused) return may_not_delete;
    remove(name_of(*profile));
    return rule == Deletion::running ? profile_gone : errors::ok;
  });
}

// The deletion rule is not consulted here; the profile and its descendants are always removed.
tollen::error_t TaskManager::DeleteProfile(const char* name, uint32_t) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("DeleteProfile", name, nullptr, 0); failure != errors::ok)
      return failure;
    const Profile* profile = find(name);
    if (profile == nullptr) return missing;
    remove(name_of(*profile));
    return errors::ok;
  });
}

// Task types match exactly, case included, unlike profile names, and `info` is never filled.
tollen::error_t TaskManager::QueryTaskType(const char* typeName, tollen::TaskTypeInfo* info) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("QueryTaskType", typeName, nullptr, 0); failure != errors::ok)
      return failure;
    if (typeName == nullptr || info == nullptr) return errors::invalid_argument;
    const bool known = std::any_of(task_types_.begin(), task_types_.end(),
                                   [typeName](const std::string& type) { return type == typeName; });
    return known ? errors::ok : missing;
  });
}

// The reference is added before the pointer is handed out, so the caller releases it.
tollen::error_t TaskManager::GetSchedulerAccess(qor::scheduler::ISchedulerAccess** access) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    if (const tollen::error_t failure = enter("GetSchedulerAccess", nullptr, nullptr, 0); failure != errors::ok)
      return failure;
    if (access == nullptr) return errors::invalid_argument;
    scheduler_->AddRef();
    *access = scheduler_;
    return errors::ok;
  });
}

// Only the message id is kept, logged as the flags.
tollen::error_t TaskManager::SendMessage(uint32_t, uint32_t msgId, void*, void*, uint32_t) {
  return AnswerMemoryFailure([&]() -> tollen::error_t {
    std::lock_guard guard(lock_);
    return enter("SendMessage", nullptr, nullptr, msgId);
  });
}

}  // namespace tollenhost
