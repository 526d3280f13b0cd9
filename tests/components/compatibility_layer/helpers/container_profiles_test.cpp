/*
 * Tests for the helpers that recompute container profiles such as "Protection" and "Controls" from
 * the enabled state of their child profiles in a task manager. The fixture registers a recording
 * tracer with the locator and owns a recording task manager. Its helpers read back the recorded
 * EnableProfile calls, a profile's enabled flag and the traced texts. ControlsReadFailing wraps
 * another task manager so that only the read of "Controls" fails with a chosen code. The tests
 * cover recomputation, policies that override a child's state, switching on the container of one
 * named child, and exceptions that carry a result and a line.
 */
#include "common/container_profiles_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qorhost/tracer.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace lumdal_common::container_profile_helpers;
using tollenhost::ProfileBuilder;

class ContainerProfilesTest : public ProductStructuresTest {
 protected:
  // The tracer is registered under its interface id so that code looking up qor::ITracer through
  // the locator writes into the recording tracer that Traced searches.
  ContainerProfilesTest() { locator_->provide(qor::ITracer::iid, tracer_.get()); }

  bool Enabled(const char* name) const {
    const auto profile = tm_.profile(name);
    // A profile that does not exist counts as disabled, and only an m_enabled value of exactly 1
    // counts as enabled.
    return profile != nullptr && profile->m_settings.m_enabled == 1;
  }

  // Lists tm_'s EnableProfile calls in order, as "name=on" when the call's flags are nonzero and
  // "name=off" otherwise, so a test can compare the exact sequence of switches.
  std::vector<std::string> EnableCalls() const {
    std::vector<std::string> names;
    for (const auto& call : tm_.calls())
      if (call.operation == "EnableProfile") names.push_back(call.name + (call.flags != 0 ? "=on" : "=off"));
    return names;
  }

  bool Traced(const std::string& text) const {
    // Only texts recorded at level 700 are searched, and a substring is enough for a match.
    for (const std::string& line : tracer_->texts(700))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // The policy is keyed by task type, such as "fm", not by profile name, and forces that type's
  // enabled state.
  void ForcePolicy(const char* type, bool enabled) {
    cStruct160B00 policy(9);
    policy.m_enabled = enabled ? 1 : 0;
    tm_.add_policy(type, policy);
  }

  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  tollenhost::TaskManager tm_;
};

// The task manager, but for a read of "Controls", which answers the code chosen.
class ControlsReadFailing final : public TollenTaskManager {
 public:
  // Only a reference to inner is held, so the wrapped manager must outlive this object; calls
  // forwarded to it are still recorded there.
  ControlsReadFailing(TollenTaskManager& inner, tollen::error_t code) : inner_(inner), code_(code) {}
  tollen::error_t GetProfileInfo(const char* name, cSerStruct* record) override {
    // A null name is forwarded without comparing, and strcmp makes the "Controls" match exact and
    // case-sensitive.
    return name != nullptr && std::strcmp(name, "Controls") == 0 ? code_ : inner_.GetProfileInfo(name, record);
  }
  tollen::error_t SetProfileInfo(const char* name, const cSerStruct* record, uint32_t reserved,
                                 uint32_t flags) override {
    return inner_.SetProfileInfo(name, record, reserved, flags);
  }
  tollen::error_t EnableProfile(const char* name, bool enabled, uint32_t reserved, uint32_t flags) override {
    return inner_.EnableProfile(name, enabled, reserved, flags);
  }
  tollen::error_t CreateProfile(const char* name, const cSerStruct* record, uint32_t reserved,
                                uint32_t flags) override {
    return inner_.CreateProfile(name, record, reserved, flags);
  }
  tollen::error_t GetSettingsByLevel(const char* name, int32_t level, uint32_t reserved,
                                     cSerStruct* settings) override {
    return inner_.GetSettingsByLevel(name, level, reserved, settings);
  }
  tollen::error_t GetProfileStorage(const char* name, uint32_t reserved, tollen::Storage** storage,
                                    uint32_t flags) override {
    return inner_.GetProfileStorage(name, reserved, storage, flags);
  }
  tollen::error_t GetTaskInfo(uint32_t taskId, cSerStruct* record) override {
    return inner_.GetTaskInfo(taskId, record);
  }
  tollen::error_t CommitChanges() override { return inner_.CommitChanges(); }
  tollen::error_t DeleteProfile2(const char* name, uint32_t reserved) override {
    return inner_.DeleteProfile2(name, reserved);
  }
  tollen::error_t DeleteProfile(const char* name, uint32_t reserved) override {
    return inner_.DeleteProfile(name, reserved);
  }
  tollen::error_t QueryTaskType(const char* typeName, tollen::TaskTypeInfo* info) override {
    return inner_.QueryTaskType(typeName, info);
  }
  tollen::error_t GetSchedulerAccess(qor::scheduler::ISchedulerAccess** access) override {
    return inner_.GetSchedulerAccess(access);
  }
  tollen::error_t SendMessage(uint32_t msgClass, uint32_t msgId, void* context, void* data,
                              uint32_t dataSize) override {
    return inner_.SendMessage(msgClass, msgId, context, data, dataSize);
  }

 private:
  TollenTaskManager& inner_;
  const tollen::error_t code_;
};

// A container is switched only when its state differs from whether any child is enabled. For
// "children off", Protection is on with both children off, giving Protection=off; Controls is on
// with Device_Control off, giving Controls=off. "already right" records no call, and without
// "Controls" only Protection is examined.
TEST_F(ContainerProfilesTest, RecomputesEachContainerFromItsChildren) {
  const struct {
    const char* name;
    bool protection;
    bool fileMonitoring;
    bool webMonitoring;
    bool withControls;
    bool controls;
    bool deviceControl;
    std::vector<std::string> calls;
  } cases[] = {
      {"children off", true, false, false, true, true, false, {"Protection=off", "Controls=off"}},
      {"a child on", false, false, true, true, false, true, {"Protection=on", "Controls=on"}},
      {"already right", true, true, false, true, false, false, {}},
      {"no Controls", false, true, false, false, false, false, {"Protection=on"}},
  };
  for (const auto& c : cases) {
    tollenhost::TaskManager tm;
    tm.add(ProfileBuilder("Protection", "protection").enabled(c.protection));
    tm.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(c.fileMonitoring));
    tm.add(ProfileBuilder("Web_Monitoring", "wm").parent("Protection").enabled(c.webMonitoring));
    if (c.withControls) {
      tm.add(ProfileBuilder("Controls", "controls").enabled(c.controls));
      tm.add(ProfileBuilder("Device_Control", "dc").parent("Controls").enabled(c.deviceControl));
    }
    EnableContainerProfiles(&tm, tracer_.get());
    std::vector<std::string> calls;
    // Each case uses its own local manager rather than tm_, so the filtering in EnableCalls is
    // repeated here on tm.
    for (const auto& call : tm.calls())
      if (call.operation == "EnableProfile") calls.push_back(call.name + (call.flags != 0 ? "=on" : "=off"));
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

// A container with no children counts as having none enabled, so the first run switches Protection
// off. The second run finds it already off and adds no call, which leaves exactly one call.
TEST_F(ContainerProfilesTest, AContainerWithoutChildrenIsDisabledOnlyWhenEnabled) {
  tm_.add(ProfileBuilder("Protection", "protection").enabled(true));
  EnableContainerProfiles(&tm_, tracer_.get());
  EXPECT_FALSE(Enabled("Protection"));
  EnableContainerProfiles(&tm_, tracer_.get());
  EXPECT_EQ(EnableCalls(), std::vector<std::string>{"Protection=off"});
}

// File_Monitoring is off in its params, but the "fm" policy forces it on. Because it is the first
// enabled child, the scan stops there and Web_Monitoring is never traced.
TEST_F(ContainerProfilesTest, APolicyDecidesAChildsStateAndTheFirstEnabledChildEndsTheScan) {
  tm_.add(ProfileBuilder("Protection", "protection").enabled(false));
  tm_.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(false));
  tm_.add(ProfileBuilder("Web_Monitoring", "wm").parent("Protection").enabled(true));
  tm_.add(ProfileBuilder("Mail_Monitoring", "mm").parent("Protection").enabled(true));
  ForcePolicy("fm", true);
  EnableContainerProfiles(&tm_, tracer_.get());
  EXPECT_TRUE(Enabled("Protection"));
  EXPECT_TRUE(Traced("[lumdal_common::container_profile_helpers::detail::AreAnyChildrenEnabled] Profile "
                     "'File_Monitoring' is enabled (original from params = disabled, changed by policy = yes)"));
  EXPECT_FALSE(Traced("'Web_Monitoring'"));
  EXPECT_TRUE(Traced("Change enabled state of 'Protection': disabled -> enabled"));

  // A manager without any policy shows the trace for a child whose state comes straight from its
  // params.
  tollenhost::TaskManager without_policy;
  without_policy.add(ProfileBuilder("Protection", "protection").enabled(true));
  without_policy.add(ProfileBuilder("Web_Monitoring", "wm").parent("Protection").enabled(true));
  EnableContainerProfiles(&without_policy, tracer_.get());
  EXPECT_TRUE(Traced("Profile 'Web_Monitoring' is enabled (original from params = enabled, changed by policy = no)"));
}

TEST_F(ContainerProfilesTest, SwitchesOnTheContainerOfAChildStillOff) {
  tm_.add(ProfileBuilder("Protection", "protection").enabled(false));
  tm_.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(false));
  tm_.add(ProfileBuilder("Controls", "controls").enabled(false));
  tm_.add(ProfileBuilder("Device_Control", "dc").parent("Controls").enabled(false));
  tm_.add(ProfileBuilder("Scan", "ods"));

  // "Scan" has no container, and the lower-case "file_monitoring" is not matched to
  // File_Monitoring, so neither call switches anything.
  EnableContainerProfilesIfNecessary(&tm_, "Scan", tracer_.get());
  EnableContainerProfilesIfNecessary(&tm_, "file_monitoring", tracer_.get());
  EXPECT_TRUE(EnableCalls().empty());
  // Device_Control is still off, yet its container Controls is switched on, while Protection is
  // left off.
  EnableContainerProfilesIfNecessary(&tm_, "Device_Control", tracer_.get());
  EXPECT_EQ(EnableCalls(), std::vector<std::string>{"Controls=on"});
  EXPECT_TRUE(Traced("Enable 'Controls'"));
  EXPECT_FALSE(Enabled("Protection"));
}

TEST_F(ContainerProfilesTest, FailuresThrowWithTheirLines) {
  // Yields the line stored in a caught qor::exception, or 0 when nothing throws, so a missing
  // throw fails the comparison.
  const auto line_of = [](auto call) {
    try {
      call();
    } catch (const qor::exception& e) {
      return e.line();
    }
    return 0;
  };
  // A null task manager throws, and so does tm_ while it still has no profiles, because the
  // required container cannot be read.
  EXPECT_EQ(line_of([&] { EnableContainerProfiles(nullptr, tracer_.get()); }), 97);
  EXPECT_EQ(line_of([&] { EnableContainerProfilesIfNecessary(nullptr, "x", tracer_.get()); }), 116);
  EXPECT_EQ(line_of([&] { EnableContainerProfiles(&tm_, tracer_.get()); }), 104);
  EXPECT_EQ(line_of([&] { EnableContainerProfilesIfNecessary(&tm_, "x", tracer_.get()); }), 123);

  tm_.add(ProfileBuilder("Protection", "protection").enabled(false));
  tm_.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(true));
  tm_.fail("EnableProfile", static_cast<tollen::error_t>(0x80000040u));
  EXPECT_EQ(line_of([&] { EnableContainerProfiles(&tm_, tracer_.get()); }), 65);
  // Passing 0 clears the EnableProfile failure, so the next run fails only at the GetProfileInfo
  // read.
  tm_.fail("EnableProfile", 0);
  tm_.fail("GetProfileInfo", static_cast<tollen::error_t>(0x80000040u));
  EXPECT_EQ(line_of([&] { EnableContainerProfiles(&tm_, tracer_.get()); }), 104);
}

// "Controls" is optional, so a failed read of it leaves it alone; memory that ran out for its
// read fails the step instead, at the line of the "Protection" read, with nothing switched.
TEST_F(ContainerProfilesTest, MemoryRunningOutForTheOptionalContainerFailsTheStep) {
  tm_.add(ProfileBuilder("Protection", "protection").enabled(false));
  tm_.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(true));
  tm_.add(ProfileBuilder("Controls", "controls").enabled(true));
  tm_.add(ProfileBuilder("Device_Control", "dc").parent("Controls").enabled(false));
  // Returns the exception's result and line, or {0, 0} when nothing throws.
  const auto failure_of = [](auto call) -> std::pair<qor::result_t, int32_t> {
    try {
      call();
    } catch (const qor::exception& e) {
      return {e.result(), e.line()};
    }
    return {0, 0};
  };
  constexpr auto out_of_memory = qor::make_result(0x80000041);
  // Each of the three calls throws the out-of-memory result. ReadTreesForEnabling gives the same
  // line as EnableContainerProfilesIfNecessary. The empty call list shows nothing was switched
  // before the throws.
  ControlsReadFailing withoutMemory(tm_, static_cast<tollen::error_t>(0x80000041u));
  EXPECT_EQ(failure_of([&] { EnableContainerProfiles(&withoutMemory, tracer_.get()); }),
            std::make_pair(out_of_memory, 104));
  EXPECT_EQ(failure_of([&] { EnableContainerProfilesIfNecessary(&withoutMemory, "Device_Control", tracer_.get()); }),
            std::make_pair(out_of_memory, 123));
  ContainerTrees trees;
  EXPECT_EQ(failure_of([&] { ReadTreesForEnabling(&withoutMemory, trees); }), std::make_pair(out_of_memory, 123));
  EXPECT_TRUE(EnableCalls().empty());

  // Any other failing code for the "Controls" read is tolerated: Controls is left alone, and only
  // Protection is switched on because File_Monitoring is enabled.
  ControlsReadFailing unexpected(tm_, static_cast<tollen::error_t>(0x80000040u));
  EnableContainerProfiles(&unexpected, tracer_.get());
  EXPECT_EQ(EnableCalls(), std::vector<std::string>{"Protection=on"});
}

}  // namespace
