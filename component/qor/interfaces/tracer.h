#pragma once

#include "qor/interfaces/object.h"

namespace qor {

struct ITracer;

// One trace statement's record: open while the tracer has set its buffer.
struct trace_record_t {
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

}  // namespace qor
