#include "reporting_tracer.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "qor/exception/handle_exception.h"
#include "qorhost/text_excerpt.h"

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

// What a failure's reason shows of itself.
constexpr size_t reason_limit = 160;

// A failure record is "[method] " and the exception's description, which ends with
// ". At file(line) ": the description alone says why.
std::string_view Reason(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    if (const size_t close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (const size_t at = text.rfind(". At "); at != std::string_view::npos && !text.empty() && text.back() == ')' &&
                                             text.find('(', at) != std::string_view::npos)
    text = text.substr(0, at);
  return text;
}

}  // namespace

bool ReportingTracer::Taken(int32_t level) const {
  return level <= most_detailed_ || level <= qor::failure_trace_level;
}

qor::result_t ReportingTracer::AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) {
  if (level == grow_level) {
    if (record == nullptr || record->buffer == nullptr) return qor::results::invalid_argument;
    void* const grown = std::realloc(BlockOf(record->buffer), header_size + size);
    if (grown == nullptr) return qor::results::out_of_memory;
    record->buffer = TextOf(grown);
    return qor::results::ok;
  }
  const bool taken = Taken(level);
  if (record == nullptr && size == 0) return taken ? qor::results::trace_level_ok : qor::results::trace_level_prohibited;
  if (record == nullptr) return qor::results::invalid_argument;
  if (!taken) return qor::results::trace_level_prohibited;
  void* const block = std::malloc(header_size + size);
  if (block == nullptr) return qor::results::out_of_memory;
  static_cast<Header*>(block)->level = level;
  record->buffer = TextOf(block);
  return qor::results::ok;
}

void ReportingTracer::SubmitRecord(char* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  void* const block = BlockOf(buffer);
  const int32_t level = static_cast<Header*>(block)->level;
  {
    const std::lock_guard lock(output_);
    if (level <= qor::failure_trace_level && first_failure_.empty()) {
      try {
        first_failure_ = qorhost::Excerpt(Reason({buffer, size}), reason_limit, qorhost::Quoting::none);
      } catch (const std::bad_alloc&) {
        first_failure_ = "(its reason did not fit in memory)";
      }
    }
    if (level <= most_detailed_) {
      std::printf("trace %d: ", static_cast<int>(level));
      std::fwrite(buffer, 1, size, stdout);
      std::putchar('\n');
    }
  }
  std::free(block);
}

std::string ReportingTracer::TakeFirstFailure() {
  const std::lock_guard lock(output_);
  std::string reason;
  reason.swap(first_failure_);
  return reason;
}
