#include "reporting_tracer.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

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
// ". At file(line) ": the description alone says why, and a check that failed without a
// message has only its location to say where.
std::string_view Reason(std::string_view text) {
  if (!text.empty() && text.front() == '[') {
    if (const size_t close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (const size_t at = text.rfind(". At "); at != std::string_view::npos && !text.empty() && text.back() == ')' &&
                                             text.find('(', at) != std::string_view::npos)
    text = at == 0 ? text.substr(2) : text.substr(0, at);
  return text;
}

}  // namespace

bool ReportingTracer::Taken(int32_t level) const {
  return level <= most_detailed_ || level <= qor::failure_trace_level;
}

void ReportingTracer::NoteLost(int32_t level) {
  if (level > qor::failure_trace_level) return;
  const std::lock_guard lock(output_);
  if (first_failure_.empty()) first_failure_lost_ = true;
}

qor::result_t ReportingTracer::AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) noexcept {
  if (level == grow_level) {
    if (record == nullptr || record->buffer == nullptr) return qor::results::invalid_argument;
    void* const grown = std::realloc(BlockOf(record->buffer), header_size + size);
    if (grown == nullptr) {
      // The stream drops the text it had: what the record ends with is not why.
      NoteLost(static_cast<Header*>(BlockOf(record->buffer))->level);
      return qor::results::out_of_memory;
    }
    record->buffer = TextOf(grown);
    return qor::results::ok;
  }
  const bool taken = Taken(level);
  if (record == nullptr && size == 0) return taken ? qor::results::trace_level_ok : qor::results::trace_level_prohibited;
  if (record == nullptr) return qor::results::invalid_argument;
  if (!taken) return qor::results::trace_level_prohibited;
  void* const block = std::malloc(header_size + size);
  if (block == nullptr) {
    NoteLost(level);
    return qor::results::out_of_memory;
  }
  static_cast<Header*>(block)->level = level;
  record->buffer = TextOf(block);
  return qor::results::ok;
}

void ReportingTracer::SubmitRecord(char* buffer, uint32_t size) noexcept {
  if (buffer == nullptr) return;
  void* const block = BlockOf(buffer);
  const int32_t level = static_cast<Header*>(block)->level;
  {
    const std::lock_guard lock(output_);
    if (level <= qor::failure_trace_level && first_failure_.empty() && !first_failure_lost_) {
      try {
        first_failure_ = qorhost::Excerpt(Reason({buffer, size}), reason_limit, qorhost::Quoting::none);
      } catch (const std::bad_alloc&) {
        // Noting it must not allocate: memory may stay short.
        first_failure_lost_ = true;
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

ReportingTracer::FirstFailure ReportingTracer::TakeFirstFailure() {
  const std::lock_guard lock(output_);
  FirstFailure first;
  first.reason.swap(first_failure_);
  first.lostForMemory = std::exchange(first_failure_lost_, false);
  return first;
}
