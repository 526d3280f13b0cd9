#include "appcontrol/helpers/eac_helpers.h"

#include <zstd.h>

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
  qor::blob_t bytes;
  bytes.resize(static_cast<uint32_t>(stated));
  const size_t size = ZSTD_decompress(bytes.data(), bytes.size(), compressed.data(), compressed.size());
  if (size == 0 || ZSTD_isError(size)) Fail(lines::decompress);
  bytes.resize(static_cast<uint32_t>(size));
  TraceSizeAndRate(tracer.get(),
                   "[appcontrol::common_helpers::DecompressEacRulesWithCategories] DecompressedBlob.size() = ",
                   bytes.size(), static_cast<double>(bytes.size()) / compressed.size());
  return bytes;
}

}  // namespace appcontrol::common_helpers
