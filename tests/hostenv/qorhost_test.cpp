/*
 * Exercises three helpers from qorhost directly, each made through Ref<...>::make: a
 * ServiceLocator that answers GetInterface per configured interface id, a CountingAllocator that
 * counts live blocks and can fail a chosen Alloc, and a RecordingTracer that hands out record
 * buffers through AllocateRecord and keeps what SubmitRecord passes back, by level. The tracer
 * tests cover asking about a level, growing a record, and refused or failed growth.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qorhost/allocator.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

using qorhost::CountingAllocator;
using qorhost::RecordingTracer;
using qorhost::Ref;
using qorhost::ServiceLocator;

// The locator gets one entry of each kind: an interface to hand out, a failure code to answer, and
// an id that succeeds with a null pointer; an id never configured answers not_found.
TEST(ServiceLocator, AnswersEachEntryAsConfigured) {
  auto locator = Ref<ServiceLocator>::make();
  auto allocator = Ref<CountingAllocator>::make();
  locator->provide(qor::IAllocator::iid, allocator.get());
  locator->fail(qor::ITracer::iid, qor::results::access_denied);
  locator->succeed_with_null(0x12345678);

  void* out = nullptr;
  ASSERT_EQ(locator->GetInterface(qor::IAllocator::iid, 0, &out), 0);
  EXPECT_EQ(out, static_cast<qor::IAllocator*>(allocator.get()));
  // The interface handed out is released here, before out is reused for the next calls.
  static_cast<qor::IAllocator*>(out)->Release();

  EXPECT_EQ(locator->GetInterface(qor::ITracer::iid, 0, &out), qor::results::access_denied);
  // out is made non-null first, so the next check shows the locator writes nullptr rather than
  // leaving out as it was.
  out = &out;
  EXPECT_EQ(locator->GetInterface(0x12345678, 0, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(locator->GetInterface(0x0badf00d, 0, &out), qor::results::not_found);
  // requests counts the calls for an id even when they fail: the tracer id was asked once and
  // answered access_denied.
  EXPECT_EQ(locator->requests(qor::ITracer::iid), 1u);
}

// fail_nth_alloc(2) fails only the second Alloc, and the failed one is not counted, so a and c
// make two live blocks and freeing both leaves zero.
TEST(CountingAllocator, CountsBlocksAndFailsTheNthAlloc) {
  auto allocator = Ref<CountingAllocator>::make();
  allocator->fail_nth_alloc(2);
  void* a = allocator->Alloc(10);
  void* b = allocator->Alloc(10);
  void* c = allocator->Alloc(10);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(allocator->live_blocks(), 2);
  allocator->Free(a);
  allocator->Free(c);
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(RecordingTracer, RecordsSubmittedTextUnderItsLevel) {
  auto tracer = Ref<RecordingTracer>::make();
  qor::trace_record_t record;
  ASSERT_EQ(tracer->AllocateRecord(700, &record, RecordingTracer::record_size), 0);
  ASSERT_NE(record.buffer, nullptr);
  // Five bytes with no terminator: the length given to SubmitRecord alone makes the recorded text.
  std::memcpy(record.buffer, "hello", 5);
  tracer->SubmitRecord(record.buffer, 5);
  ASSERT_EQ(tracer->records().size(), 1u);
  EXPECT_EQ(tracer->records()[0].level, 700);
  EXPECT_EQ(tracer->records()[0].text, "hello");
}

TEST(RecordingTracer, GrowsARecordKeepingItsText) {
  auto tracer = Ref<RecordingTracer>::make();
  qor::trace_record_t record;
  ASSERT_EQ(tracer->AllocateRecord(300, &record, 512), 0);
  std::memcpy(record.buffer, "abc", 3);
  // Calling AllocateRecord again on the same record with a bigger size grows it; the text written
  // before is kept, and texts(300) shows it stays under the first call's level, not 1000.
  ASSERT_EQ(tracer->AllocateRecord(1000, &record, 1024), 0);
  record.buffer[1023] = 'z';
  tracer->SubmitRecord(record.buffer, 3);
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{"abc"});
}

TEST(RecordingTracer, RefusesSwitchedOffLevelsAndFailedGrowth) {
  auto tracer = Ref<RecordingTracer>::make();
  // A null record with size 0 only asks whether the level is on, and the answer changes once
  // enable_level switches 800 off.
  EXPECT_EQ(tracer->AllocateRecord(800, nullptr, 0), qor::results::trace_level_ok);
  tracer->enable_level(800, false);
  EXPECT_EQ(tracer->AllocateRecord(800, nullptr, 0), qor::results::trace_level_prohibited);
  qor::trace_record_t record;
  EXPECT_NE(tracer->AllocateRecord(800, &record, 512), 0);
  EXPECT_EQ(record.buffer, nullptr);

  tracer->fail_growth(true);
  // With fail_growth set the first allocation still succeeds; the failed growth leaves a buffer
  // that can be submitted, and its empty text is kept under level 700.
  ASSERT_EQ(tracer->AllocateRecord(700, &record, 512), 0);
  EXPECT_NE(tracer->AllocateRecord(1000, &record, 1024), 0);
  tracer->SubmitRecord(record.buffer, 0);
  EXPECT_EQ(tracer->texts(700), std::vector<std::string>{""});
}

TEST(RecordingTracer, LogsEveryRequestAndRefusesToGrowARecordWithoutBuffer) {
  auto tracer = Ref<RecordingTracer>::make();
  // clear_buffer_on_growth makes growth succeed yet leave the buffer null; growing a record that
  // has no buffer then answers invalid_argument.
  tracer->clear_buffer_on_growth(true);
  qor::trace_record_t record;
  ASSERT_EQ(tracer->AllocateRecord(300, &record, 512), 0);
  ASSERT_EQ(tracer->AllocateRecord(1000, &record, 1024), 0);
  EXPECT_EQ(record.buffer, nullptr);
  EXPECT_EQ(tracer->AllocateRecord(1000, &record, 2048), qor::results::invalid_argument);
  EXPECT_EQ(record.buffer, nullptr);

  // allocate_requests logs all three calls, the refused one too, while nothing reached
  // SubmitRecord.
  const auto requests = tracer->allocate_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].level, 300);
  EXPECT_EQ(requests[1].size, 1024u);
  EXPECT_EQ(requests[2].level, 1000);
  EXPECT_EQ(tracer->submit_calls(), 0u);
  EXPECT_TRUE(tracer->records().empty());
}

}  // namespace
