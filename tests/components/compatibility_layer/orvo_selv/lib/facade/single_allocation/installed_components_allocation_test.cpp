#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "installed_components.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qorhost/installation_info.h"
#include "qorhost/ref_counted.h"
#include "qorhost/tracer.h"
#include "single_allocation_failure.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace dremo_settings_compatibility;
using qorhost::Ref;
using tollenhost::ProfileBuilder;

// A product in which every profile the rows ask about is installed. The names are longer
// than a short string holds, so that each comparison of one takes a block of its own.
class InstalledComponentsWithOneFailedAllocation : public ProductStructuresTest {
 protected:
  InstalledComponentsWithOneFailedAllocation() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(IComponentInfo::iid, components_.get());
    locator_->provide(IStandaloneModeInfo::iid, standalone_.get());
    tm_.add(ProfileBuilder("Protection", "protection"));
    tm_.add(ProfileBuilder("File_Monitoring", "oas").parent("Protection"));
    tm_.add(ProfileBuilder("Encryption", "encryption"));
    tm_.add(ProfileBuilder("DiskAccounts", "fde_accounts").parent("Encryption"));
    tm_.add(ProfileBuilder("Scheduled_Updater", "updater"));
    tm_.add_task_type("modifyinst");
  }

  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::ComponentInfo> components_ = Ref<qorhost::ComponentInfo>::make();
  Ref<qorhost::StandaloneModeInfo> standalone_ = Ref<qorhost::StandaloneModeInfo>::make(0);
  tollenhost::TaskManager tm_;
};

// Memory that runs out anywhere in the check fails it with out of memory; it never makes an
// installed component count as not installed, which would refuse its settings as not
// supported.
TEST_F(InstalledComponentsWithOneFailedAllocation, AnswersAsWithMemoryOrFailsWithOutOfMemory) {
  const struct {
    const char* name;
    const char* type;
    uint32_t settingsType;
  } rows[] = {
      {"File_Monitoring", "oas", 1},                     // found in the tree by name, then the host asked
      {"Scheduled_Scan_Task", "modifyinst", 2},          // a task type the task manager knows
      {"Scheduled_Scan_Task", "fde_group_accounts", 3},  // its profile deep in the tree, by name
      {"Scheduled_Scan_Task", "updater", 2},             // a profile of the type in the tree
  };
  cTmProfileTree tree(0);
  ASSERT_EQ(tm_.GetProfileInfo(nullptr, &tree), 0);
  for (const auto& row : rows) {
    unsigned memoryFailures = 0;
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 1000; ++point) {
      SCOPED_TRACE(std::string(row.type) + ", allocation " + std::to_string(point) + " failed");
      qor::types::vector_t<ProfileInfo> profiles;
      profiles.push_back(ProfileInfo(qor::string8_t(row.name), qor::string8_t(row.type), true, false));
      qor::result_t answer = qor::results::ok;
      test_support::FailAllocation(point);
      try {
        CheckInstalledComponents(&tm_, locator_.get(), tree, profiles, SettingsType{row.settingsType});
      } catch (const std::bad_alloc&) {
        answer = qor::results::out_of_memory;
      } catch (const qor::exception& e) {
        answer = e.result();
      } catch (...) {
        answer = qor::results::unexpected;
      }
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
      if (qor::succeeded(answer)) {
        EXPECT_TRUE(profiles[0].installed);
      } else {
        ++memoryFailures;
        EXPECT_EQ(answer, qor::results::out_of_memory);
      }
    }
    EXPECT_TRUE(completed) << row.type;
    EXPECT_GT(memoryFailures, 0u) << row.type;
  }
}

}  // namespace
