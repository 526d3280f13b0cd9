/*
 * Exercises LegacySettingsFacade, which reads profile records from the task manager by name, keeps
 * one record per name, and writes back the ones fetched for writing when SaveChanges runs. The
 * fixture registers a tracer, crypto, data-protection and aggregated-store doubles in the locator
 * and fills a task-manager double with a disabled container, its children and two scan profiles.
 * Make builds a facade for one settings type over the dependent list. Tests then inspect the
 * recorded task-manager calls, the stored contents or the exception's line and result. Subclasses
 * add a product profile with protected texts, a services-agreement provider and encrypted
 * policies. Several tests fail each allocation in turn and require out of memory or success with
 * stored data intact.
 */
#include "legacy_settings_facade.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "allocation_sweep.h"
#include "components/compatibility_layer/base64_conversion.h"
#include "components/compatibility_layer/plain_text_conversion.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "hostenv/win32_token_controls.h"
#include "policy_secrets.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qor/module_objects.h"
#include "qorhost/confirmation_doubles.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/settings_store_doubles.h"
#include "qorhost/tracer.h"
#include "tollenhost/task_manager.h"
#include "win32/security_token.h"

namespace {

using namespace dremo_settings_compatibility;
using tollenhost::ProfileBuilder;

// Lets case tables list plain numbers for the settings type.
constexpr SettingsType type(uint32_t value) { return SettingsType{value}; }

// Only the name and type are set; ProfileInfo's other fields keep their defaults.
ProfileInfo Profile(const char* name, const char* profileType) {
  ProfileInfo profile;
  profile.name = name;
  profile.type = profileType;
  return profile;
}

// The line and code of the framework exception that the action throws.
struct Failure {
  // Both fields stay at their defaults when nothing is thrown, so a comparison of the line fails
  // alongside the added failure.
  int32_t line = 0;
  qor::result_t result = qor::results::ok;
};

// Catches only qor::exception; std::bad_alloc or any other exception leaves the test unhandled.
Failure FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const qor::exception& e) {
    return {e.line(), e.result()};
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

// A configuration modifier whose two methods both succeed, handed to StoreObject as the object for
// a scheduler task. The private destructor with the friend base means only the reference count
// deletes it.
class ConfigurationModifier final
    : public qorhost::RefCounted<ConfigurationModifier, qor::scheduler::IConfigurationModifier> {
 public:
  qor::result_t QOR_CALL UpdateTaskConfiguration(qor::scheduler::ITask*, qor::scheduler::TaskConfiguration*) override {
    return qor::results::ok;
  }
  qor::result_t QOR_CALL ConfigurationUpdateRequestCompleted(qor::scheduler::ITask*, uint32_t, qor::result_t) override {
    return qor::results::ok;
  }

 private:
  ~ConfigurationModifier() override = default;
  friend class qorhost::RefCounted<ConfigurationModifier, qor::scheduler::IConfigurationModifier>;
};

// Forwards to the task manager double and notes which identity the thread impersonated when
// the facade committed and when it opened a profile's storage.
class ImpersonationProbe final : public TollenTaskManager {
 public:
  explicit ImpersonationProbe(tollenhost::TaskManager& tm) : tm_(tm) {}

  // Plain forwards to the task-manager double; only storage opening and commit record an identity.
  tollen::error_t GetProfileInfo(const char* name, cSerStruct* record) override {
    return tm_.GetProfileInfo(name, record);
  }
  tollen::error_t SetProfileInfo(const char* name, const cSerStruct* record, uint32_t reserved,
                                 uint32_t flags) override {
    return tm_.SetProfileInfo(name, record, reserved, flags);
  }
  tollen::error_t EnableProfile(const char* name, bool enabled, uint32_t reserved, uint32_t flags) override {
    return tm_.EnableProfile(name, enabled, reserved, flags);
  }
  tollen::error_t CreateProfile(const char* name, const cSerStruct* record, uint32_t reserved,
                                uint32_t flags) override {
    return tm_.CreateProfile(name, record, reserved, flags);
  }
  tollen::error_t GetSettingsByLevel(const char* name, int32_t level, uint32_t reserved,
                                     cSerStruct* settings) override {
    return tm_.GetSettingsByLevel(name, level, reserved, settings);
  }
  tollen::error_t GetProfileStorage(const char* name, uint32_t reserved, tollen::Storage** storage,
                                    uint32_t flags) override {
    // The identity is noted before forwarding, so the entry shows whom the thread impersonated
    // when the facade asked for the storage.
    identities.push_back("storage:" + std::to_string(hostenv::win32::thread_token_identity()));
    return tm_.GetProfileStorage(name, reserved, storage, flags);
  }
  tollen::error_t GetTaskInfo(uint32_t taskId, cSerStruct* record) override { return tm_.GetTaskInfo(taskId, record); }
  tollen::error_t CommitChanges() override {
    // Same as for storage: noted before the commit is forwarded.
    identities.push_back("commit:" + std::to_string(hostenv::win32::thread_token_identity()));
    return tm_.CommitChanges();
  }
  tollen::error_t DeleteProfile2(const char* name, uint32_t reserved) override {
    return tm_.DeleteProfile2(name, reserved);
  }
  tollen::error_t DeleteProfile(const char* name, uint32_t reserved) override {
    return tm_.DeleteProfile(name, reserved);
  }
  tollen::error_t QueryTaskType(const char* typeName, tollen::TaskTypeInfo* info) override {
    return tm_.QueryTaskType(typeName, info);
  }
  tollen::error_t GetSchedulerAccess(qor::scheduler::ISchedulerAccess** access) override {
    return tm_.GetSchedulerAccess(access);
  }
  tollen::error_t SendMessage(uint32_t msgClass, uint32_t msgId, void* context, void* data,
                              uint32_t dataSize) override {
    return tm_.SendMessage(msgClass, msgId, context, data, dataSize);
  }

  // In call order, each entry is "storage:" or "commit:" followed by the thread's token identity
  // at that moment.
  std::vector<std::string> identities;

 private:
  tollenhost::TaskManager& tm_;
};

class LegacySettingsFacadeTest : public ProductStructuresTest {
 protected:
  // The container and its children start disabled, so a save that enables a child can be seen
  // switching the container on. Web_Monitoring carries updater settings so its record has a
  // settings object. Scan$zm_3 is a second profile of the ods type for the running-task tests.
  LegacySettingsFacadeTest() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(ISensitiveDataCrypto::iid, crypto_.get());
    locator_->provide(IDataProtection::iid, protection_.get());
    locator_->provide(IAggregatedSettingsStore::iid, store_.get());
    tm_.add(ProfileBuilder("Protection", "protection").enabled(false));
    tm_.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(false));
    tm_.add(ProfileBuilder("Web_Monitoring", "wm").parent("Protection").enabled(false).settings(cUpdaterTaskSettings()));
    tm_.add(ProfileBuilder("Scan", "ods"));
    tm_.add(ProfileBuilder("Scan$zm_3", "ods"));
  }

  // Builds over dependents_ and tm_ with no second optional argument; by default there is no
  // level, no new policy, and no running task.
  LegacySettingsFacade Make(uint32_t settingsType, int32_t level = LegacySettingsFacade::no_level,
                            bool allowNewPolicy = false, std::optional<ProfileInfo> task = std::nullopt) {
    return LegacySettingsFacade(locator_.get(), type(settingsType), dependents_, &tm_, task, std::nullopt,
                                allowNewPolicy, level);
  }

  // Covers every call made to tm_ since the fixture was built, so tests that loop compare against
  // a count taken before.
  std::vector<std::string> Calls(const std::string& operation) const {
    std::vector<std::string> names;
    for (const auto& call : tm_.calls())
      if (call.operation == operation) names.push_back(call.name);
    return names;
  }

  // Copies the calls into calls_ so that the returned pointer outlives this function. The next
  // LastCall replaces the copy and invalidates the pointer.
  const tollenhost::TaskManager::Call* LastCall(const std::string& operation) const {
    calls_ = tm_.calls();
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
      if (it->operation == operation) return &*it;
    return nullptr;
  }

  // The only names a facade accepts. Protection is in the task manager but not here, and tests
  // insert more names before calling Make.
  DependentProfiles dependents_ = {Profile("File_Monitoring", "fm"), Profile("Web_Monitoring", "wm"),
                                   Profile("Scan", "ods")};
  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::SensitiveDataCrypto> crypto_ = qorhost::Ref<qorhost::SensitiveDataCrypto>::make();
  qorhost::Ref<qorhost::DataProtection> protection_ = qorhost::Ref<qorhost::DataProtection>::make();
  qorhost::Ref<qorhost::AggregatedSettingsStore> store_ = qorhost::Ref<qorhost::AggregatedSettingsStore>::make();
  tollenhost::TaskManager tm_;
  mutable std::vector<tollenhost::TaskManager::Call> calls_;
};

// The two masks of one recorded read, taken together from the last GetProfileInfo call.
struct LastRead {
  uint32_t infoMask;
  uint32_t requestMask;
};

// Types 2 and 3 fail at construction when no task profile is given. Types 5 and 6 fail when the
// data-protection lookup fails, with a failing result. Type 0 needs neither.
TEST_F(LegacySettingsFacadeTest, ConstructionChecksWhatTheTypeNeeds) {
  EXPECT_EQ(FailureOf([&] { Make(2); }).line, 192);
  EXPECT_EQ(FailureOf([&] { Make(3); }).line, 192);
  locator_->fail(IDataProtection::iid, qor::results::no_interface);
  for (const uint32_t settingsType : {5u, 6u}) {
    const Failure failure = FailureOf([&] { Make(settingsType); });
    EXPECT_EQ(failure.line, 195) << settingsType;
    EXPECT_TRUE(qor::failed(failure.result)) << settingsType;
  }
  EXPECT_NO_THROW(Make(0));
}

TEST_F(LegacySettingsFacadeTest, NamesOutsideTheDependentListAreRefused) {
  for (const uint32_t settingsType : {0u, 1u, 4u, 5u}) {
    LegacySettingsFacade facade = Make(settingsType);
    // Only the name is looked up; the refusal comes from the same place for every type tried.
    EXPECT_EQ(FailureOf([&] { facade["Protection"]; }).line, 403) << settingsType;
  }
  // A facade for a running task refuses names outside the list in the same way.
  LegacySettingsFacade task = Make(2, LegacySettingsFacade::no_level, false, Profile("Scan$zm_3", "ods"));
  EXPECT_EQ(FailureOf([&] { task["Protection"]; }).line, 403);
}

// With a running task Scan$zm_3, the usual name "Scan" and the instance name give the same record.
// The record is read once, under the instance name.
TEST_F(LegacySettingsFacadeTest, TaskTypesReachTheRunningTaskByItsUsualAndItsBaseName) {
  for (const uint32_t settingsType : {2u, 3u}) {
    // Calls counts over the whole fixture, and this loop runs twice, so the reads of earlier
    // iterations are subtracted.
    const size_t readsBefore = Calls("GetProfileInfo").size();
    LegacySettingsFacade facade = Make(settingsType, LegacySettingsFacade::no_level, false, Profile("Scan$zm_3", "ods"));
    cTmProfileInfo& usual = facade["Scan"];
    cTmProfileInfo& byInstance = facade["Scan$zm_3"];
    EXPECT_EQ(&usual, &byInstance) << settingsType;
    const std::vector<std::string> reads = Calls("GetProfileInfo");
    ASSERT_EQ(reads.size(), readsBefore + 1) << settingsType;
    EXPECT_EQ(reads.back(), "Scan$zm_3") << settingsType;
    EXPECT_EQ(facade.GetTaskProfileBaseName(), "Scan") << settingsType;
    // Entries of another type keep their names.
    qor::string8_t name;
    tq_qor::ToQorString8(facade["File_Monitoring"].m_profileName, name);
    EXPECT_EQ(name, "File_Monitoring") << settingsType;
  }
  // Without a task, asking for the base name throws, the header is null, and the facade serves as
  // its own task context.
  LegacySettingsFacade withoutTask = Make(0);
  EXPECT_EQ(FailureOf([&] { withoutTask.GetTaskProfileBaseName(); }).line, 422);
  EXPECT_EQ(withoutTask.GetTaskHeader(), nullptr);
  EXPECT_EQ(withoutTask.GetTaskContext(), static_cast<ITaskProfileContext*>(&withoutTask));
}

// operator[] caches per name: the second lookup returns the same record without a second read.
// Each profile fetched for writing is saved once. The order of saves follows the last fetch, so
// fetching File_Monitoring, Web_Monitoring and then File_Monitoring again writes Web_Monitoring
// first, then File_Monitoring, with a single commit.
TEST_F(LegacySettingsFacadeTest, ReadsEachNameOnceAndSavesEachWrittenProfileOnceLastFetchedFirst) {
  LegacySettingsFacade facade = Make(0);
  cTmProfileInfo& first = facade["File_Monitoring"];
  EXPECT_EQ(&facade["File_Monitoring"], &first);
  EXPECT_EQ(Calls("GetProfileInfo"), std::vector<std::string>{"File_Monitoring"});
  // Each LastCall recopies the calls, so both pointers refer to the same recorded read.
  const LastRead read = {LastCall("GetProfileInfo")->infoMask, LastCall("GetProfileInfo")->requestMask};
  EXPECT_EQ(read.infoMask, 0u);
  EXPECT_EQ(read.requestMask, 151u);
  facade.GetProfileForWrite("File_Monitoring").m_settings.m_enabled = 1;
  facade.GetProfileForWrite("Web_Monitoring");
  facade.GetProfileForWrite("File_Monitoring");
  facade.SaveChanges();
  EXPECT_EQ(Calls("SetProfileInfo"), (std::vector<std::string>{"Web_Monitoring", "File_Monitoring"}));
  EXPECT_EQ(Calls("CommitChanges").size(), 1u);
  // The enabled child switched its container on before it was written.
  EXPECT_EQ(Calls("EnableProfile"), std::vector<std::string>{"Protection"});
  EXPECT_EQ(tm_.profile("File_Monitoring")->m_settings.m_enabled, 1u);
}

// Each case gets its own task manager, so stored masks and recorded calls do not carry over. Types
// 0 and 5 add 0x20 to the write's request mask, and types 3 and 4 keep it as read. Type 6 writes
// nothing to the task manager. A stored info mask of 0x300 reaches both masks of the write under
// types 0, 2 and 5.
TEST_F(LegacySettingsFacadeTest, SavesEveryTypeItsOwnWay) {
  // The info mask a stored profile answers goes into the request of the write and stays.
  const struct {
    uint32_t settingsType;
    uint32_t storedInfoMask;
    std::vector<std::string> writes;
    uint32_t requestMask;
    uint32_t infoMask;
  } cases[] = {
      {0, 0, {"Web_Monitoring"}, 151 | 0x20, 0},
      {3, 0, {"Web_Monitoring"}, 151, 0},
      {4, 0, {"Web_Monitoring"}, 151, 0},
      {5, 0, {"Web_Monitoring"}, 151 | 0x20, 0},
      {6, 0, {}, 0, 0},
      {0, 0x300, {"Web_Monitoring"}, 151 | 0x20 | 0x300, 0x300},
      {2, 0x300, {"Web_Monitoring"}, 151 | 0x20 | 0x300, 0x300},
      {5, 0x300, {"Web_Monitoring"}, 151 | 0x20 | 0x300, 0x300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.settingsType << " stored info mask " << std::hex << c.storedInfoMask);
    tollenhost::TaskManager tm;
    ProfileBuilder written("Web_Monitoring", "wm");
    written.record().m_infoMask = c.storedInfoMask;
    tm.add(written);
    tm.add(ProfileBuilder("Scan", "ods"));
    // Types 2 and 3 need a running task to be built at all, so they get Scan.
    const std::optional<ProfileInfo> task = c.settingsType == 2 || c.settingsType == 3
                                                ? std::optional<ProfileInfo>(Profile("Scan", "ods"))
                                                : std::nullopt;
    LegacySettingsFacade facade(locator_.get(), type(c.settingsType), dependents_, &tm, task, std::nullopt, false,
                                LegacySettingsFacade::no_level);
    facade.GetProfileForWrite("Web_Monitoring");
    facade.SaveChanges();
    std::vector<std::string> writes;
    uint32_t requestMask = 0;
    uint32_t infoMask = 0;
    for (const auto& call : tm.calls()) {
      if (call.operation != "SetProfileInfo") continue;
      writes.push_back(call.name);
      requestMask = call.requestMask;
      infoMask = call.infoMask;
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(requestMask, c.requestMask);
    EXPECT_EQ(infoMask, c.infoMask);
  }
  // The aggregated type hands its profiles to the host's store instead, in its byte form.
  ASSERT_EQ(store_->saves().size(), 1u);
  ASSERT_EQ(store_->saves()[0].size(), 1u);
  EXPECT_EQ(store_->saves()[0][0].profileName, "Web_Monitoring");
  EXPECT_FALSE(store_->saves()[0][0].data.empty());
  EXPECT_EQ(store_->starts(), 1u);
}

TEST_F(LegacySettingsFacadeTest, AggregatedSaveCallsTheStoreAlsoWithNothingModified) {
  // Type 6 calls the store even with no profile fetched for writing: one empty save and one start.
  // No module objects are left behind.
  LegacySettingsFacade facade = Make(6);
  facade.SaveChanges();
  ASSERT_EQ(store_->saves().size(), 1u);
  EXPECT_TRUE(store_->saves()[0].empty());
  EXPECT_EQ(store_->starts(), 1u);
  EXPECT_EQ(qor::module_object_count(), 0);
}

// Type 1 reads policies. Without a stored policy for the type, the read fails with a specific
// result, while allowNewPolicy lets a write start from a fresh record whose request mask is 9. The
// save stores a policy keyed by the profile's type, carrying the name and the enabled flag. A
// later reader of type 1 sees that value.
TEST_F(LegacySettingsFacadeTest, PoliciesAreReadAndWrittenByProfileType) {
  LegacySettingsFacade strict = Make(1);
  const Failure missing = FailureOf([&] { strict["Web_Monitoring"]; });
  EXPECT_EQ(missing.line, 246);
  EXPECT_EQ(missing.result, qor::make_result(0xA07F0003));

  {
    // The block ends the facade's life before the stored policy is inspected.
    LegacySettingsFacade facade = Make(1, LegacySettingsFacade::no_level, true);
    cTmProfileInfo& fresh = facade.GetProfileForWrite("Web_Monitoring");
    EXPECT_EQ(fresh.m_settings.m_requestMask, 9u);
    fresh.m_settings.m_enabled = 1;
    facade.SaveChanges();
    // The policy record is made with the request and info masks, then its settings part,
    // request mask included, is assigned from the profile's.
    EXPECT_EQ(LastCall("SetProfileInfo")->requestMask, 9u);
  }
  const auto policy = tm_.policy("wm");
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(policy->m_enabled, 1u);
  qor::string8_t name;
  tq_qor::ToQorString8(policy->m_profileName, name);
  EXPECT_EQ(name, "Web_Monitoring");
  // Policies make the containers follow their children.
  EXPECT_EQ(Calls("EnableProfile"), std::vector<std::string>{"Protection"});

  LegacySettingsFacade reader = Make(1);
  EXPECT_EQ(reader["Web_Monitoring"].m_settings.m_enabled, 1u);
}

// Type 5 maps the facade's level to a task-manager level. Worked from the table: 0 asks for 0, 1
// for 2, 2 for 3, 4 for -2 and 7 for 1. Level 3 asks nothing, and then the record has no settings
// object.
TEST_F(LegacySettingsFacadeTest, LevelSettingsAskTheTaskManagerForTheMappedLevel) {
  const struct {
    int32_t level;
    bool asked;
    int32_t tollenLevel;
  } cases[] = {{3, false, 0}, {4, true, -2}, {0, true, 0}, {1, true, 2}, {2, true, 3}, {7, true, 1}};
  for (const auto& c : cases) {
    tollenhost::TaskManager tm;
    tm.add(ProfileBuilder("Web_Monitoring", "wm").preset(c.tollenLevel, cUpdaterTaskSettings()));
    LegacySettingsFacade facade(locator_.get(), type(5), dependents_, &tm, std::nullopt, std::nullopt, false, c.level);
    const cTmProfileInfo& record = facade["Web_Monitoring"];
    std::vector<int32_t> levels;
    for (const auto& call : tm.calls())
      if (call.operation == "GetSettingsByLevel") levels.push_back(static_cast<int32_t>(call.flags));
    EXPECT_EQ(levels, c.asked ? std::vector<int32_t>{c.tollenLevel} : std::vector<int32_t>{}) << c.level;
    EXPECT_EQ(static_cast<bool>(record.m_settings.m_settingsObject), c.asked) << c.level;
  }
  // Level 4 needs a preset; without one the read fails.
  tollenhost::TaskManager tm;
  tm.add(ProfileBuilder("Web_Monitoring", "wm"));
  LegacySettingsFacade facade(locator_.get(), type(5), dependents_, &tm, std::nullopt, std::nullopt, false, 4);
  EXPECT_EQ(FailureOf([&] { facade["Web_Monitoring"]; }).line, 273);
}

// A stored object reaches its scheduler task at save time as one configuration update with request
// 8 and the modifier. release_modifiers drops the references the double kept.
TEST_F(LegacySettingsFacadeTest, StoredObjectsReachTheirSchedulerTasks) {
  tm_.add_scheduler_task("iocscan");
  {
    LegacySettingsFacade facade = Make(0);
    // attach takes over the new object's first reference without adding one.
    facade.StoreObject("iocscan", qor::objptr_t<qor::IObject>::attach(new ConfigurationModifier()));
    facade.SaveChanges();
  }
  const auto updates = tm_.configuration_updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].task, "iocscan");
  EXPECT_EQ(updates[0].request, 8u);
  EXPECT_NE(updates[0].modifier, nullptr);
  tm_.release_modifiers();

  LegacySettingsFacade unknown = Make(0);
  // StoreObject accepts an unknown task name; the failure comes only when SaveChanges tries to
  // deliver it.
  unknown.StoreObject("missing", qor::objptr_t<qor::IObject>::attach(new ConfigurationModifier()));
  EXPECT_EQ(FailureOf([&] { unknown.SaveChanges(); }).line, 393);
}

// The commit fails after the write. The save throws with a failing result, and the thread
// impersonates token 42 again afterwards, even though the save ended in an exception.
TEST_F(LegacySettingsFacadeTest, AFailedCommitFailsTheSaveAndImpersonationComesBack) {
  hostenv::win32::impersonate_test_token(42);
  tm_.fail("CommitChanges", static_cast<tollen::error_t>(0x80000046));
  LegacySettingsFacade facade = Make(0);
  facade.GetProfileForWrite("Web_Monitoring");
  const Failure failure = FailureOf([&] { facade.SaveChanges(); });
  EXPECT_EQ(failure.line, 383);
  EXPECT_TRUE(qor::failed(failure.result));
  EXPECT_EQ(hostenv::win32::thread_token_identity(), 42u);
  // Ends the test's impersonation so later tests run under the process identity.
  RevertToSelf();
}

// An existing task gives true. A missing one is created enabled and gives false.
TEST_F(LegacySettingsFacadeTest, EnsureTaskExistsCreatesAMissingTask) {
  LegacySettingsFacade facade = Make(0);
  Task::Header header;
  header.name = "Scan";
  header.type = "ods";
  EXPECT_TRUE(facade.EnsureTaskExists(header));
  header.name = "Scan_New";
  EXPECT_FALSE(facade.EnsureTaskExists(header));
  const auto created = tm_.profile("Scan_New");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->m_settings.m_enabled, 1u);
  tm_.fail("CreateProfile", static_cast<tollen::error_t>(0x80000046));
  header.name = "Scan_Other";
  EXPECT_EQ(FailureOf([&] { facade.EnsureTaskExists(header); }).line, 441);
  // With both the read and the create failing, the read's failure comes out, so the existence read
  // precedes the creation.
  tm_.fail("GetProfileInfo", static_cast<tollen::error_t>(0x80000046));
  EXPECT_EQ(FailureOf([&] { facade.EnsureTaskExists(header); }).line, 446);
}

// What a call that may run out of memory ended in: 0, or the result of what it threw
// (std::bad_alloc counts as out of memory).
template <typename Call>
std::pair<qor::result_t, int32_t> OutcomeOf(Call&& call) {
  try {
    call();
    return {0, 0};
  } catch (const std::bad_alloc&) {
    return {qor::results::out_of_memory, 0};
  } catch (const qor::exception& e) {
    return {e.result(), e.line()};
  }
}

// For each allocation that can fail during a type 6 save, the save must either succeed or answer
// out of memory. Once facade and task manager are gone, no module object may remain.
TEST_F(LegacySettingsFacadeTest, SaveUnderFailingAllocationsAnswersOutOfMemoryAndLeaksNothing) {
  std::optional<LegacySettingsFacade> facade;
  std::optional<tollenhost::TaskManager> tm;
  const auto fresh = [&] {
    // The facade goes before the task manager it points to is replaced.
    facade.reset();
    tm.emplace().add(ProfileBuilder("Web_Monitoring", "wm"));
    facade.emplace(locator_.get(), type(6), dependents_, &*tm, std::nullopt, std::nullopt, false,
                   LegacySettingsFacade::no_level);
    facade->GetProfileForWrite("Web_Monitoring");
  };
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, fresh, [&] { return OutcomeOf([&] { facade->SaveChanges(); }); },
      [](const allocation_sweep::Point&, const std::pair<qor::result_t, int32_t>& outcome) {
        EXPECT_TRUE(outcome.first == 0 || outcome.first == qor::results::out_of_memory) << std::hex << outcome.first;
      });
  EXPECT_EQ(good.outcome.first, 0);
  facade.reset();
  tm.reset();
  EXPECT_EQ(qor::module_object_count(), 0);
}

// A profile with admin flag 0x10 and updater settings is handed out as group-update settings. With
// nothing yet in the task storage, both halves copy the profile's own settings, 5. After the
// second half is set to 9 and saved, the profile itself holds a placeholder updater object with 0
// and a 19-character time stamp. A new reader gets 5 and 9 back, so the group value lives in the
// task storage.
TEST_F(LegacySettingsFacadeTest, GroupUpdateSettingsTravelThroughTheTaskStorage) {
  cUpdaterTaskSettings stored;
  stored.m_struct6A9DB19A.m_word48 = 5;
  ProfileBuilder group("Update_Group", "updater");
  group.record().m_adminFlags = 0x10;
  group.record().m_settingsSerId = cUpdaterTaskSettings::ser_id;
  tm_.add(group.settings(stored));
  dependents_.insert(Profile("Update_Group", "updater"));
  {
    LegacySettingsFacade facade = Make(0);
    cTmProfileInfo& record = facade.GetProfileForWrite("Update_Group");
    EXPECT_EQ(record.m_settingsSerId, cGroupUpdateTaskSettings::ser_id);
    ASSERT_TRUE(record.m_settings.m_settingsObject);
    auto& loaded = *static_cast<cGroupUpdateTaskSettings*>(record.m_settings.m_settingsObject.get());
    // Nothing stored yet: both halves are copies of the task's own settings.
    EXPECT_EQ(loaded.m_firstUpdateSettings.m_struct6A9DB19A.m_word48, 5u);
    EXPECT_EQ(loaded.m_secondUpdateSettings.m_struct6A9DB19A.m_word48, 5u);
    loaded.m_secondUpdateSettings.m_struct6A9DB19A.m_word48 = 9;
    facade.SaveChanges();
  }
  const auto written = tm_.profile("Update_Group");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->m_settingsSerId, cUpdaterTaskSettings::ser_id);
  ASSERT_TRUE(written->m_settings.m_settingsObject);
  ASSERT_TRUE(written->m_settings.m_settingsObject->IsBasedOn(cUpdaterTaskSettings::ser_id));
  const auto& placeholder = *static_cast<cUpdaterTaskSettings*>(written->m_settings.m_settingsObject.get());
  EXPECT_EQ(placeholder.m_struct6A9DB19A.m_word48, 0u);
  qor::string16_t stamp;
  tq_qor::ToQorString(placeholder.m_struct517F70A1.m_timeStampText, stamp);
  EXPECT_EQ(stamp.size(), 19u);

  LegacySettingsFacade reader = Make(0);
  const auto& reloaded = *static_cast<cGroupUpdateTaskSettings*>(reader["Update_Group"].m_settings.m_settingsObject.get());
  EXPECT_EQ(reloaded.m_firstUpdateSettings.m_struct6A9DB19A.m_word48, 5u);
  EXPECT_EQ(reloaded.m_secondUpdateSettings.m_struct6A9DB19A.m_word48, 9u);
}

// Loading such a value and saving again would store the two plain copies over the group's
// real settings.
TEST_F(LegacySettingsFacadeTest, AStoredGroupValueThatCannotBeLoadedFailsTheRead) {
  ProfileBuilder group("Update_Group", "updater");
  group.record().m_adminFlags = 0x10;
  tm_.add(group.settings(cUpdaterTaskSettings()));
  dependents_.insert(Profile("Update_Group", "updater"));
  tollen::Storage* storage = nullptr;
  ASSERT_EQ(tm_.GetProfileStorage("Update_Group", 0, &storage, 0), 0);
  tollen::Root* root = tollenhost::RootObject::current()->root();
  cUpdaterTaskSettings other;
  // Puts an updater object, which is not a group value, into the task storage under the group
  // settings name.
  ASSERT_EQ(root->primary->StoreToStorage(root, &other, tollen::any_ser_id, storage, "GroupUpdateTaskSettings"), 0);
  LegacySettingsFacade facade = Make(0);
  EXPECT_EQ(FailureOf([&] { facade["Update_Group"]; }).line, 540);
}

// Loading opens the storage under the caller's impersonated identity, 42. The save's storage
// access and the commit run under identity 0. The impersonation is back in place when SaveChanges
// returns.
TEST_F(LegacySettingsFacadeTest, SaveCustomizationAndCommitRunWithoutImpersonation) {
  ProfileBuilder group("Update_Group", "updater");
  group.record().m_adminFlags = 0x10;
  tm_.add(group.settings(cUpdaterTaskSettings()));
  dependents_.insert(Profile("Update_Group", "updater"));
  ImpersonationProbe probe(tm_);
  {
    LegacySettingsFacade facade(locator_.get(), type(0), dependents_, &probe, std::nullopt, std::nullopt, false,
                                LegacySettingsFacade::no_level);
    hostenv::win32::impersonate_test_token(42);
    facade.GetProfileForWrite("Update_Group");
    facade.SaveChanges();
    EXPECT_EQ(hostenv::win32::thread_token_identity(), 42u);
    RevertToSelf();
  }
  EXPECT_EQ(probe.identities, (std::vector<std::string>{"storage:42", "storage:0", "commit:0"}));
}

// Converts to std::string so texts compare against literals.
std::string Narrow(const cStringObj& text) {
  const qor::string8_t narrow = text.ToString8();
  return std::string(narrow.data(), narrow.size());
}

class ProductProfileTest : public LegacySettingsFacadeTest {
 protected:
  // The product profile carries two protected texts, assigned as narrow text, and is added to the
  // names the facade accepts.
  ProductProfileTest() {
    locator_->provide(IYeltAgreementProvider::iid, agreement_.get());
    locator_->provide(IYeltServicesConfirmation::iid, confirmation_.get());
    cProductSettings product;
    EXPECT_EQ(product.m_protectedText.assign("guarded", tollen::code_pages::narrow_text), 0);
    EXPECT_EQ(product.m_emailNotificationPassword.assign("mail secret", tollen::code_pages::narrow_text), 0);
    tm_.add(ProfileBuilder("Product", "Product").settings(product));
    dependents_.insert(Profile("Product", "Product"));
  }
  // The doubles keep texts from the process heap: they go before the fixture counts its blocks.
  ~ProductProfileTest() override {
    for (const uint32_t iid : {IYeltAgreementProvider::iid, IYeltServicesConfirmation::iid, IDataProtection::iid})
      locator_->remove(iid);
  }

  // The bytes that a base64 text of the product stands for.
  static qor::blob_t Decoded(const cStringObj& text) { return orvo::ConvertBase64ToBlob(text); }

  // The text that the host's data protection made the bytes from.
  qor::string16_t Unprotected(const qor::blob_t& bytes) {
    qor::string16_t text;
    EXPECT_EQ(protection_->UnprotectData({bytes.data(), bytes.data() + bytes.size()}, &text), 0);
    return text;
  }

  // Assumes the record holds product settings; the cast is not checked.
  cProductSettings& Settings(cTmProfileInfo& record) {
    return *static_cast<cProductSettings*>(record.m_settings.m_settingsObject.get());
  }

  qorhost::Ref<qorhost::YeltAgreementProvider> agreement_ = qorhost::Ref<qorhost::YeltAgreementProvider>::make();
  qorhost::Ref<qorhost::YeltServicesConfirmation> confirmation_ =
      qorhost::Ref<qorhost::YeltServicesConfirmation>::make();
};

// Types 0 and 4 hand the protected text out as base64 of bytes that BlobToPlainText turns back
// into "guarded". The email password is handed out plain. Saving without changes stores both texts
// as they were.
TEST_F(ProductProfileTest, ProtectedTextsReachConvertersAsBase64AndAreStoredAsBefore) {
  for (const uint32_t settingsType : {0u, 4u}) {
    LegacySettingsFacade facade = Make(settingsType);
    cProductSettings& product = Settings(facade.GetProfileForWrite("Product"));
    cStringObj handedOut;
    ASSERT_EQ(compatibility_layer::BlobToPlainText(Decoded(product.m_protectedText), handedOut), 0);
    EXPECT_EQ(Narrow(handedOut), "guarded");
    EXPECT_EQ(Narrow(product.m_emailNotificationPassword), "mail secret") << settingsType;
    facade.SaveChanges();
    const auto stored = tm_.profile("Product");
    ASSERT_NE(stored, nullptr);
    const auto& written = *static_cast<const cProductSettings*>(stored->m_settings.m_settingsObject.get());
    EXPECT_EQ(Narrow(written.m_protectedText), "guarded") << settingsType;
    EXPECT_EQ(Narrow(written.m_emailNotificationPassword), "mail secret") << settingsType;
  }
}

// Types 5 and 6 hand out both texts as base64 of bytes that the host's data protection can
// unprotect.
TEST_F(ProductProfileTest, LevelAndAggregatedTypesHandOutTextsProtectedByTheHost) {
  for (const uint32_t settingsType : {5u, 6u}) {
    LegacySettingsFacade facade = Make(settingsType);
    cProductSettings& product = Settings(facade["Product"]);
    EXPECT_EQ(Unprotected(Decoded(product.m_protectedText)), u"guarded") << settingsType;
    EXPECT_EQ(Unprotected(Decoded(product.m_emailNotificationPassword)), u"mail secret") << settingsType;
  }
  {
    LegacySettingsFacade facade = Make(5);
    cProductSettings& product = Settings(facade.GetProfileForWrite("Product"));
    const qor::string16_t changed = u"changed";
    qor::blob_t bytes;
    // Converters give type 5 the host-protected UTF-16 bytes, so the test builds them the same
    // way. Saving stores "changed" and leaves the password as it was.
    ASSERT_EQ(protection_->ProtectData({reinterpret_cast<const uint8_t*>(changed.data()),
                                        reinterpret_cast<const uint8_t*>(changed.data() + changed.size())},
                                       &bytes),
              0);
    product.m_protectedText = orvo::ConvertBlobToBase64(bytes);
    facade.SaveChanges();
  }
  const auto stored = tm_.profile("Product");
  const auto& written = *static_cast<const cProductSettings*>(stored->m_settings.m_settingsObject.get());
  EXPECT_EQ(Narrow(written.m_protectedText), "changed");
  EXPECT_EQ(Narrow(written.m_emailNotificationPassword), "mail secret");
}

// The bytes a converter leaves (of the text itself, or protected by the host) are stored up to
// their first zero, a terminator or padding; bytes that make no text fail the save, which
// writes nothing rather than an empty text.
TEST_F(ProductProfileTest, ProtectedTextsAreStoredUpToTheirFirstZeroOrFailTheSave) {
  using namespace std::string_literals;
  // Type 0 stores "secret" from "secret\0", and type 4 cuts "sec\0ret..." at its first zero to
  // "sec". A lone 0xFF byte fails the save with invalid_argument and leaves "guarded". Type 5 rows
  // are 16-bit characters: the first ends in a 16-bit zero and stores "changed", and the second
  // stops at its first 16-bit zero, storing "ch".
  const struct {
    uint32_t settingsType;
    std::string bytes;
    const char* stored;
  } rows[] = {
      {0, "secret\0"s, "secret"},
      {4, "sec\0ret\0\0"s, "sec"},
      {0, "\xFF"s, nullptr},
      {5, "c\0h\0a\0n\0g\0e\0d\0\0\0"s, "changed"},
      {5, "c\0h\0\0\0a\0"s, "ch"},
  };
  const auto storedText = [](const tollenhost::TaskManager& tm) {
    return Narrow(static_cast<const cProductSettings*>(tm.profile("Product")->m_settings.m_settingsObject.get())
                      ->m_protectedText);
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.settingsType << " " << testing::PrintToString(row.bytes));
    tollenhost::TaskManager tm;
    cProductSettings stored;
    ASSERT_EQ(stored.m_protectedText.assign("guarded", tollen::code_pages::narrow_text), 0);
    tm.add(ProfileBuilder("Product", "Product").settings(stored));
    LegacySettingsFacade facade(locator_.get(), type(row.settingsType), dependents_, &tm, std::nullopt, std::nullopt,
                                false, LegacySettingsFacade::no_level);
    cProductSettings& product = Settings(facade.GetProfileForWrite("Product"));
    qor::blob_t bytes;
    bytes.append(reinterpret_cast<const uint8_t*>(row.bytes.data()),
                 reinterpret_cast<const uint8_t*>(row.bytes.data() + row.bytes.size()));
    // Type 5 hands out host-protected bytes, so the plain bytes pass through ProtectData first.
    if (row.settingsType == 5) {
      const qor::blob_t plain = std::move(bytes);
      ASSERT_EQ(protection_->ProtectData({plain.data(), plain.data() + plain.size()}, &bytes), 0);
    }
    product.m_protectedText = orvo::ConvertBlobToBase64(bytes);
    if (row.stored == nullptr) {
      const Failure failure = FailureOf([&] { facade.SaveChanges(); });
      EXPECT_EQ(failure.line, 485);
      EXPECT_EQ(failure.result, qor::results::invalid_argument);
    } else {
      facade.SaveChanges();
    }
    // After a failed save the stored text is still "guarded".
    EXPECT_EQ(storedText(tm), row.stored ? row.stored : "guarded");
  }
}

// A save that runs out of memory anywhere leaves the product's texts in place: each is replaced
// only once its new form is ready.
TEST_F(ProductProfileTest, ASaveThatRunsOutOfMemoryWipesNoTextBeforeItsReplacementIsReady) {
  // Type 5 over the fixture's task manager. After each failed save, the cached product record must
  // still hold both texts.
  std::optional<LegacySettingsFacade> facade;
  const auto fresh = [&] {
    facade.reset();
    facade.emplace(locator_.get(), type(5), dependents_, &tm_, std::nullopt, std::nullopt, false,
                   LegacySettingsFacade::no_level);
    facade->GetProfileForWrite("Product");
  };
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, fresh, [&] { return OutcomeOf([&] { facade->SaveChanges(); }); },
      [&](const allocation_sweep::Point&, const std::pair<qor::result_t, int32_t>& outcome) {
        if (outcome.first == 0) return;
        // operator[] returns the cached record the failed save worked on, not a fresh read.
        const cProductSettings& product = Settings((*facade)["Product"]);
        EXPECT_FALSE(product.m_protectedText.empty()) << outcome.second;
        EXPECT_FALSE(product.m_emailNotificationPassword.empty()) << outcome.second;
      });
  EXPECT_EQ(good.outcome.first, 0);
  facade.reset();
}

// A base64 form that cannot be made for lack of memory fails the load or the save instead of
// standing for an empty text: at every point the task manager keeps the texts it had, whether
// the run fails or stores them again.
TEST_F(ProductProfileTest, LoadAndSaveUnderFailingAllocationsNeverStoreAnEmptiedText) {
  // The snapshot is restored before every run, so each run starts from the original texts.
  const tollenhost::TaskManager::Contents before = tm_.contents();
  const auto storedTexts = [&] {
    const auto stored = tm_.profile("Product");
    const auto& product = *static_cast<const cProductSettings*>(stored->m_settings.m_settingsObject.get());
    return std::make_pair(Narrow(product.m_protectedText), Narrow(product.m_emailNotificationPassword));
  };
  const std::pair<std::string, std::string> expected{"guarded", "mail secret"};
  for (const uint32_t settingsType : {0u, 4u, 5u}) {
    SCOPED_TRACE(settingsType);
    std::set<int32_t> lines;
    std::optional<LegacySettingsFacade> facade;
    const auto fresh = [&] {
      facade.reset();
      tm_.restore(before);
      facade.emplace(locator_.get(), type(settingsType), dependents_, &tm_, std::nullopt, std::nullopt, false,
                     LegacySettingsFacade::no_level);
    };
    const auto good = allocation_sweep::FailEachAllocation(
        nullptr, fresh,
        [&] {
          return OutcomeOf([&] {
            facade->GetProfileForWrite("Product");
            facade->SaveChanges();
          });
        },
        [&](const allocation_sweep::Point&, const std::pair<qor::result_t, int32_t>& outcome) {
          // Checked after every run, failed or not: the task manager's texts match the originals.
          EXPECT_EQ(storedTexts(), expected) << outcome.second;
          if (outcome.first == 0) return;
          // Every failure must be out of memory. Its line is collected so the set below can show
          // that the base64 steps were reached.
          EXPECT_EQ(outcome.first, qor::results::out_of_memory) << std::hex << outcome.first;
          lines.insert(outcome.second);
        });
    EXPECT_EQ(good.outcome.first, 0);
    EXPECT_EQ(storedTexts(), expected);
    facade.reset();
    // Among them the steps that make and read the texts' base64 forms.
    std::set<int32_t> conversions{464, 485};
    if (settingsType == 5) conversions.insert(516);
    for (const int32_t line : conversions) EXPECT_TRUE(lines.count(line)) << line;
  }
}

TEST_F(ProductProfileTest, AnUndecryptableEmailPasswordLoadsEmptyAndIsTraced) {
  // The host cannot unprotect the stored password text, so type 5 loads it as empty and traces
  // why, rather than failing the load.
  protection_->undecryptable(u"mail secret");
  LegacySettingsFacade facade = Make(5);
  EXPECT_EQ(Narrow(Settings(facade["Product"]).m_emailNotificationPassword), "");
  EXPECT_EQ(tracer_->texts(600),
            std::vector<std::string>{"[dremo_settings_compatibility::LegacySettingsFacade::CustomizeProfileOnLoad] "
                                     "Clear the password for email notifications as it cannot be decrypted"});
}

// A protection failure during load fails the read. One that begins only after the record was
// fetched for writing fails the save before any profile write.
TEST_F(ProductProfileTest, HostProtectionFailuresFailTheReadAndTheSave) {
  protection_->answer(qor::make_result(0x80004005));
  LegacySettingsFacade reader = Make(5);
  EXPECT_EQ(FailureOf([&] { reader["Product"]; }).line, 464);
  protection_->answer(qor::results::ok);
  LegacySettingsFacade writer = Make(5);
  writer.GetProfileForWrite("Product");
  protection_->answer(qor::make_result(0x80004005));
  EXPECT_EQ(FailureOf([&] { writer.SaveChanges(); }).line, 485);
  EXPECT_TRUE(Calls("SetProfileInfo").empty());
}

// A Product profile without a settings object is refused on read.
TEST_F(ProductProfileTest, ProfilesWithoutProductSettingsAreRefused) {
  tollenhost::TaskManager tm;
  tm.add(ProfileBuilder("Product", "Product"));
  LegacySettingsFacade facade(locator_.get(), type(0), dependents_, &tm, std::nullopt, std::nullopt, false,
                              LegacySettingsFacade::no_level);
  EXPECT_EQ(FailureOf([&] { facade["Product"]; }).line, 503);
}

// When the crypto refuses the proxy password, the save fails with the crypto's result before any
// write or commit.
TEST_F(ProductProfileTest, AnUnencryptableProxyPasswordStopsTheSave) {
  {
    LegacySettingsFacade facade = Make(0);
    cProductSettings& product = Settings(facade.GetProfileForWrite("Product"));
    ASSERT_EQ(product.m_proxy.m_strProxyPassword.assign("proxy secret", tollen::code_pages::narrow_text), 0);
    crypto_->answer(qor::make_result(0x80004005));
    const Failure failure = FailureOf([&] { facade.SaveChanges(); });
    EXPECT_EQ(failure.line, 597);
    EXPECT_EQ(failure.result, qor::make_result(0x80004005));
  }
  EXPECT_TRUE(Calls("SetProfileInfo").empty());
  EXPECT_TRUE(Calls("CommitChanges").empty());
}

// A save whose crypto refuses the proxy password fails before its first write, the group
// task's storage included, whichever of the two records was fetched last.
TEST_F(ProductProfileTest, AFailedSaveLeavesEveryStorageAndProfileAsBefore) {
  ProfileBuilder group("Update_Group", "updater");
  group.record().m_adminFlags = 0x10;
  tm_.add(group.settings(cUpdaterTaskSettings()));
  dependents_.insert(Profile("Update_Group", "updater"));
  const tollenhost::TaskManager::Contents before = tm_.contents();
  // Both fetch orders are tried, so it does not matter which record is prepared last.
  for (const auto& order : {std::vector<const char*>{"Product", "Update_Group"},
                            std::vector<const char*>{"Update_Group", "Product"}}) {
    SCOPED_TRACE(order.back());
    tm_.restore(before);
    LegacySettingsFacade facade = Make(0);
    for (const char* name : order) facade.GetProfileForWrite(name);
    auto& settings = *static_cast<cGroupUpdateTaskSettings*>(facade["Update_Group"].m_settings.m_settingsObject.get());
    settings.m_secondUpdateSettings.m_struct6A9DB19A.m_word48 = 9;
    ASSERT_EQ(Settings(facade["Product"]).m_proxy.m_strProxyPassword.assign("proxy secret", tollen::code_pages::narrow_text), 0);
    crypto_->answer(qor::make_result(0x80004005));
    EXPECT_EQ(FailureOf([&] { facade.SaveChanges(); }).line, 597);
    // Restored so the next order, and the facade's destruction, run with a working crypto.
    crypto_->answer(qor::results::ok);
    EXPECT_EQ(tollenhost::TaskManager::differences(before, tm_.contents()), std::vector<std::string>{});
  }
  EXPECT_TRUE(Calls("SetProfileInfo").empty());
}

// The block stores a policy whose proxy password was set through a new-policy write. The sweep
// then reads it as type 1 under each failing allocation.
TEST_F(ProductProfileTest, AnExistingPolicyThatCannotBeCopiedForDecryptingFailsTheRead) {
  {
    LegacySettingsFacade facade = Make(1, LegacySettingsFacade::no_level, true);
    cProductSettings& product = Settings(facade.GetProfileForWrite("Product"));
    ASSERT_EQ(product.m_proxy.m_strProxyPassword.assign("proxy secret", tollen::code_pages::narrow_text), 0);
    facade.SaveChanges();
  }
  std::set<int32_t> lines;
  std::optional<LegacySettingsFacade> facade;
  const auto fresh = [&] {
    facade.reset();
    facade.emplace(locator_.get(), type(1), dependents_, &tm_, std::nullopt, std::nullopt, false,
                   LegacySettingsFacade::no_level);
  };
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, fresh, [&] { return OutcomeOf([&] { (*facade)["Product"]; }); },
      [&](const allocation_sweep::Point&, const std::pair<qor::result_t, int32_t>& outcome) {
        EXPECT_TRUE(outcome.first == 0 || outcome.first == qor::results::out_of_memory) << std::hex << outcome.first;
        // Failure lines are kept so the test can require that the copy made for decrypting was
        // among the failing steps.
        if (outcome.first != 0) lines.insert(outcome.second);
      });
  EXPECT_EQ(good.outcome.first, 0);
  facade.reset();
  EXPECT_TRUE(lines.count(252)) << "the decryption's copy never failed";
}

class YeltInfoProviderTest : public ProductProfileTest {
 protected:
  // The provider's requests agreement is in state 1, and EmptyProvider has no settings object. The
  // agreement double gets the texts of two entries.
  YeltInfoProviderTest() {
    cYeltInfoProviderSettings settings;
    settings.m_requestsAgreement.m_state = 1;
    tm_.add(ProfileBuilder("YeltInfoProvider", "yelt_info_provider").settings(settings));
    tm_.add(ProfileBuilder("EmptyProvider", "yelt_info_provider"));
    dependents_.insert(Profile("YeltInfoProvider", "yelt_info_provider"));
    dependents_.insert(Profile("EmptyProvider", "yelt_info_provider"));
    agreement_->agreement().texts[3] = u"requests text";
    agreement_->agreement().texts[4] = u"statistics text";
  }

  // A type 5 facade with one profile fetched for writing; returns how its save failed.
  Failure SaveFailure(const char* profile) {
    LegacySettingsFacade facade = Make(5);
    facade.GetProfileForWrite(profile);
    return FailureOf([&] { facade.SaveChanges(); });
  }
};

// Both types save the provider, but only one confirmation reaches the host. It has two entries:
// the requests entry, accepted, and the statistics entry, not accepted.
TEST_F(YeltInfoProviderTest, SavedLevelSettingsConfirmTheAgreedServices) {
  for (const uint32_t settingsType : {0u, 5u}) {
    LegacySettingsFacade facade = Make(settingsType);
    facade.GetProfileForWrite("YeltInfoProvider");
    facade.SaveChanges();
  }
  ASSERT_EQ(confirmation_->confirmed().size(), 1u);
  const auto& confirmed = confirmation_->confirmed()[0];
  ASSERT_EQ(confirmed.size(), 2u);
  EXPECT_EQ(confirmed[0].kind, 0u);
  EXPECT_EQ(confirmed[0].text, u"requests text");
  EXPECT_TRUE(confirmed[0].accepted);
  EXPECT_EQ(confirmed[1].kind, 1u);
  EXPECT_EQ(confirmed[1].text, u"statistics text");
  EXPECT_FALSE(confirmed[1].accepted);
}

// A provider without settings fails the save. So does a failing agreement query, with its result,
// and a failing confirmation. None of these writes a profile.
TEST_F(YeltInfoProviderTest, EachFailureOfTheConfirmationStopsTheSave) {
  EXPECT_EQ(SaveFailure("EmptyProvider").line, 120);
  agreement_->answer(qor::make_result(0x80004005));
  const Failure agreement = SaveFailure("YeltInfoProvider");
  EXPECT_EQ(agreement.line, 113);
  EXPECT_EQ(agreement.result, qor::make_result(0x80004005));
  agreement_->answer(qor::results::ok);
  confirmation_->answer(qor::make_result(0x80004005));
  EXPECT_EQ(SaveFailure("YeltInfoProvider").line, 135);
  EXPECT_TRUE(Calls("SetProfileInfo").empty());
}

// The host learns of the confirmation with the record's own write: a save that fails while it
// prepares a record after the provider's confirms nothing and writes nothing.
TEST_F(YeltInfoProviderTest, ASaveThatFailsBeforeItsWritesConfirmsNothing) {
  const tollenhost::TaskManager::Contents before = tm_.contents();
  {
    LegacySettingsFacade facade = Make(5);
    cProductSettings& product = Settings(facade.GetProfileForWrite("Product"));
    ASSERT_EQ(product.m_proxy.m_strProxyPassword.assign("proxy secret", tollen::code_pages::narrow_text), 0);
    // Fetched after Product, so the failing crypto stops the save while another record is being
    // prepared.
    facade.GetProfileForWrite("YeltInfoProvider");
    crypto_->answer(qor::make_result(0x80004005));
    EXPECT_EQ(FailureOf([&] { facade.SaveChanges(); }).line, 597);
  }
  EXPECT_TRUE(confirmation_->confirmed().empty());
  EXPECT_EQ(tollenhost::TaskManager::differences(before, tm_.contents()), std::vector<std::string>{});
}

// The host's data protection, whose reading of a stored text on load answers a chosen code.
class StoredTextAnswering final : public qorhost::RefCounted<StoredTextAnswering, IDataProtection> {
 public:
  StoredTextAnswering(IDataProtection* protection, qor::result_t answer) : protection_(protection), answer_(answer) {}

  qor::result_t QOR_CALL ProtectData(const qor::byte_range_t& plain, qor::blob_t* protectedData) override {
    return protection_->ProtectData(plain, protectedData);
  }
  qor::result_t QOR_CALL UnprotectData(const qor::byte_range_t& protectedData, qor::string16_t* plain) override {
    return protection_->UnprotectData(protectedData, plain);
  }
  qor::result_t QOR_CALL TransformStoredText(qor::string16_t* text, uint32_t mode) override {
    return mode == IDataProtection::on_load ? answer_ : protection_->TransformStoredText(text, mode);
  }

 private:
  ~StoredTextAnswering() override = default;
  friend class qorhost::RefCounted<StoredTextAnswering, IDataProtection>;

  IDataProtection* protection_;
  qor::result_t answer_;
};

// Lack of memory says nothing of the stored e-mail password: the load fails with it, and the
// next save cannot store the password emptied. Any other failure of the host loads it
// emptied, with its trace.
TEST_F(ProductProfileTest, AnEmailPasswordUnreadForLackOfMemoryFailsTheLoadWhereAnotherFailureEmptiesIt) {
  const std::vector<std::string> cleared = {
      "[dremo_settings_compatibility::LegacySettingsFacade::CustomizeProfileOnLoad] "
      "Clear the password for email notifications as it cannot be decrypted"};
  // Out of memory throws std::bad_alloc from the read and traces nothing. Any other failure loads
  // an empty password and traces the clearing.
  for (const qor::result_t answer : {qor::results::out_of_memory, qor::make_result(0x80004005)}) {
    SCOPED_TRACE(testing::Message() << std::hex << answer);
    tracer_->clear();
    const auto host = qorhost::Ref<StoredTextAnswering>::make(protection_.get(), answer);
    // Replaces the fixture's data protection for the facade built next.
    locator_->provide(IDataProtection::iid, host.get());
    LegacySettingsFacade facade = Make(5);
    if (answer == qor::results::out_of_memory) {
      EXPECT_THROW(facade["Product"], std::bad_alloc);
      EXPECT_TRUE(tracer_->texts(600).empty());
    } else {
      EXPECT_EQ(Narrow(Settings(facade["Product"]).m_emailNotificationPassword), "");
      EXPECT_EQ(tracer_->texts(600), cleared);
    }
  }
}

// Stored policies with a secret of each kind that a read decrypts.
class PolicySecretsTest : public LegacySettingsFacadeTest {
 protected:
  // The snapshot is taken after the policies are stored, so every fresh facade starts from the
  // encrypted policies.
  PolicySecretsTest() {
    policy_secrets::AddProfiles(tm_, dependents_);
    policy_secrets::StorePolicies(locator_.get(), tm_, dependents_);
    stored_ = tm_.contents();
  }

  std::vector<std::string> StoredSecrets(const char* profileType) {
    return policy_secrets::StoredSecrets(locator_.get(), tm_, crypto_.get(), profileType);
  }

  // Drops the previous facade before restoring the contents. The reference stays valid until the
  // next call.
  LegacySettingsFacade& FreshPolicyFacade() {
    facade_.reset();
    tm_.restore(stored_);
    return facade_.emplace(locator_.get(), type(1), dependents_, &tm_, std::nullopt, std::nullopt, false,
                           LegacySettingsFacade::no_level);
  }

  tollenhost::TaskManager::Contents stored_;
  std::optional<LegacySettingsFacade> facade_;
};

TEST_F(PolicySecretsTest, PoliciesAreStoredEncryptedAndReadInPlainText) {
  for (const policy_secrets::Profile& profile : policy_secrets::profiles) {
    SCOPED_TRACE(profile.name);
    const std::vector<std::string> plain = policy_secrets::PlainSecrets(profile.name);
    const std::vector<std::string> stored = policy_secrets::Secrets(*tm_.policy(profile.type));
    ASSERT_EQ(stored.size(), plain.size());
    // Each stored secret differs from its plain text, so it was stored encrypted.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_NE(stored[i], plain[i]);
    EXPECT_EQ(policy_secrets::Secrets(FreshPolicyFacade()[profile.name].m_settings), plain);
  }
  facade_.reset();
}

// A read that runs out of memory anywhere, decrypting included, fails with out of memory; a
// read that succeeds answers every secret whole, never one emptied or its list dropped.
TEST_F(PolicySecretsTest, AReadUnderFailingAllocationsFailsOrAnswersEverySecretWhole) {
  for (const policy_secrets::Profile& profile : policy_secrets::profiles) {
    SCOPED_TRACE(profile.name);
    const std::vector<std::string> plain = policy_secrets::PlainSecrets(profile.name);
    std::vector<std::string> secrets;
    unsigned failures = 0;
    // Every run reads through a fresh facade. Success must yield every plain secret, and failure
    // must be out of memory.
    const auto good = allocation_sweep::FailEachAllocation(
        nullptr, [&] { FreshPolicyFacade(); },
        [&] {
          secrets.clear();
          return OutcomeOf([&] { secrets = policy_secrets::Secrets((*facade_)[profile.name].m_settings); });
        },
        [&](const allocation_sweep::Point&, const std::pair<qor::result_t, int32_t>& outcome) {
          if (outcome.first == 0) {
            EXPECT_EQ(secrets, plain);
            return;
          }
          EXPECT_EQ(outcome.first, qor::results::out_of_memory) << std::hex << outcome.first;
          ++failures;
        });
    EXPECT_EQ(good.outcome.first, 0);
    // At least one failure shows that the sweep reached allocations inside the read.
    EXPECT_GT(failures, 0u);
  }
  facade_.reset();
}

// A save of another member of a policy (read, change, save), as converters write one member of
// a policy they share, never stores a secret changed under failing allocations: whether the
// save fails or succeeds, each stored secret decrypts to what it was.
TEST_F(PolicySecretsTest, AReadChangeSaveUnderFailingAllocationsNeverStoresASecretChanged) {
  for (const policy_secrets::Profile& profile : policy_secrets::profiles) {
    SCOPED_TRACE(profile.name);
    const std::vector<std::string> plain = policy_secrets::PlainSecrets(profile.name);
    const auto good = allocation_sweep::FailEachAllocation(
        nullptr, [&] { FreshPolicyFacade(); },
        [&] {
          return OutcomeOf([&] {
            cTmProfileInfo& record = facade_->GetProfileForWrite(profile.name);
            // Flipping the enabled flag makes the save write the policy, so the secrets pass
            // through a full read, change and write.
            record.m_settings.m_enabled = record.m_settings.m_enabled == 0 ? 1 : 0;
            facade_->SaveChanges();
          });
        },
        [&](const allocation_sweep::Point&, const std::pair<qor::result_t, int32_t>& outcome) {
          EXPECT_TRUE(outcome.first == 0 || outcome.first == qor::results::out_of_memory)
              << std::hex << outcome.first;
          // Checked after every run: the stored secrets still decrypt to the originals.
          EXPECT_EQ(StoredSecrets(profile.type), plain);
        });
    EXPECT_EQ(good.outcome.first, 0);
  }
  facade_.reset();
}

}  // namespace
