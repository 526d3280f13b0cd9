#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>

#include "qorhost/module_loader.h"
#include "single_allocation_failure.h"

namespace {

// Whether the loader still has the module mapped.
bool Mapped(const std::filesystem::path& path) {
  void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

class ModuleLoadWithOneFailedAllocation : public testing::TestWithParam<const char*> {};

// A module's load runs its static initialisers inside the loader, where an exception has no
// caller to reach: it would leave the module mapped half made, the loader's lock taken and
// whatever the host held for the load. Each allocation of a load fails in turn, until a load
// needs no more: the module loads, or the loader refuses it, or the host's own part of the
// load runs out of memory, and nothing of the load stays (the leak checker sees the rest).
TEST_P(ModuleLoadWithOneFailedAllocation, LoadsOrIsRefused) {
  const std::filesystem::path path = std::filesystem::path(QOR_MODULE_DIR) / GetParam();
  bool completed = false;
  unsigned refusals = 0;
  for (uint64_t point = 1; !completed && point < 5000; ++point) {
    SCOPED_TRACE("allocation " + std::to_string(point) + " failed");
    test_support::FailAllocation(point);
    try {
      const qorhost::Module module(path);
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
    } catch (const qorhost::ModuleLoadError&) {
      test_support::FailAllocation(0);
      ++refusals;
    } catch (const std::bad_alloc&) {
      test_support::FailAllocation(0);
    }
    EXPECT_FALSE(Mapped(path));
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(refusals, 0u);
}

// Each module the host loads.
INSTANTIATE_TEST_SUITE_P(EachModule, ModuleLoadWithOneFailedAllocation,
                         testing::Values("setmorph.so", "setmorph_schema.so", "hallmark.so"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
