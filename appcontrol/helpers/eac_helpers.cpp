#include "appcontrol/helpers/eac_helpers.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <memory>
#include <new>

#include "qor/exception/exception.h"
#include "qor/trace/trace_stream.h"

namespace appcontrol::common_helpers {

namespace {

constexpr const char helpers_file[] = "appcontrol/helpers/eac_helpers";

namespace lines {
constexpr int32_t decompress_without_tracer = 602;
constexpr int32_t decompress = 609;
constexpr int32_t compress_without_tracer = 619;
constexpr int32_t compress = 627;
}  // namespace lines

constexpr int32_t size_trace_level = 700;

[[noreturn]] void Fail(int32_t line) { throw qor::CheckFailedException(helpers_file, line); }

void TraceSize(qor::ITracer* tracer, const char* text, uint32_t size) {
  qor::trace_record_t record;
  if (!record.open(tracer, size_trace_level)) return;
  qor::trace_stream_t stream(record);
  stream << text << size;
  stream.submit();
}

void TraceSizeAndRate(qor::ITracer* tracer, const char* text, uint32_t size, double rate) {
  qor::trace_record_t record;
  if (!record.open(tracer, size_trace_level)) return;
  qor::trace_stream_t stream(record);
  stream << text << size << "; CompressionRate = ";
  stream.setf(qor::trace_stream_t::fixed, qor::trace_stream_t::floatfield);
  stream.precision(2);
  stream << rate;
  stream.submit();
}

struct DecompressionContextDeleter {
  void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};
using DecompressionContext = std::unique_ptr<ZSTD_DCtx, DecompressionContextDeleter>;

// Room for `needed` bytes of output whose header states `stated` (needed <= stated): the
// stated size halved as often as it still holds them. The room is then less than twice what
// has arrived, so a header that claims more than arrives costs in proportion to what does;
// and the last growth of an honest frame goes from at most half the stated size to all of
// it, so that the old and the new storage together stay within one and a half times it.
uint32_t RoomFor(uint32_t needed, uint32_t stated) {
  uint32_t room = stated;
  for (uint32_t halvings = 1; halvings < 32; ++halvings) {
    const auto smaller = static_cast<uint32_t>((uint64_t{stated} + (uint64_t{1} << halvings) - 1) >> halvings);
    if (smaller < needed) break;
    room = smaller;
  }
  return room;
}

// The content of the bytes, whose first frame's header states `stated` bytes. That header
// comes with the stored data and may claim more than the frames carry, so the output grows
// only as content actually arrives, and zstd's own window stays within its default limit.
// The content must be exactly the stated size; frames that end early, content beyond the
// size and any zstd error fail; lack of memory throws std::bad_alloc.
qor::blob_t DecompressFrames(const qor::blob_t& compressed, uint32_t stated) {
  const DecompressionContext context(ZSTD_createDCtx());
  if (!context) throw std::bad_alloc();
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  qor::blob_t bytes;
  std::array<uint8_t, 16384> chunk;
  for (;;) {
    ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
    const size_t left = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(left)) {
      if (ZSTD_getErrorCode(left) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      Fail(lines::decompress);
    }
    if (out.pos > stated - bytes.size()) Fail(lines::decompress);
    const auto needed = static_cast<uint32_t>(bytes.size() + out.pos);
    if (needed > bytes.capacity()) bytes.reserve(RoomFor(needed, stated));
    bytes.append(chunk.data(), chunk.data() + out.pos);
    // 0: a frame ended and all it held is out; a further frame may follow.
    if (left == 0 && in.pos == in.size) break;
    // Room left over with all input taken: zstd waits for input that never comes.
    if (in.pos == in.size && out.pos < out.size) Fail(lines::decompress);
  }
  if (bytes.size() != stated) Fail(lines::decompress);
  return bytes;
}

}  // namespace

qor::blob_t CompressEacRulesWithCategories(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& bytes) {
  if (tracer.get() == nullptr) Fail(lines::compress_without_tracer);
  TraceSize(tracer.get(), "[appcontrol::common_helpers::CompressEacRulesWithCategories] DecompressedBlob.size() = ",
            bytes.size());
  if (bytes.empty()) return bytes;

  qor::blob_t compressed;
  compressed.resize(static_cast<uint32_t>(ZSTD_compressBound(bytes.size())));
  const size_t size = ZSTD_compress(compressed.data(), compressed.size(), bytes.data(), bytes.size(), 0);
  if (size == 0 || ZSTD_isError(size)) Fail(lines::compress);
  compressed.resize(static_cast<uint32_t>(size));
  TraceSizeAndRate(tracer.get(),
                   "[appcontrol::common_helpers::CompressEacRulesWithCategories] CompressedBlob.size() = ",
                   compressed.size(), static_cast<double>(bytes.size()) / compressed.size());
  return compressed;
}

qor::blob_t DecompressEacRulesWithCategories(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& compressed) {
  if (tracer.get() == nullptr) Fail(lines::decompress_without_tracer);
  TraceSize(tracer.get(), "[appcontrol::common_helpers::DecompressEacRulesWithCategories] CompressedBlob.size() = ",
            compressed.size());
  if (compressed.empty()) return {};

  const unsigned long long stated = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
  if (stated == ZSTD_CONTENTSIZE_UNKNOWN || stated == ZSTD_CONTENTSIZE_ERROR || stated > max_rules_size)
    Fail(lines::decompress);
  // Not const: the bytes leave by a move, not by a second copy of the whole content.
  qor::blob_t bytes = DecompressFrames(compressed, static_cast<uint32_t>(stated));
  if (bytes.empty()) Fail(lines::decompress);
  TraceSizeAndRate(tracer.get(),
                   "[appcontrol::common_helpers::DecompressEacRulesWithCategories] DecompressedBlob.size() = ",
                   bytes.size(), static_cast<double>(bytes.size()) / compressed.size());
  return bytes;
}

}  // namespace appcontrol::common_helpers
