/*
 * Keeps trace records in memory under one mutex. AllocateRecord opens a malloc'd buffer per record
 * and keeps it in open_ with its level; SubmitRecord copies the text into records_, frees the
 * buffer and drops the entry. A null record with zero size only asks whether a level is enabled,
 * and a call at grow_level enlarges an open buffer instead of opening one.
 */
#include "qorhost/tracer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qorhost/memory_failure.h"

namespace qorhost {

RecordingTracer::~RecordingTracer() {
  // Buffers handed out but never submitted are still owned by open_, so they are freed here.
  for (auto& [buffer, level] : open_) std::free(buffer);
}

qor::result_t RecordingTracer::AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) {
  std::lock_guard lock(mutex_);
  ++allocate_calls_;
  // The count rises before the work, so rejected requests are counted too.
  return AnswerMemoryFailure([&] { return allocate(level, record, size); });
}

qor::result_t RecordingTracer::allocate(int32_t level, qor::trace_record_t* record, uint32_t size) {
  // Every request is logged, level probes and rejected calls included.
  requests_.push_back(Request{level, size});
  if (record == nullptr && size == 0)
    return disabled_.count(level) ? qor::results::trace_level_prohibited : qor::results::trace_level_ok;
  if (record == nullptr) return qor::results::invalid_argument;

  if (level == grow_level) {
    // Enlarging needs the record's buffer: a record that lost it has nothing to keep.
    if (record->buffer == nullptr) return qor::results::invalid_argument;
    auto it = std::find_if(open_.begin(), open_.end(), [&](auto& e) { return e.first == record->buffer; });
    // A buffer not handed out here, or already submitted, is rejected.
    if (it == open_.end()) return qor::results::invalid_argument;
    // With this control on, growth frees the buffer and clears the record's pointer, so a later
    // submit finds no entry and records nothing.
    if (clear_on_growth_) {
      std::free(it->first);
      open_.erase(it);
      record->buffer = nullptr;
      return qor::results::ok;
    }
    if (fail_growth_) return qor::results::out_of_memory;
    // A failed realloc leaves the old block in place, so the entry still owns it and the record
    // stays usable after out_of_memory.
    char* grown = static_cast<char*>(std::realloc(it->first, size));
    if (grown == nullptr) return qor::results::out_of_memory;
    it->first = grown;
    record->buffer = grown;
    return qor::results::ok;
  }

  if (disabled_.count(level)) return qor::results::trace_level_prohibited;
  // The entry's room comes first, so that the buffer is never left without its entry.
  open_.reserve(open_.size() + 1);
  // Size 0 asks for one byte, so a null that malloc may return for zero bytes is never taken for
  // lack of memory.
  char* buffer = static_cast<char*>(std::malloc(std::max<uint32_t>(size, 1)));
  if (buffer == nullptr) return qor::results::out_of_memory;
  open_.emplace_back(buffer, level);
  record->buffer = buffer;
  return qor::results::ok;
}

void RecordingTracer::SubmitRecord(char* buffer, uint32_t size) {
  std::lock_guard lock(mutex_);
  ++submit_calls_;
  auto it = std::find_if(open_.begin(), open_.end(), [&](auto& e) { return e.first == buffer; });
  // An unknown buffer, such as one already submitted or freed by growth, is ignored and not
  // counted as lost.
  if (it == open_.end()) return;
  // A record that cannot be kept for lack of memory is lost, as the host's tracer loses it;
  // its buffer goes either way.
  try {
    records_.push_back(Record{it->second, std::string(buffer, size)});
  } catch (const std::bad_alloc&) {
    ++lost_records_;
  }
  std::free(buffer);
  open_.erase(it);
}

unsigned RecordingTracer::lost_records() const {
  std::lock_guard lock(mutex_);
  return lost_records_;
}

void RecordingTracer::enable_level(int32_t level, bool on) {
  std::lock_guard lock(mutex_);
  if (on)
    disabled_.erase(level);
  else
    disabled_.insert(level);
}

bool RecordingTracer::level_enabled(int32_t level) const {
  std::lock_guard lock(mutex_);
  return disabled_.count(level) == 0;
}

void RecordingTracer::fail_growth(bool on) {
  std::lock_guard lock(mutex_);
  fail_growth_ = on;
}

void RecordingTracer::clear_buffer_on_growth(bool on) {
  std::lock_guard lock(mutex_);
  clear_on_growth_ = on;
}

std::vector<RecordingTracer::Record> RecordingTracer::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> RecordingTracer::texts(int32_t level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& r : records_)
    if (r.level == level) out.push_back(r.text);
  return out;
}

unsigned RecordingTracer::allocate_calls() const {
  std::lock_guard lock(mutex_);
  return allocate_calls_;
}

std::vector<RecordingTracer::Request> RecordingTracer::allocate_requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

unsigned RecordingTracer::submit_calls() const {
  std::lock_guard lock(mutex_);
  return submit_calls_;
}

// Open buffers, disabled levels, the growth controls and lost_records_ are all kept.
void RecordingTracer::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  allocate_calls_ = 0;
  requests_.clear();
  submit_calls_ = 0;
}

}  // namespace qorhost
