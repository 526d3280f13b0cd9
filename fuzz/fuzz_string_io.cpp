// The IO object over a string that reads JSON text from outside and writes it: any sequence
// of reads, writes, seeks and size changes keeps position, size and contents as a plain
// model of a growable byte string says, refuses positions outside 0..2^64-1 and sizes beyond
// 32 bits, and leaves the object unchanged when it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qor/interfaces/io.h"
#include "helpers/string_io.h"

namespace {

using qor::IIO;

// Sizes between this and 2^32 would really be allocated; the sequence skips them.
constexpr uint64_t largest_allocated = 1u << 20;

// The operands of the operations, taken from the input as it goes on.
class Operands {
 public:
  Operands(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return next_ == size_; }

  uint64_t take(size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes && next_ < size_; ++i) value |= uint64_t{data_[next_++]} << (8 * i);
    return value;
  }

  // Mostly small values; a set high bit of the first byte takes eight bytes instead.
  uint64_t number() {
    const uint64_t first = take(1);
    if ((first & 0x80) != 0) return take(8);
    return first | take(1) << 7;
  }

  const uint8_t* bytes(size_t& count) {
    count = std::min(count, size_ - next_);
    const uint8_t* const start = data_ + next_;
    next_ += count;
    return start;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};

// What the object should hold.
struct Model {
  std::string bytes;
  uint64_t position = 0;

  // Whether the object takes a size change to this size.
  static bool fits(uint64_t size) { return size <= 0xFFFFFFFEu; }
};

bool would_allocate_much(uint64_t size) { return size > largest_allocated && size <= 0xFFFFFFFFu; }

void check_state(IIO* io, const qor::string8_t& target, const Model& model) {
  uint64_t size = 0;
  uint64_t position = 0;
  if (io->GetSize(&size) != 0 || size != model.bytes.size()) std::abort();
  if (io->GetPosition(&position) != 0 || position != model.position) std::abort();
  if (target.size() != model.bytes.size() ||
      (!model.bytes.empty() && std::memcmp(target.data(), model.bytes.data(), model.bytes.size()) != 0))
    std::abort();
}

void resize(Model& model, uint64_t size) { model.bytes.resize(static_cast<size_t>(size), '\0'); }

void run(IIO* io, const qor::string8_t& target, Operands& operands) {
  Model model;
  while (!operands.empty()) {
    switch (operands.take(1) % 5) {
      case 0: {
        size_t length = static_cast<size_t>(operands.take(1));
        std::vector<uint8_t> buffer(length + 1, 0xA5);
        uint32_t read = 0xFFFFFFFF;
        if (io->Read(buffer.data(), static_cast<uint32_t>(length), &read) != 0) std::abort();
        const uint64_t left = model.position < model.bytes.size() ? model.bytes.size() - model.position : 0;
        const uint64_t expected = std::min<uint64_t>(left, length);
        if (read != expected || buffer[read] != 0xA5) std::abort();
        if (read != 0 && std::memcmp(buffer.data(), model.bytes.data() + model.position, read) != 0) std::abort();
        model.position += read;
        break;
      }
      case 1: {
        size_t length = static_cast<size_t>(operands.take(1));
        const uint8_t* const bytes = operands.bytes(length);
        const uint64_t end = model.position + length;
        const bool wraps = end < model.position;
        const uint64_t grown = wraps ? std::numeric_limits<uint64_t>::max() : end;
        const bool grows = wraps || end > model.bytes.size();
        if (grows && would_allocate_much(grown) && Model::fits(grown)) break;
        uint32_t written = 0xFFFFFFFF;
        const qor::result_t result = io->Write(bytes, static_cast<uint32_t>(length), &written);
        if (grows && !Model::fits(grown)) {
          if (qor::succeeded(result)) std::abort();
          break;
        }
        if (result != 0 || written != length) std::abort();
        if (grows) resize(model, grown);
        if (length != 0) std::memcpy(model.bytes.data() + model.position, bytes, length);
        model.position = end;
        break;
      }
      case 2: {
        const uint32_t origin = static_cast<uint32_t>(operands.take(1) % 4);
        const auto offset = static_cast<int64_t>(operands.number());
        uint64_t answered = 0;
        const qor::result_t result = io->Seek(origin, offset, &answered);
        if (origin == 3) {
          if (result != 0 || answered != 0) std::abort();
          model.position = 0;
          break;
        }
        const uint64_t base = origin == IIO::seek_begin ? 0 : origin == IIO::seek_current ? model.position
                                                                                        : model.bytes.size();
        const __int128 moved = static_cast<__int128>(base) + offset;
        if (moved < 0 || moved > static_cast<__int128>(std::numeric_limits<uint64_t>::max())) {
          if (result != qor::results::invalid_argument) std::abort();
          break;
        }
        if (result != 0 || answered != static_cast<uint64_t>(moved)) std::abort();
        model.position = static_cast<uint64_t>(moved);
        break;
      }
      case 3: {
        const uint64_t size = operands.number();
        if (would_allocate_much(size) && Model::fits(size)) break;
        const qor::result_t result = io->SetSize(size);
        if (!Model::fits(size)) {
          if (qor::succeeded(result)) std::abort();
          break;
        }
        if (result != 0) std::abort();
        resize(model, size);
        break;
      }
      default:
        if (io->Flush() != 0) std::abort();
        break;
    }
    check_state(io, target, model);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x4000) return 0;
  qor::string8_t target;
  IIO* io = nullptr;
  if (qor::detail::string_io_t::Create(target, &io) != 0) std::abort();
  Operands operands(data, size);
  run(io, target, operands);
  if (io->Release() != 0) std::abort();
  return 0;
}
