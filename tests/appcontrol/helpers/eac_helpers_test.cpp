#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "appcontrol/helpers/eac_helpers.h"
#include "hostenv/win32_controls.h"
#include "qor/exception/exception.h"
#include "qorhost/tracer.h"

namespace {

using appcontrol::common_helpers::CompressEacRulesWithCategories;
using appcontrol::common_helpers::DecompressEacRulesWithCategories;

qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  bytes.append(text.begin(), text.end());
  return bytes;
}

std::string Text(const qor::blob_t& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A skippable frame of no content.
constexpr uint8_t skippable_frame[] = {0x50, 0x2A, 0x4D, 0x18, 0x00, 0x00, 0x00, 0x00};

std::string Rate(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", rate);
  return text;
}

class EacRulesBlob : public testing::Test {
 protected:
  // The line of the failure, or 0.
  int32_t FailureLine(const std::function<void()>& call) {
    try {
      call();
    } catch (const qor::CheckFailedException& e) {
      EXPECT_STREQ(e.file(), "appcontrol/helpers/eac_helpers");
      return e.line();
    }
    return 0;
  }

  qorhost::Ref<qorhost::RecordingTracer> recording_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  qor::objptr_t<qor::ITracer> tracer_{recording_.get()};
};

const char compress_trace[] = "[appcontrol::common_helpers::CompressEacRulesWithCategories] ";
const char decompress_trace[] = "[appcontrol::common_helpers::DecompressEacRulesWithCategories] ";

TEST_F(EacRulesBlob, EmptyBytesStayEmptyWithOneTrace) {
  EXPECT_TRUE(CompressEacRulesWithCategories(tracer_, qor::blob_t()).empty());
  EXPECT_TRUE(DecompressEacRulesWithCategories(tracer_, qor::blob_t()).empty());
  EXPECT_EQ(recording_->texts(700), (std::vector<std::string>{std::string(compress_trace) + "DecompressedBlob.size() = 0",
                                                              std::string(decompress_trace) + "CompressedBlob.size() = 0"}));
}

TEST_F(EacRulesBlob, RoundTripsAndTracesSizesWithTheRate) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ApplicationControl Version=\"\"><RuleCollection>";
  for (int i = 0; i < 40; ++i) xml += "<Rule State=\"Enabled\" Name=\"rule " + std::to_string(i) + "\"/>";
  xml += "</RuleCollection></ApplicationControl>\n";
  const qor::blob_t compressed = CompressEacRulesWithCategories(tracer_, Bytes(xml));
  ASSERT_FALSE(compressed.empty());
  ASSERT_LT(compressed.size(), xml.size());
  const qor::blob_t back = DecompressEacRulesWithCategories(tracer_, compressed);
  EXPECT_EQ(std::string(back.begin(), back.end()), xml);

  const std::string in = std::to_string(xml.size());
  const std::string out = std::to_string(compressed.size());
  const std::string rate = Rate(static_cast<double>(xml.size()) / compressed.size());
  EXPECT_EQ(recording_->texts(700),
            (std::vector<std::string>{std::string(compress_trace) + "DecompressedBlob.size() = " + in,
                                      std::string(compress_trace) + "CompressedBlob.size() = " + out +
                                          "; CompressionRate = " + rate,
                                      std::string(decompress_trace) + "CompressedBlob.size() = " + out,
                                      std::string(decompress_trace) + "DecompressedBlob.size() = " + in +
                                          "; CompressionRate = " + rate}));
  EXPECT_EQ(rate.size() - rate.find('.'), 3u);
}

TEST_F(EacRulesBlob, RefusesWhatIsNotAFrameOfAStatedSize) {
  const qor::blob_t not_a_frame = Bytes("<ApplicationControl/>");
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, not_a_frame); }), 609);

  const qor::blob_t frame = CompressEacRulesWithCategories(tracer_, Bytes(std::string(300, 'x')));
  qor::blob_t truncated(frame);
  truncated.resize(frame.size() - 1);
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, truncated); }), 609);

  // Magic number, then a single-segment header stating 1 GiB in four bytes, and one empty raw block.
  const qor::blob_t claims_a_gibibyte = {0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00};
  const uint64_t allocations = hostenv::win32::heap_allocations();
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, claims_a_gibibyte); }), 609);
  EXPECT_EQ(hostenv::win32::heap_allocations(), allocations);
}

// A header that states more than its frame carries costs nothing: the output only grows
// with content that arrives.
TEST_F(EacRulesBlob, AHeaderThatClaimsTheWholeCapButCarriesNothingCostsNoMemory) {
  const struct {
    const char* name;
    qor::blob_t frame;
  } cases[] = {
      // Single segment, content size 256 MiB in four bytes, one empty raw block.
      {"single segment", {0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00}},
      // A 1 KiB window, content size 256 MiB in four bytes, one empty raw block.
      {"small window", {0x28, 0xB5, 0x2F, 0xFD, 0x80, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t allocations = hostenv::win32::heap_allocations();
    EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, c.frame); }), 609);
    EXPECT_EQ(hostenv::win32::heap_allocations(), allocations);
  }
}

TEST_F(EacRulesBlob, TheContentMustBeExactlyTheStatedSize) {
  // Single segment, the content size in one byte, then one last raw block of three bytes.
  const auto frame = [](uint8_t stated) {
    return qor::blob_t{0x28, 0xB5, 0x2F, 0xFD, 0x20, stated, 0x19, 0x00, 0x00, 'a', 'b', 'c'};
  };
  EXPECT_EQ(Text(DecompressEacRulesWithCategories(tracer_, frame(3))), "abc");
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, frame(2)); }), 609);
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, frame(4)); }), 609);
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, frame(200)); }), 609);
  // No content, stated and carried alike, is no frame of rules: those are kept as empty bytes.
  const qor::blob_t no_content = {0x28, 0xB5, 0x2F, 0xFD, 0x20, 0x00, 0x01, 0x00, 0x00};
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, no_content); }), 609);

  // What follows the frame is decoded as well: an empty skippable frame adds nothing, bytes
  // that are no frame fail.
  qor::blob_t skippable = frame(3);
  skippable.append(std::begin(skippable_frame), std::end(skippable_frame));
  EXPECT_EQ(Text(DecompressEacRulesWithCategories(tracer_, skippable)), "abc");
  qor::blob_t trailing = frame(3);
  trailing.push_back('x');
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, trailing); }), 609);
}

TEST_F(EacRulesBlob, ContentLargerThanOneStepOfOutputRoundTrips) {
  std::string xml;
  for (uint32_t i = 0; xml.size() < 300000; ++i) xml += "<Rule Name=\"" + std::to_string(i * 2654435761u) + "\"/>";
  const qor::blob_t compressed = CompressEacRulesWithCategories(tracer_, Bytes(xml));
  EXPECT_EQ(Text(DecompressEacRulesWithCategories(tracer_, compressed)), xml);
}

// Rules XML of exactly `size` bytes.
std::string RulesOfSize(size_t size) {
  std::string xml;
  for (uint32_t i = 0; xml.size() < size; ++i) xml += "<Rule Name=\"" + std::to_string(i * 2654435761u) + "\"/>";
  xml.resize(size);
  return xml;
}

// A frame of the content whose header states `stated` bytes. Its window is smaller than the
// content, so the header is a descriptor of a four-byte size, a window byte, then the size.
qor::blob_t FrameStating(const std::string& content, uint32_t stated) {
  ZSTD_CCtx* const context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 17);
  qor::blob_t frame;
  frame.resize(static_cast<uint32_t>(ZSTD_compressBound(content.size())));
  const size_t size = ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(size));
  frame.resize(static_cast<uint32_t>(size));
  EXPECT_EQ(frame[4] & 0xE3, 0x80);
  for (int i = 0; i < 4; ++i) frame[6 + i] = static_cast<uint8_t>(stated >> (8 * i));
  return frame;
}

// An honest frame's output peaks at its content and half as much again, all growth and the
// return included; one that states more than it holds costs in proportion to the content
// that arrives, never to the size it states.
TEST_F(EacRulesBlob, PeakMemoryFollowsTheContentThatArrives) {
  // The C heap may round blocks up, large ones to whole pages; traces take a few small blocks.
  constexpr int64_t slack = 16384;
  const struct {
    const char* name;
    uint32_t content;
    uint32_t stated;
    double peak_per_content;
  } cases[] = {
      {"honest, a power of two", 2u << 20, 2u << 20, 1.5},
      {"honest, of no power of two", (3u << 20) + 12345, (3u << 20) + 12345, 1.5},
      {"states the largest size, holds far less", (5u << 20) / 4, uint32_t{appcontrol::common_helpers::max_rules_size},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = RulesOfSize(c.content);
    const qor::blob_t frame = FrameStating(content, c.stated);
    hostenv::win32::heap_start_measuring_bytes();
    if (c.content == c.stated) {
      EXPECT_EQ(DecompressEacRulesWithCategories(tracer_, frame).size(), c.content);
    } else {
      EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, frame); }), 609);
    }
    const int64_t peak = hostenv::win32::heap_stop_measuring_bytes();
    EXPECT_LE(peak, static_cast<int64_t>(c.content * c.peak_per_content) + slack);
  }
}

// The cap is the largest size a frame may state: such a frame is decoded, its output growing
// with what arrives until the content falls short of the size. One byte more is refused
// before anything is allocated.
TEST_F(EacRulesBlob, AFrameMayStateTheCapButNoMore) {
  constexpr auto cap = static_cast<uint32_t>(appcontrol::common_helpers::max_rules_size);
  const std::string content = RulesOfSize(200000);
  const qor::blob_t at_cap = FrameStating(content, cap);
  const qor::blob_t over_cap = FrameStating(content, cap + 1);
  const uint64_t before_cap = hostenv::win32::heap_allocations();
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, at_cap); }), 609);
  EXPECT_GT(hostenv::win32::heap_allocations(), before_cap) << "a frame stating the cap is refused at the cap";
  const uint64_t before_over = hostenv::win32::heap_allocations();
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(tracer_, over_cap); }), 609);
  EXPECT_EQ(hostenv::win32::heap_allocations(), before_over);
}

TEST_F(EacRulesBlob, NeedsATracer) {
  const qor::objptr_t<qor::ITracer> none;
  EXPECT_EQ(FailureLine([&] { CompressEacRulesWithCategories(none, Bytes("x")); }), 619);
  EXPECT_EQ(FailureLine([&] { DecompressEacRulesWithCategories(none, Bytes("x")); }), 602);
}

}  // namespace
