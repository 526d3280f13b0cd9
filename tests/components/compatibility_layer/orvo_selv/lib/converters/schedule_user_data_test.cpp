/*
 * Runs the two schedule user data converters, the framework scheduler's blob and the product's
 * vector, through the same cases by way of the pairs table. Each pair's writer answers its bytes
 * as text, and its reader takes StoredBytes built from text. The tests check the written text and
 * the round trip, and the defaults read from bad input. They also check the traces each conversion
 * leaves, a missing schema, a writer that fails partway, a host without tracer and failed
 * allocations. Each test clears tracer_ before each pair so that Traces sees only that pair's
 * records.
 */
#include "converters/schedule_user_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "task_conversion_fixture.h"

namespace {

namespace dsc = dremo_settings_compatibility;

using ScheduleUserData = dsc::Task::ScheduleUserData;
using ScheduleUserDataTest = TaskConversionTest;

// Stored bytes in both forms, made before the reader runs.
struct StoredBytes {
  // Both forms hold the text's characters with no terminating zero; building them here keeps their
  // allocations out of what a reader is charged with when allocations are failed.
  explicit StoredBytes(const std::string& text) : vector(ProductBytes(text)) { blob.append(text.begin(), text.end()); }

  qor::blob_t blob;
  cVector<uint8_t> vector;
};

// One writer and its reader; the writer's bytes are shown as text.
struct UserDataPair {
  const char* name;
  const char* writer;
  const char* reader;
  // The writer's bytes come back as a std::string, so they compare directly with stored_text and
  // an empty string means nothing was stored.
  std::function<std::string(qor::IServiceLocator*, const ScheduleUserData&)> write;
  std::function<ScheduleUserData(qor::IServiceLocator*, const StoredBytes&)> read_stored;

  // Copies the text into StoredBytes first, so this path allocates before read_stored runs; the
  // allocation test calls read_stored directly for that reason.
  ScheduleUserData read(qor::IServiceLocator* locator, const std::string& text) const {
    return read_stored(locator, StoredBytes(text));
  }
};

// The writer and reader strings are the prefixes the traces checked against Traces(700) begin
// with.
const UserDataPair pairs[] = {
    {"framework scheduler's blob", "[dremo_settings_compatibility::details::ScheduleUserDataToBlob] ",
     "[dremo_settings_compatibility::details::ScheduleUserDataFromBlob] ",
     [](qor::IServiceLocator* locator, const ScheduleUserData& data) {
       return Text(dsc::details::ScheduleUserDataToBlob(locator, data));
     },
     [](qor::IServiceLocator* locator, const StoredBytes& bytes) {
       return dsc::details::ScheduleUserDataFromBlob(locator, bytes.blob);
     }},
    {"product's vector", "[dremo_settings_compatibility::`anonymous-namespace'::ScheduleUserDataToVector] ",
     "[dremo_settings_compatibility::`anonymous-namespace'::ScheduleUserDataFromVector] ",
     [](qor::IServiceLocator* locator, const ScheduleUserData& data) {
       return Text(dsc::ScheduleUserDataToVector(locator, data));
     },
     [](qor::IServiceLocator* locator, const StoredBytes& bytes) {
       return dsc::ScheduleUserDataFromVector(locator, bytes.vector);
     }},
};
// Depends on the order of pairs: index 1 is the vector pair.
const UserDataPair& vector_pair = pairs[1];

// An output stream that takes half of the first write and then fails, as a host writer that
// streams its text may leave it.
class ShortWritingIO final : public qorhost::RefCounted<ShortWritingIO, qor::IIO> {
 public:
  // AddRef here is balanced by Release in the destructor, so the target outlives every forwarded
  // call.
  explicit ShortWritingIO(qor::IIO* target) : target_(target) { target_->AddRef(); }

  qor::result_t QOR_CALL Read(void* buffer, uint32_t length, uint32_t* read) override {
    return target_->Read(buffer, length, read);
  }
  // The first call forwards half the length, e.g. 48 of 48 bytes becomes 24, and reports what the
  // target wrote; every later call fails without reaching the target.
  qor::result_t QOR_CALL Write(const void* data, uint32_t length, uint32_t* written) override {
    if (wrote_) return qor::results::access_denied;
    wrote_ = true;
    return target_->Write(data, length / 2, written);
  }
  qor::result_t QOR_CALL Seek(uint32_t origin, int64_t offset, uint64_t* position) override {
    return target_->Seek(origin, offset, position);
  }
  qor::result_t QOR_CALL GetPosition(uint64_t* position) override { return target_->GetPosition(position); }
  qor::result_t QOR_CALL GetSize(uint64_t* size) override { return target_->GetSize(size); }
  qor::result_t QOR_CALL SetSize(uint64_t size) override { return target_->SetSize(size); }
  qor::result_t QOR_CALL Flush() override { return target_->Flush(); }

 private:
  ~ShortWritingIO() override { target_->Release(); }
  friend class qorhost::RefCounted<ShortWritingIO, qor::IIO>;

  qor::IIO* target_;
  bool wrote_ = false;
};

// The host's document storage whose writers write through a ShortWritingIO.
class ShortWritingStorage final : public qorhost::RefCounted<ShortWritingStorage, qor::IDocumentStorage> {
 public:
  // Each writer gets a new ShortWritingIO, so every writer's first write is cut short regardless
  // of earlier writers.
  qor::result_t QOR_CALL CreateJsonWriter(qor::IIO* io, const qor::json_writer_options_t* options,
                                          qor::IDocumentWriter** out) override {
    const qorhost::Ref<ShortWritingIO> short_io = qorhost::Ref<ShortWritingIO>::make(io);
    return storage_->CreateJsonWriter(short_io.get(), options, out);
  }
  // Parsing is left untouched, so only writing fails under this storage.
  qor::result_t QOR_CALL ParseJson(qor::IIO* io, uint32_t flags, qor::IDocument** out, qor::string8_t* error) override {
    return storage_->ParseJson(io, flags, out, error);
  }

 private:
  ~ShortWritingStorage() override = default;
  friend class qorhost::RefCounted<ShortWritingStorage, qor::IDocumentStorage>;

  qorhost::Ref<qorhost::JsonDocumentStorage> storage_ = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
};

// The exact text both writers produce for ScheduleUserData{true, 7}, with its members in this
// order.
constexpr char stored_text[] = R"({"scheduleTypeEx":7,"useAutorandomization":true})";

void ExpectData(const ScheduleUserData& data, bool useAutorandomization, uint32_t scheduleTypeEx) {
  EXPECT_EQ(data.useAutorandomization, useAutorandomization);
  EXPECT_EQ(data.scheduleTypeEx, scheduleTypeEx);
}

TEST_F(ScheduleUserDataTest, WrittenDataReadsBackThroughEitherPair) {
  for (const UserDataPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    tracer_->clear();
    const std::string bytes = pair.write(services(), ScheduleUserData{true, 7});
    // Exactly the text: no terminating zero.
    EXPECT_EQ(bytes, stored_text);
    EXPECT_EQ(bytes.size(), std::strlen(stored_text));
    ExpectData(pair.read(services(), bytes), true, 7);

    // At least two, because the vector pair's reader leaves a second trace of its own after the
    // conversion trace.
    const std::vector<std::string> traces = Traces(700);
    ASSERT_GE(traces.size(), 2u);
    EXPECT_EQ(traces[0], std::string(pair.writer) + "Convert to blob, userData = " + stored_text);
    EXPECT_EQ(traces[1], std::string(pair.reader) + "Convert from blob, userData = " + stored_text);
    // A successful round trip leaves no trace in Traces(300).
    EXPECT_TRUE(Traces(300).empty());
  }
}

// The vector reader leaves exactly two traces, and the last names only the flag: 1 when stored
// true, otherwise 0 whether the member is absent or the bytes are empty.
TEST_F(ScheduleUserDataTest, TheVectorReaderEndsWithTheAutorandomizationFlagAlone) {
  const struct {
    const char* stored;
    const char* last_trace;
  } cases[] = {
      {stored_text, "ScheduleUserData = {useAutorandomization = 1}"},
      {R"({"scheduleTypeEx":9})", "ScheduleUserData = {useAutorandomization = 0}"},
      {"", "ScheduleUserData = {useAutorandomization = 0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    tracer_->clear();
    vector_pair.read(services(), c.stored);
    const std::vector<std::string> traces = Traces(700);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces.back(), std::string(vector_pair.reader) + c.last_trace);
  }
}

// Every failed read answers {false, 0}. Empty bytes trace as "(empty)" and count as no failure,
// while text that is not JSON or is cut off, here the first 20 characters ending in a comma,
// leaves one failure. A single member keeps its value and the flag takes its default.
TEST_F(ScheduleUserDataTest, UnreadableOrPartialDataReadsAsTheDefaults) {
  const struct {
    const char* name;
    std::string stored;
    const char* traced;
    ScheduleUserData expected;
    size_t failures;
  } cases[] = {
      {"no bytes", "", "(empty)", {false, 0}, 0},
      {"not JSON", "no json here", "no json here", {false, 0}, 1},
      {"cut short", std::string(stored_text, 20), R"({"scheduleTypeEx":7,)", {false, 0}, 1},
      {"one member", R"({"scheduleTypeEx":5})", R"({"scheduleTypeEx":5})", {false, 5}, 0},
  };
  for (const UserDataPair& pair : pairs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(pair.name) + ", " + c.name);
      tracer_->clear();
      ExpectData(pair.read(services(), c.stored), c.expected.useAutorandomization, c.expected.scheduleTypeEx);
      // at(0) fails the test with an exception instead of reading past an empty vector.
      EXPECT_EQ(Traces(700).at(0), std::string(pair.reader) + "Convert from blob, userData = " + c.traced);
      EXPECT_EQ(Traces(300).size(), c.failures);
    }
  }
}

TEST_F(ScheduleUserDataTest, WithoutTheSchemaOfTheUserDataWritersStoreNothing) {
  // A provider with no registered metadata replaces the host's, so the JSON conversion cannot find
  // the user data's schema.
  const auto bare_provider = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  locator_->provide(qor::IMetaInfoProvider::iid, bare_provider.get());
  for (const UserDataPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    tracer_->clear();
    EXPECT_EQ(pair.write(services(), ScheduleUserData{true, 7}), "");
    const std::vector<std::string> failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(failures[0].rfind("meta::helpers::ToJson: ", 0), 0u) << failures[0];
    EXPECT_EQ(Traces(500), std::vector<std::string>{"meta::helpers::ToJson: problem meta for iid:0x082a4191"});
    // The writer still traces, with an empty userData, so the empty text is what gets stored.
    EXPECT_EQ(Traces(700), std::vector<std::string>{std::string(pair.writer) + "Convert to blob, userData = "});
  }
}

TEST_F(ScheduleUserDataTest, AWriterThatFailsHalfwayStoresNothing) {
  // All JSON writers the converters create now lose half their output and then fail.
  const auto short_writing = qorhost::Ref<ShortWritingStorage>::make();
  locator_->provide(qor::IDocumentStorage::iid, short_writing.get());
  for (const UserDataPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    tracer_->clear();
    EXPECT_EQ(pair.write(services(), ScheduleUserData{true, 7}), "");
    EXPECT_EQ(Traces(300).size(), 1u);
    EXPECT_EQ(Traces(500), std::vector<std::string>{"meta::helpers::ToJson: problem serialization for iid:0x082a4191"});
  }
}

TEST_F(ScheduleUserDataTest, AHostWithoutTracerStillConverts) {
  locator_->remove(qor::ITracer::iid);
  for (const UserDataPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    ExpectData(pair.read(services(), pair.write(services(), ScheduleUserData{true, 7})), true, 7);
    ExpectData(pair.read(services(), "no json here"), false, 0);
  }
  EXPECT_TRUE(tracer_->records().empty());
}

// Lack of memory leaves by std::bad_alloc, never as an empty text that would store a task
// without its user data: a writer struck at any allocation throws or answers the whole text,
// and nothing leaks.
TEST_F(ScheduleUserDataTest, LackOfMemoryLeavesByExceptionAndNeverStoresAPartialText) {
  for (const UserDataPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    const uint64_t before = hostenv::win32::heap_allocations();
    // A full write first counts its allocations, e.g. 12, so the loop below fails each of the 12
    // in turn.
    pair.write(services(), ScheduleUserData{true, 7});
    const uint64_t count = hostenv::win32::heap_allocations() - before;
    ASSERT_GT(count, 0u);
    for (uint64_t n = 1; n <= count; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
      // Taken before the write; bytes is destroyed when the try block ends, so a matching count
      // afterwards means nothing leaked.
      const int64_t live = hostenv::win32::heap_live_blocks();
      hostenv::win32::heap_fail_nth_allocation(n);
      try {
        const std::string bytes = pair.write(services(), ScheduleUserData{true, 7});
        // Failing is turned off before the check, so the test's own allocations are not failed.
        hostenv::win32::heap_fail_nth_allocation(0);
        EXPECT_EQ(bytes, stored_text);
      } catch (const std::bad_alloc&) {
        hostenv::win32::heap_fail_nth_allocation(0);
      }
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), live);
    }

    // The reader's first allocation copies the bytes.
    const StoredBytes stored(stored_text);
    // stored is already built, so the first allocation counted belongs to the reader.
    hostenv::win32::heap_fail_nth_allocation(1);
    EXPECT_THROW(pair.read_stored(services(), stored), std::bad_alloc);
    hostenv::win32::heap_fail_nth_allocation(0);
  }
}

}  // namespace
