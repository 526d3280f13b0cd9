#pragma once

#include <atomic>
#include <cstdint>

#include "qor/interfaces/io.h"
#include "qor/interfaces/service_locator.h"
#include "qor/types/string.h"

namespace qor::detail {

// An IO object over a framework string that the caller owns and keeps alive while the
// object lives: writes grow the string, reads and seeks move over it. It lives on the
// process heap and counts itself among the module's live objects.
class string_io_t final : public IIO {
 public:
  // A new object with one reference, bound to `target` at position 0. A failure answers the
  // mapped code and traces it through the locator's tracer when a locator is given.
  static result_t Create(string8_t& target, IIO** out, IServiceLocator* locator = nullptr) noexcept;

  uint32_t QOR_CALL AddRef() override;
  uint32_t QOR_CALL Release() override;
  // Ids 0 and 10 answer the object itself; any other id writes null.
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  result_t QOR_CALL Read(void* buffer, uint32_t length, uint32_t* read) override;
  result_t QOR_CALL Write(const void* data, uint32_t length, uint32_t* written) override;
  // A position outside 0..2^64-1 answers 0x80000046 and keeps the old one; an unknown origin
  // goes back to 0.
  result_t QOR_CALL Seek(uint32_t origin, int64_t offset, uint64_t* position) override;
  result_t QOR_CALL GetPosition(uint64_t* position) override;
  result_t QOR_CALL GetSize(uint64_t* size) override;
  // New bytes are zero; a size beyond 32 bits answers 0x80000041.
  result_t QOR_CALL SetSize(uint64_t size) override;
  result_t QOR_CALL Flush() override;

 private:
  explicit string_io_t(string8_t& target) noexcept : target_(&target) {}
  ~string_io_t() = default;

  string8_t* target_;
  uint64_t position_ = 0;
  std::atomic<int32_t> references_{1};
};

}  // namespace qor::detail
