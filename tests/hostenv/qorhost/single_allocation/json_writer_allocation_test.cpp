#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "helpers/string_io.h"
#include "qor/objptr.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/ref_counted.h"
#include "single_allocation_failure.h"

namespace {

constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);

// Texts beyond ASCII, which the writer quotes through jsoncpp, long enough as escapes that
// the quoted text outgrows a short string.
const std::u16string path16 = u"C:\\Zo\u00eb\\\u0414\u0430\u043d\u043d\u044b\u0435\\\U0001F600 files";
const std::string name8 = "caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e";

// A document written through the host's writer, with its calls' first failure.
struct Written {
  std::string text;
  qor::result_t failure = qor::results::ok;
};

Written Write(uint64_t failedAllocation, bool& failed) {
  const auto storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  qor::string8_t out;
  qor::objptr_t<qor::IIO> io;
  EXPECT_EQ(qor::detail::string_io_t::Create(out, io.put()), 0);
  const qor::json_writer_options_t options{2, -1, 0};
  qor::objptr_t<qor::IDocumentWriter> writer;
  EXPECT_EQ(storage->CreateJsonWriter(io.get(), &options, writer.put()), 0);
  Written written;
  const auto answer = [&written](qor::result_t result) {
    if (qor::failed(result) && qor::succeeded(written.failure)) written.failure = result;
  };
  test_support::FailAllocation(failedAllocation);
  answer(writer->BeginObject(nullptr));
  answer(writer->WriteString16("path", path16.data(), static_cast<uint32_t>(path16.size())));
  answer(writer->WriteString8("name", name8.data(), static_cast<uint32_t>(name8.size())));
  answer(writer->EndObject());
  answer(writer->Complete());
  failed = test_support::AllocationFailed();
  test_support::FailAllocation(0);
  written.text.assign(out.data(), out.size());
  return written;
}

// The settings that the host program compares, and that the modules store, go through this
// writer: a text it could not write whole is out of memory, never a success with part of the
// text nor an unexpected failure.
TEST(JsonWriterWithOneFailedAllocation, AnswersOutOfMemoryOrWritesTheWholeText) {
  bool failed = false;
  const Written whole = Write(0, failed);
  ASSERT_EQ(whole.failure, qor::results::ok);
  ASSERT_NE(whole.text.find("\\ud83d\\ude00 files\""), std::string::npos) << whole.text;
  bool completed = false;
  unsigned memoryFailures = 0;
  for (uint64_t point = 1; !completed && point < 500; ++point) {
    SCOPED_TRACE("allocation " + std::to_string(point) + " failed");
    const Written written = Write(point, failed);
    completed = !failed;
    if (qor::succeeded(written.failure)) {
      EXPECT_EQ(written.text, whole.text);
    } else {
      EXPECT_EQ(written.failure, out_of_memory);
      ++memoryFailures;
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(memoryFailures, 0u);
}

}  // namespace
