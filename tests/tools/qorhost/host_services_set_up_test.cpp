#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "failing_allocations.h"
#include "host_services.h"
#include "hostenv/win32_controls.h"
#include "qor/tollen/task_manager.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/struct_serializer.h"
#include "single_allocation_failure.h"
#include "tollenhost/root_object.h"

namespace {

// How the set-up ended.
enum class Ending { set_up, set_up_failed, out_of_memory, other_failure };

struct Outcome {
  Ending ending;
  std::string text;
  bool allocationFailed;
};

// The host as the program builds it before the services: the locator with its allocator and
// the older framework's root.
class Host {
 public:
  // In the program's order: the older framework's root finds the allocator.
  Host() {
    locator_->provide(qor::IAllocator::iid, allocator_.get());
    olderFramework_.emplace(locator_.get());
    roots_ = qorhost::Ref<qorhost::RootProvider>::make(olderFramework_->root());
    locator_->provide(IGRootProvider::iid, roots_.get());
  }

  // Sets up the services with the allocation at `point` of `failing` failing, counted from the
  // set-up's first; 0 fails none.
  Outcome SetUp(const Allocations& failing, uint64_t point) {
    Outcome outcome{Ending::set_up, {}, false};
    failing.Fail(point);
    try {
      services_.emplace(*locator_);
    } catch (const std::runtime_error& e) {
      outcome = Failed(failing, Ending::set_up_failed, e);
    } catch (const std::bad_alloc& e) {
      outcome = Failed(failing, Ending::out_of_memory, e);
    } catch (const std::exception& e) {
      outcome = Failed(failing, Ending::other_failure, e);
    }
    outcome.allocationFailed = outcome.allocationFailed || failing.Failed();
    failing.Fail(0);
    return outcome;
  }

  const HostServices& services() const { return *services_; }

  // Whether the locator serves `iid`.
  bool Serves(uint32_t iid) {
    qor::IObject* service = nullptr;
    if (qor::failed(locator_->GetInterface(iid, 0, reinterpret_cast<void**>(&service))) || service == nullptr)
      return false;
    service->Release();
    return true;
  }

 private:
  // Stops the failing allocation before the text is copied: the copy may allocate.
  static Outcome Failed(const Allocations& failing, Ending ending, const std::exception& e) {
    const bool failed = failing.Failed();
    failing.Fail(0);
    return {ending, e.what(), failed};
  }

  qorhost::Ref<qorhost::ServiceLocator> locator_ = qorhost::Ref<qorhost::ServiceLocator>::make();
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
  std::optional<tollenhost::RootObject> olderFramework_;
  qorhost::Ref<qorhost::RootProvider> roots_;
  std::optional<HostServices> services_;
};

// The settings structure of the named profile, of the kind given.
::testing::AssertionResult HoldsSettings(const HostServices& services, const char* profile, uint32_t serId) {
  const auto record = services.task_manager().profile(profile);
  if (record == nullptr) return ::testing::AssertionFailure() << "no profile " << profile;
  const cSerStruct* settings = record->m_settings.m_settingsObject.get();
  if (settings == nullptr) return ::testing::AssertionFailure() << profile << " holds no settings";
  if (settings->GetSerId() != serId)
    return ::testing::AssertionFailure() << profile << " holds settings of kind " << settings->GetSerId();
  return ::testing::AssertionSuccess();
}

// Each allocation of the set-up fails in turn, until one needs no more: of the process, and
// of its heap, which the older framework's structures take. A product whose settings
// structure could not be made is the host's own failure and says so: set up with a profile
// that lacks its settings, the host would have the policy refused for it.
TEST(HostServicesWithOneFailedAllocation, FailTheSetUpOrSetUpEveryProfilesSettings) {
  const std::string setUpFailure = "the host's product settings were not set up: 0x80000041 (";
  // A first set-up makes the thread's own data, which glibc aborts for when it cannot register
  // its destructor: a start-up failure of the process, not of the set-up.
  ASSERT_EQ(Host().SetUp(process_allocations, 0).ending, Ending::set_up);
  unsigned setUpFailures = 0;
  for (const Allocations* failing : {&process_allocations, &heap_allocations}) {
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 20000; ++point) {
      SCOPED_TRACE(std::string(failing->name) + " " + std::to_string(point) + " of the set-up failed");
      Host host;
      const Outcome outcome = host.SetUp(*failing, point);
      completed = !outcome.allocationFailed;
      switch (outcome.ending) {
        case Ending::set_up:
          EXPECT_TRUE(HoldsSettings(host.services(), "File_Monitoring", cOASSettings::ser_id));
          EXPECT_TRUE(HoldsSettings(host.services(), "TrustedZoneTask", cTrustedZoneTaskSettings::ser_id));
          EXPECT_TRUE(host.Serves(ITaskManagerProvider::iid));
          EXPECT_TRUE(host.Serves(qor::IStructSerializer::iid));
          break;
        case Ending::set_up_failed:
          EXPECT_TRUE(outcome.allocationFailed);
          EXPECT_EQ(outcome.text.substr(0, setUpFailure.size()), setUpFailure);
          ++setUpFailures;
          break;
        case Ending::out_of_memory:
          EXPECT_TRUE(outcome.allocationFailed);
          break;
        case Ending::other_failure:
          ADD_FAILURE() << "failed with: " << outcome.text;
          break;
      }
    }
    EXPECT_TRUE(completed) << failing->name;
  }
  EXPECT_GT(setUpFailures, 0u);
}

}  // namespace
