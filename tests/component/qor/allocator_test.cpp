/*
 * Tests the reference-counting pointer objptr_t and the allocator handle abi_v1_allocator against
 * a CountingAllocator that reports its references and live blocks. Each Ref starts with one
 * reference, so the counts checked are one higher than the pointers under test hold. A handle with
 * no host allocator falls back to the process heap, whose blocks are counted through
 * hostenv::win32.
 */
#include "qor/allocator.h"

#include <gtest/gtest.h>

#include <new>

#include "container_fixtures.h"
#include "qor/objptr.h"

namespace {

using qor::abi_v1_allocator;
using qor::objptr_t;
using qorhost::CountingAllocator;
using qorhost::Ref;

TEST(ObjPtr, CountsReferencesThroughCopyAssignmentAndRelease) {
  auto allocator = Ref<CountingAllocator>::make();
  {
    // Building from a raw pointer takes a new reference, so the count goes from the Ref's 1 to 2.
    objptr_t<qor::IAllocator> a(allocator.get());
    EXPECT_EQ(allocator->references(), 2u);
    objptr_t<qor::IAllocator> b = a;
    EXPECT_EQ(allocator->references(), 3u);
    // A move hands the reference over: the source becomes null and the count stays at 3.
    objptr_t<qor::IAllocator> c = std::move(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(allocator->references(), 3u);
    b = c;
    EXPECT_EQ(allocator->references(), 4u);
    b.swap(c);
    EXPECT_EQ(b, c);
    c.reset();
    EXPECT_EQ(allocator->references(), 3u);
    // detach gives up the reference without releasing it, and attach adopts it without taking
    // another, so the count stays at 3 across both.
    qor::IAllocator* const detached = b.detach();
    EXPECT_EQ(allocator->references(), 3u);
    const auto attached = objptr_t<qor::IAllocator>::attach(detached);
    EXPECT_EQ(allocator->references(), 3u);
  }
  // Leaving the scope releases a and attached; b was detached and c reset, so only the Ref's
  // reference is left.
  EXPECT_EQ(allocator->references(), 1u);
}

TEST(ObjPtr, AssignmentTakesTheNewReferenceBeforeReleasingTheOld) {
  // The holder keeps the only reference: releasing first would destroy what it assigns.
  auto only = objptr_t<qor::IAllocator>::attach(new CountingAllocator);
  // Assigning through a reference to itself, while it holds the only reference.
  const objptr_t<qor::IAllocator>& same = only;
  only = same;
  ASSERT_TRUE(only);
  // AddRef returning 2 shows exactly one reference survived the self-assignment; the Release puts
  // it back.
  EXPECT_EQ(only->AddRef(), 2u);
  only->Release();

  void* out = nullptr;
  ASSERT_EQ(only->QueryInterface(qor::IAllocator::iid, &out), 0);
  objptr_t<qor::IAllocator> looked_up;
  *looked_up.put_void() = out;
  EXPECT_EQ(looked_up, only);
}

TEST(AllocatorHandle, UsesTheHostAllocatorOrElseTheProcessHeap) {
  auto host = Ref<CountingAllocator>::make();
  const abi_v1_allocator held(host.get());
  const abi_v1_allocator heap;
  EXPECT_EQ(heap.get(), nullptr);
  EXPECT_EQ(held, abi_v1_allocator(host.get()));
  EXPECT_FALSE(held == heap);
  // Two references, the Ref and held; the temporary built for the comparison has already released
  // its own.
  EXPECT_EQ(host->references(), 2u);

  // The heap is shared by the whole process, so only the change from this snapshot is checked.
  const int64_t heap_blocks = hostenv::win32::heap_live_blocks();
  void* const from_host = held.allocate(24, 8);
  void* const from_heap = heap.allocate(24, 8);
  EXPECT_EQ(host->live_blocks(), 1);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks + 1);
  held.deallocate(from_host, 24, 8);
  heap.deallocate(from_heap, 24, 8);
  EXPECT_EQ(host->live_blocks(), 0);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks);
}

TEST(AllocatorHandle, ReportsExhaustionByNullOrByBadAlloc) {
  auto host = Ref<CountingAllocator>::make();
  const abi_v1_allocator held(host.get());
  // The very next allocation fails: allocate reports it as null, allocate_or_throw as
  // std::bad_alloc.
  host->fail_nth_alloc(1);
  EXPECT_EQ(held.allocate(8, 1), nullptr);
  host->fail_nth_alloc(1);
  EXPECT_THROW(held.allocate_or_throw(8), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(abi_v1_allocator().allocate_n<uint64_t>(3), std::bad_alloc);
  // 0x20000000 elements of 8 bytes make 2^32 bytes, too large for a 32-bit size, so this throws
  // before any block is taken.
  EXPECT_THROW(held.allocate_n<uint64_t>(0x20000000), std::bad_alloc);  // more than 32 bits of bytes
  EXPECT_EQ(host->live_blocks(), 0);

  auto recorder = Ref<qor_test::RecordingAllocator>::make();
  const abi_v1_allocator recording(recorder.get());
  // allocate_n<uint64_t>(3) asks for 3 times 8 = 24 bytes in one request, matching the size given
  // back.
  recording.deallocate(recording.allocate_n<uint64_t>(3), 24, 8);
  EXPECT_EQ(recorder->requests(), std::vector<uint32_t>{24});
}

}  // namespace
