#pragma once

#include "qor/interfaces/object.h"

namespace qor {

struct ITracer;

// One trace statement's record: open while the tracer has set its buffer.
struct trace_record_t {
  static constexpr uint32_t initial_size = 512;

  // Asks `tracer` for a buffer at `level`: this record when the level is traced, null when it
  // is not (or when there is no tracer), so that nothing is formatted in vain.
  trace_record_t* open(ITracer* tracer, int32_t level);

  char* buffer = nullptr;
  ITracer* tracer = nullptr;
};

struct ITracer : IObject {
  static constexpr uint32_t iid = 0x6ef3329bu;

  // Answers 0 and sets record->buffer (of `size` bytes) when `level` is traced. Level 1000
  // enlarges an open record's buffer, keeping its text. Level 800 with a null record and
  // size 0 probes whether level 800 is traced (0x80000079 when it is).
  virtual result_t QOR_CALL AllocateRecord(int32_t level, trace_record_t* record, uint32_t size) = 0;
  // Emits `size` bytes of the record's buffer and takes the buffer.
  virtual void QOR_CALL SubmitRecord(char* buffer, uint32_t size) = 0;
};

inline trace_record_t* trace_record_t::open(ITracer* with, int32_t level) {
  if (with == nullptr) return nullptr;
  buffer = nullptr;
  if (with->AllocateRecord(level, this, initial_size) != 0 || buffer == nullptr) return nullptr;
  tracer = with;
  return this;
}

}  // namespace qor
