// Every structure of the schema created, copied, moved and destroyed through its type
// operations, with and without failing allocations; nothing may leak.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <windows.h>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"

namespace {

using qor::StructDescriptor;

std::string describe(const StructDescriptor* d) {
  char id[16];
  std::snprintf(id, sizeof id, "0x%08x ", d->serId);
  return id + std::string(d->name);
}

class Lifecycle : public ::testing::Test {
 protected:
  // Runs `check` for every structure of the schema; each must give back all its memory.
  template <typename Check>
  void ForEachStructure(Check&& check) {
    for (const StructDescriptor* descriptor : schema::AllDescriptors()) {
      SCOPED_TRACE(describe(descriptor));
      descriptor_ = descriptor;
      const int64_t heap_before = hostenv::win32::heap_live_blocks();
      check();
      hostenv::win32::heap_fail_nth_allocation(0);
      allocator_->fail_nth_alloc(0);
      EXPECT_EQ(allocator_->live_blocks(), 0);
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
    }
  }

  const StructDescriptor* d() const { return descriptor_; }
  const qor::TypeOps* ops() const { return descriptor_->typeOps; }

  // An instance with every member set, owned by the test.
  void* make_filled() {
    void* const object = ops()->Create(nullptr, allocator_.get());
    EXPECT_NE(object, nullptr);
    schema_test::Fill(d(), object, allocator_.get());
    return object;
  }
  void release(void* object) {
    ops()->Destroy(object);
    allocator_->Free(object);
  }

  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
  const StructDescriptor* descriptor_ = nullptr;
};

// Raw memory for Construct, aligned for any member.
struct Place {
  explicit Place(uint32_t size) : storage((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {}
  void* get() { return storage.data(); }
  std::vector<std::max_align_t> storage;
};

TEST_F(Lifecycle, CreateCopyMoveDestroy) {
  ForEachStructure([&] {
    void* const source = make_filled();
    ASSERT_NE(source, nullptr);

    void* const created_default = ops()->Create(nullptr, allocator_.get());
    Place place(d()->size);
    ops()->Construct(place.get(), nullptr);
    EXPECT_TRUE(schema_test::Equal(d(), created_default, place.get())) << "Create and Construct give one default";

    void* const copy = ops()->Create(source, allocator_.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(schema_test::Equal(d(), source, copy));

    ops()->CopyAssign(source, created_default);
    EXPECT_TRUE(schema_test::Equal(d(), source, created_default));

    EXPECT_TRUE(ops()->MoveAssign(copy, place.get()));
    EXPECT_TRUE(schema_test::Equal(d(), source, place.get()));
    EXPECT_TRUE(schema_test::Emptied(d(), copy));
    EXPECT_TRUE(ops()->MoveAssign(place.get(), place.get())) << "a move onto itself keeps the content";
    EXPECT_TRUE(schema_test::Equal(d(), source, place.get()));

    ops()->Destroy(place.get());
    release(copy);
    release(created_default);
    release(source);
  });
}

TEST_F(Lifecycle, CreateAnswersNullWhenTheAllocatorGivesNothing) {
  ForEachStructure([&] {
    EXPECT_EQ(ops()->Create(nullptr, nullptr), nullptr);
    allocator_->fail_nth_alloc(1);
    const uint64_t calls = allocator_->allocations();
    EXPECT_EQ(ops()->Create(nullptr, allocator_.get()), nullptr);
    EXPECT_EQ(allocator_->allocations(), calls + 1) << "nothing else is tried";
  });
}

// Where an allocation can be made to fail: the process heap (strings and vectors) or the
// host's allocator (instances and held structures).
struct FailureSource {
  const char* name;
  void (*arm)(qorhost::CountingAllocator&, uint64_t n);
  // Whether the armed failure struck during the attempt.
  bool (*struck)(qorhost::CountingAllocator&, uint64_t allocations_before, uint64_t n);
};

const FailureSource failure_sources[] = {
    {"heap", [](qorhost::CountingAllocator&, uint64_t n) { hostenv::win32::heap_fail_nth_allocation(n); },
     [](qorhost::CountingAllocator&, uint64_t, uint64_t) {
       // An unstruck failure is still armed for the next block, which this probe takes.
       void* const probe = HeapAlloc(GetProcessHeap(), 0, 1);
       if (probe == nullptr) return false;
       HeapFree(GetProcessHeap(), 0, probe);
       return true;
     }},
    {"host allocator", [](qorhost::CountingAllocator& a, uint64_t n) { a.fail_nth_alloc(n); },
     [](qorhost::CountingAllocator& a, uint64_t before, uint64_t n) { return a.allocations() - before >= n; }},
};

// Makes the 1st, 2nd, ... allocation of `attempt` fail, from each source, until an attempt
// runs without the failure striking. A struck attempt must fail as a whole and leak nothing.
// `check` then looks at what the attempt left, told whether it succeeded.
template <typename Attempt, typename Check>
void SweepFailures(qorhost::CountingAllocator& allocator, Attempt&& attempt, Check&& check) {
  for (const FailureSource& source : failure_sources) {
    for (uint64_t n = 1;; ++n) {
      ASSERT_LT(n, 10000u) << "the attempt never completes";
      SCOPED_TRACE(std::string(source.name) + " allocation " + std::to_string(n));
      const int64_t heap = hostenv::win32::heap_live_blocks();
      const int64_t host = allocator.live_blocks();
      const uint64_t calls = allocator.allocations();
      source.arm(allocator, n);
      const bool succeeded = attempt();
      const bool struck = source.struck(allocator, calls, n);
      source.arm(allocator, 0);
      if (!struck) {
        EXPECT_TRUE(succeeded);
        check(succeeded);
        break;
      }
      EXPECT_FALSE(succeeded) << "an allocation failed but the operation reported success";
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap) << "heap blocks leaked";
      EXPECT_EQ(allocator.live_blocks(), host) << "allocator blocks leaked";
      check(succeeded);
    }
  }
}

TEST_F(Lifecycle, EveryFailedAllocationFailsTheOperationCleanly) {
  ForEachStructure([&] {
    void* const source = make_filled();
    ASSERT_NE(source, nullptr);
    void* const pristine = ops()->Create(nullptr, allocator_.get());
    void* const target = ops()->Create(nullptr, allocator_.get());
    ASSERT_NE(target, nullptr);

    {
      SCOPED_TRACE("Create a default instance");
      SweepFailures(
          *allocator_,
          [&] {
            void* const created = ops()->Create(nullptr, allocator_.get());
            if (created) release(created);
            return created != nullptr;
          },
          [](bool) {});
    }
    {
      SCOPED_TRACE("Create a copy");
      SweepFailures(
          *allocator_,
          [&] {
            void* const created = ops()->Create(source, allocator_.get());
            if (created) release(created);
            return created != nullptr;
          },
          [](bool) {});
    }
    {
      SCOPED_TRACE("Construct a copy");
      Place place(d()->size);
      SweepFailures(
          *allocator_,
          [&] {
            try {
              ops()->Construct(place.get(), source);
            } catch (const std::bad_alloc&) {
              return false;
            }
            ops()->Destroy(place.get());
            return true;
          },
          [](bool) {});
    }
    {
      SCOPED_TRACE("CopyAssign");
      SweepFailures(
          *allocator_,
          [&] {
            try {
              ops()->CopyAssign(source, target);
            } catch (const std::bad_alloc&) {
              return false;
            }
            return true;
          },
          [&](bool succeeded) {
            if (!succeeded) {
              EXPECT_TRUE(schema_test::Equal(d(), target, pristine)) << "the target is unchanged";
              return;
            }
            EXPECT_TRUE(schema_test::Equal(d(), target, source));
            ops()->CopyAssign(pristine, target);
          });
    }
    release(target);
    release(pristine);
    release(source);
  });
}

}  // namespace
