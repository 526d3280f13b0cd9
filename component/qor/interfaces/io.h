#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"

namespace qor {

// A byte stream with a position, such as the in-memory text that a JSON document is written
// into or read from.
struct IIO : IObject {
  static constexpr uint32_t iid = 10;

  // Origins of Seek.
  static constexpr uint32_t seek_begin = 0;
  static constexpr uint32_t seek_current = 1;
  static constexpr uint32_t seek_end = 2;

  // Copies up to `length` bytes from the position on and advances it; `read` (optional)
  // receives the count.
  virtual result_t QOR_CALL Read(void* buffer, uint32_t length, uint32_t* read) = 0;
  // Writes at the position, growing the stream as needed, and advances it.
  virtual result_t QOR_CALL Write(const void* data, uint32_t length, uint32_t* written) = 0;
  virtual result_t QOR_CALL Seek(uint32_t origin, int64_t offset, uint64_t* position) = 0;
  virtual result_t QOR_CALL GetPosition(uint64_t* position) = 0;
  virtual result_t QOR_CALL GetSize(uint64_t* size) = 0;
  virtual result_t QOR_CALL SetSize(uint64_t size) = 0;
  virtual result_t QOR_CALL Flush() = 0;
};

}  // namespace qor
