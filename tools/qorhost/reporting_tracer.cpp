#include "reporting_tracer.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The buffer leads a level header that SubmitRecord reads back: the interface hands over
// only the buffer.
namespace {

struct Header {
  int32_t level;
};

constexpr size_t header_size = alignof(std::max_align_t);
static_assert(sizeof(Header) <= header_size);

char* TextOf(void* block) { return static_cast<char*>(block) + header_size; }
void* BlockOf(char* text) { return text - header_size; }

}  // namespace

qor::result_t ReportingTracer::AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) {
  if (level == grow_level) {
    if (record == nullptr || record->buffer == nullptr) return qor::results::invalid_argument;
    void* const grown = std::realloc(BlockOf(record->buffer), header_size + size);
    if (grown == nullptr) return qor::results::out_of_memory;
    record->buffer = TextOf(grown);
    return qor::results::ok;
  }
  const bool reported = level <= most_detailed_;
  if (record == nullptr && size == 0) return reported ? qor::results::trace_level_ok : qor::results::trace_level_prohibited;
  if (record == nullptr) return qor::results::invalid_argument;
  if (!reported) return qor::results::trace_level_prohibited;
  void* const block = std::malloc(header_size + size);
  if (block == nullptr) return qor::results::out_of_memory;
  static_cast<Header*>(block)->level = level;
  record->buffer = TextOf(block);
  return qor::results::ok;
}

void ReportingTracer::SubmitRecord(char* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  void* const block = BlockOf(buffer);
  {
    const std::lock_guard lock(output_);
    std::printf("trace %d: ", static_cast<int>(static_cast<Header*>(block)->level));
    std::fwrite(buffer, 1, size, stdout);
    std::putchar('\n');
  }
  std::free(block);
}
