// Every structure of the schema created, copied, moved and destroyed through its type
// operations, with and without failing allocations; nothing may leak.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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
  // Allocations from this source so far, failed ones included.
  uint64_t (*allocations)(qorhost::CountingAllocator&);
};

const FailureSource failure_sources[] = {
    {"heap", [](qorhost::CountingAllocator&, uint64_t n) { hostenv::win32::heap_fail_nth_allocation(n); },
     [](qorhost::CountingAllocator&) { return hostenv::win32::heap_allocations(); }},
    {"host allocator", [](qorhost::CountingAllocator& a, uint64_t n) { a.fail_nth_alloc(n); },
     [](qorhost::CountingAllocator& a) { return a.allocations(); }},
};

// Which of an attempt's `count` allocations to fail: each of them when they are few; for the
// large records, whose copies make hundreds, the first ones (where a partial build starts),
// the last ones (where it is nearly complete) and an even spread between. Always the same
// positions, so that a failure can be repeated.
std::vector<uint64_t> positions_to_fail(uint64_t count) {
  constexpr uint64_t each_up_to = 48;
  constexpr uint64_t first = 16;
  constexpr uint64_t last = 8;
  constexpr uint64_t between = each_up_to - first - last;
  std::vector<uint64_t> positions;
  if (count <= each_up_to) {
    for (uint64_t n = 1; n <= count; ++n) positions.push_back(n);
    return positions;
  }
  for (uint64_t n = 1; n <= first; ++n) positions.push_back(n);
  for (uint64_t i = 1; i <= between; ++i) positions.push_back(first + i * (count - first - last) / (between + 1));
  for (uint64_t n = count - last + 1; n <= count; ++n) positions.push_back(n);
  return positions;
}

// Runs `attempt` once without failure to count its allocations from each source, then makes
// each chosen one of them fail in turn. A struck attempt must fail as a whole and leak
// nothing. `check` looks at what each attempt left, told whether it succeeded.
template <typename Attempt, typename Check>
void SweepFailures(qorhost::CountingAllocator& allocator, Attempt&& attempt, Check&& check) {
  for (const FailureSource& source : failure_sources) {
    SCOPED_TRACE(source.name);
    const uint64_t before = source.allocations(allocator);
    const bool completed = attempt();
    const uint64_t count = source.allocations(allocator) - before;
    ASSERT_TRUE(completed) << "the attempt fails without a failed allocation";
    check(true);
    for (const uint64_t n : positions_to_fail(count)) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
      const int64_t heap = hostenv::win32::heap_live_blocks();
      const int64_t host = allocator.live_blocks();
      const uint64_t calls = source.allocations(allocator);
      source.arm(allocator, n);
      const bool succeeded = attempt();
      source.arm(allocator, 0);
      EXPECT_GE(source.allocations(allocator) - calls, n) << "the attempt stopped before the failed allocation";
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

    for (const void* const from : {static_cast<const void*>(nullptr), static_cast<const void*>(source)}) {
      SCOPED_TRACE(from == nullptr ? "Create a default instance" : "Create a copy");
      SweepFailures(
          *allocator_,
          [&] {
            void* const created = ops()->Create(from, allocator_.get());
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
