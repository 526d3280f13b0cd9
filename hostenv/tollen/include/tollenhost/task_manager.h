#pragma once

// The older framework's task manager: profiles in a tree, policies by profile type, level
// presets, one storage per profile, tasks by id and runtime id, task types and the framework
// scheduler's tasks. Tests fill it through ProfileBuilder, read its call log and make any
// operation fail with a chosen code. It lives within the lifetime of the root object, whose
// message receivers learn of every profile it writes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/scheduler/schedule.h"
#include "qor/tollen/task_manager.h"

namespace tollenhost {

class SchedulerAccess;

// The message the task manager sends after each profile write: the written profile's record
// (cTmProfileInfo) as parameters with the size tollen::size_of_structure, the task manager as
// receive point.
constexpr uint32_t profile_changed_class = 0xc5f5a72eu;
constexpr uint32_t profile_changed_id = 0x1004u;

// How DeleteProfile2 treats a profile.
enum class Deletion {
  // Removed; 0.
  allowed,
  // Removed while its task runs; 0x80000067.
  running,
  // Kept; 0x800000C0.
  refused,
};

// One profile as a test describes it: the record the task manager answers, and what the task
// manager keeps beside it.
class ProfileBuilder {
 public:
  ProfileBuilder(const char* name, const char* type);

  // Any further field of the record: flags, state, times, statistics, and the info mask,
  // whose bits a read answers together with those it asks for.
  cTmProfileInfo& record() { return *record_; }
  const cTmProfileInfo& record() const { return *record_; }

  // A child of the named profile, which must have been added before.
  ProfileBuilder& parent(std::string name);
  // A copy of the settings structure.
  ProfileBuilder& settings(const cSerStruct& object);
  ProfileBuilder& enabled(bool on);
  // A copy of the task's statistics object, answered to records that ask for statistics.
  ProfileBuilder& statistics(const cTaskStatistics& object);
  // Found by GetTaskInfo by either id; 0 is no id.
  ProfileBuilder& task(uint32_t taskId, uint32_t runtimeId);
  // The settings that GetSettingsByLevel answers for the product level.
  ProfileBuilder& preset(int32_t level, const cSerStruct& object);
  ProfileBuilder& deletion(Deletion rule);

 private:
  friend class TaskManager;

  std::shared_ptr<cTmProfileInfo> record_;
  std::string parent_;
  uint32_t task_id_ = 0;
  uint32_t runtime_id_ = 0;
  std::map<int32_t, std::shared_ptr<cTmProfileSettings>> presets_;
  Deletion deletion_ = Deletion::allowed;
};

class TaskManager final : public TollenTaskManager {
 public:
  // One call as the log keeps it: the record's masks (infoMask and settings requestMask of a
  // profile record, requestMask of a settings or policy record; 0 without record) and the
  // flags word of the operations that have one (EnableProfile: enabled; GetTaskInfo: the
  // id; GetSettingsByLevel: the level; SendMessage: the message id).
  struct Call {
    std::string operation;
    std::string name;
    uint32_t infoMask;
    uint32_t requestMask;
    uint32_t flags;
  };

  // A request of RequestConfigurationUpdate to a scheduler task; the modifier is null once
  // released.
  struct ConfigurationUpdate {
    std::string task;
    uint32_t request;
    uint32_t flags;
    qor::scheduler::IConfigurationModifier* modifier;
  };

  // What the task manager stores, kept by a test to put it back or to compare it with what a
  // later run leaves: the profiles (records with their settings, places in the tree, task
  // ids, storages), the policies, the scheduler's schedules, the update requests made of it
  // and the id the next created task gets. Stored records are never changed in place, so the
  // records are shared with the task manager, not copied.
  struct Contents {
    struct Entry {
      std::shared_ptr<const cTmProfileInfo> record;
      std::string parent;
      uint32_t taskId;
      uint32_t runtimeId;
      std::map<int32_t, std::shared_ptr<cTmProfileSettings>> presets;
      Deletion deletion;
      std::map<std::string, std::vector<uint8_t>> storage;
    };
    struct Update {
      std::string task;
      uint32_t request;
      uint32_t flags;
    };
    std::vector<Entry> profiles;
    std::map<std::string, std::shared_ptr<const cStruct160B00>> policies;
    std::map<std::string, qor::scheduler::Schedule> schedules;
    std::vector<Update> updates;
    uint32_t nextTaskId;
  };

  TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;
  // Releases the modifiers the scheduler still keeps.
  ~TaskManager();

  // Filling. A name that exists already, or a missing parent, throws std::invalid_argument.
  void add(const ProfileBuilder& profile);
  // The policy of a profile type: a copy of the record, its typeName set to the type.
  void add_policy(const char* type, const cStruct160B00& policy);
  // Gives a stored profile a preset of the level; std::invalid_argument for a missing profile.
  void add_preset(const char* name, int32_t level, const cSerStruct& object);
  void add_task_type(const char* type);
  // A task type whose new profiles start with a copy of the settings structure when the
  // created record holds none, as the product gives a new task its type's defaults.
  void add_task_type(const char* type, const cSerStruct& defaults);
  // A task of the framework scheduler, with a new schedule record.
  void add_scheduler_task(const char* name);
  // The scheduler task's schedule; std::out_of_range for a task it lacks.
  qor::scheduler::Schedule scheduler_schedule(const char* name) const;
  void set_scheduler_schedule(const char* name, const qor::scheduler::Schedule& schedule);
  // The result with which the scheduler ends every later update request whose modifier
  // succeeded (0 at first).
  void complete_scheduler_updates_with(qor::result_t result);
  // While on, the scheduler's GetTask answers success without a task for a task it has.
  void answer_scheduler_tasks_with_null(bool on);

  // Every later call of the operation (named as in the interface) answers `code`; 0 lets it
  // work again. The scheduler's steps answer it too: "GetTask", "GetConfiguration",
  // "RequestConfigurationUpdate", and "UpdateTaskConfiguration", which skips the modifier's
  // update and ends the request with the code.
  void fail(const std::string& operation, tollen::error_t code);

  std::vector<Call> calls() const;
  // A copy of the stored profile, or null.
  std::shared_ptr<cTmProfileInfo> profile(const char* name) const;
  std::shared_ptr<cStruct160B00> policy(const char* type) const;
  // The profile's storage, made on first use; null for a missing profile.
  tollen::Storage* storage(const char* name);
  std::vector<ConfigurationUpdate> configuration_updates() const;
  // Releases the modifiers the scheduler keeps.
  void release_modifiers();

  Contents contents() const;
  // Puts back what `kept` holds; update requests made since are dropped, their modifiers
  // released. The call log stays.
  void restore(const Contents& kept);
  // How `after` differs from `before`, one line each (records compared by their byte form;
  // a schedule's condition holders by their type only; the next task id, which a task created
  // and removed again leaves counted on, is not compared); empty when they are the same.
  static std::vector<std::string> differences(const Contents& before, const Contents& after);

  tollen::error_t GetProfileInfo(const char* name, cSerStruct* record) override;
  tollen::error_t SetProfileInfo(const char* name, const cSerStruct* record, uint32_t reserved,
                                 uint32_t flags) override;
  tollen::error_t EnableProfile(const char* name, bool enabled, uint32_t reserved, uint32_t flags) override;
  tollen::error_t CreateProfile(const char* name, const cSerStruct* record, uint32_t reserved,
                                uint32_t flags) override;
  tollen::error_t GetSettingsByLevel(const char* name, int32_t level, uint32_t reserved,
                                     cSerStruct* settings) override;
  tollen::error_t GetProfileStorage(const char* name, uint32_t reserved, tollen::Storage** storage,
                                    uint32_t flags) override;
  tollen::error_t GetTaskInfo(uint32_t taskId, cSerStruct* record) override;
  tollen::error_t CommitChanges() override;
  tollen::error_t DeleteProfile2(const char* name, uint32_t reserved) override;
  tollen::error_t DeleteProfile(const char* name, uint32_t reserved) override;
  tollen::error_t QueryTaskType(const char* typeName, tollen::TaskTypeInfo* info) override;
  tollen::error_t GetSchedulerAccess(qor::scheduler::ISchedulerAccess** access) override;
  tollen::error_t SendMessage(uint32_t msgClass, uint32_t msgId, void* context, void* data,
                              uint32_t dataSize) override;

 private:
  friend class SchedulerAccess;

  // A stored record is replaced by a write, never changed in place: what contents() shares
  // stays as it was.
  struct Profile {
    std::shared_ptr<const cTmProfileInfo> record;
    std::string parent;
    uint32_t taskId;
    uint32_t runtimeId;
    std::map<int32_t, std::shared_ptr<cTmProfileSettings>> presets;
    Deletion deletion;
    std::unique_ptr<tollen::Storage> storage;
  };

  // Logs the call and answers the failure chosen for the operation, if any.
  tollen::error_t enter(const char* operation, const char* name, const cSerStruct* record, uint32_t flags);
  Profile* find(const char* name);
  Profile* find_task(uint32_t id);
  std::string name_of(const Profile& profile) const;
  // Removes the profile and its descendants.
  void remove(const std::string& name);
  tollen::error_t fill(cSerStruct* record, const cTmProfileInfo& stored) const;
  // fill, and for a tree the profile's children.
  tollen::error_t fill_profile(cSerStruct* record, const Profile& profile) const;
  // The settings the policy of the profile's type imposes; 0x8000004C without one.
  tollen::error_t fill_from_policy(cTmProfileSettings& settings, const Profile& profile) const;
  tollen::error_t fill_tree(cTmProfileTree& node, const std::string& parent) const;
  // Sends the profile-changed message with a copy of the profile, outside the lock.
  tollen::error_t announce(std::shared_ptr<cTmProfileInfo> changed);
  // Makes `change` (a call that takes a record and answers an error code) on a copy of the
  // named profile's record, stores the copy and announces it once `guard`, held on the lock, is
  // released. A missing profile, or a copy or change that fails, stores nothing.
  template <typename Change>
  tollen::error_t update_profile(std::unique_lock<std::recursive_mutex> guard, const char* name, Change change);
  std::shared_ptr<cTmProfileInfo> copy_of(const Profile& profile) const;
  // A copy of a record, made before a write changes what is stored, so that a copy that runs
  // out of memory fails the write with nothing changed, as the product's task manager does.
  static tollen::error_t copy_record(const cTmProfileInfo& record, std::shared_ptr<cTmProfileInfo>& copy);
  void record_update(ConfigurationUpdate update);
  // Logs a scheduler step and answers the failure chosen for it, if any; out of memory when the
  // step cannot be logged.
  qor::result_t scheduler_failure(const char* operation, const char* name, uint32_t request);

  mutable std::recursive_mutex lock_;
  std::vector<Profile> profiles_;
  std::map<std::string, std::shared_ptr<const cStruct160B00>> policies_;
  std::vector<std::string> task_types_;
  std::map<std::string, std::shared_ptr<cTmProfileSettings>> task_defaults_;
  std::map<std::string, tollen::error_t> failures_;
  std::vector<Call> calls_;
  std::vector<ConfigurationUpdate> updates_;
  SchedulerAccess* scheduler_;
  uint32_t next_task_id_ = 1;
};

}  // namespace tollenhost
