#pragma once

#include <cstdint>

#include "qor/interfaces/io.h"
#include "qor/result.h"

// What travels around the argument bytes of a remote call: handles, the method word, the
// null-argument flags, the caller's priority and the result codes of the remoting facility.
namespace qor::remoting {

// Little-endian 32-bit word into 4 bytes and back.
void PutWord(uint8_t* out, uint32_t value) noexcept;
uint32_t GetWord(const uint8_t* in) noexcept;

// Names one exported object, or one interface facet of it, on the other side of a
// connection; 0 is no object. Sent as two 32-bit halves, low half first.
using RemoteHandle = uint64_t;

inline constexpr uint32_t HandleLow(RemoteHandle handle) noexcept { return static_cast<uint32_t>(handle); }
inline constexpr uint32_t HandleHigh(RemoteHandle handle) noexcept { return static_cast<uint32_t>(handle >> 32); }
inline constexpr RemoteHandle MakeHandle(uint32_t low, uint32_t high) noexcept {
  return RemoteHandle{high} << 32 | low;
}

// A handle as traces write it: "Cr-" or "Lc-" (bit 63), "Wh-" or "If-" (bit 62), then bits
// 0 to 59 in decimal.
struct HandleText {
  char text[32];
};
HandleText FormatHandle(RemoteHandle handle) noexcept;

// One proxied method. `methodId` is the method's virtual slot minus 3; `staticAttr` bits
// 0, 1 and 2 ask for the caller's thread, I/O and memory priority to travel with the call.
struct MethodDescriptor {
  uint32_t iid;
  uint16_t methodId;
  uint16_t staticAttr;
};

namespace method_words {
inline constexpr uint16_t method_id_mask = 0x0FFF;
// A CallPriority word ends the request.
inline constexpr uint16_t priority_flag = 0x8000;
// The remote QueryInterface of every interface.
inline constexpr uint16_t special_method = 1000;
}  // namespace method_words

inline constexpr uint16_t MethodWord(uint16_t methodId, bool with_priority) noexcept {
  return static_cast<uint16_t>((methodId & method_words::method_id_mask) |
                               (with_priority ? method_words::priority_flag : 0));
}
inline constexpr uint16_t MethodIdOf(uint32_t method_word) noexcept {
  return static_cast<uint16_t>(method_word & method_words::method_id_mask);
}
inline constexpr bool HasPriority(uint32_t method_word) noexcept {
  return (method_word & method_words::priority_flag) != 0;
}

// One bit per argument, the result code counting as argument 0: set when the argument is a
// null object. Only `bits` travels, as a little-endian word whose bit 31 is never used.
struct NullFlags {
  static constexpr uint32_t max_count = 30;
  static constexpr uint32_t invalid_bit = 0x80000000u;

  uint32_t bits = 0;
  uint32_t count = 0;

  // Consumes the next bit index, setting it for a null argument; the index.
  uint32_t Consume(bool is_null) noexcept {
    const uint32_t index = count++;
    if (is_null && index < 32) bits |= 1u << index;
    return index;
  }
  bool IsSet(uint32_t index) const noexcept { return index < 32 && (bits >> index & 1u) != 0; }
  // More indexes were consumed than a request may carry.
  bool Overflowed() const noexcept { return count > max_count; }
  void Reset() noexcept { bits = count = 0; }
};

// The caller's priorities, one code each; 0x40 asks for no change.
struct CallPriority {
  static constexpr uint8_t normal = 0x40;
  static constexpr uint8_t lowered_thread = 0x3F;
  static constexpr uint8_t lowered_io = 0x3E;
  static constexpr uint8_t lowered_memory = 0x3F;

  // Bits of `staticAttr` and of the lowered mask.
  static constexpr uint16_t thread_bit = 1;
  static constexpr uint16_t io_bit = 2;
  static constexpr uint16_t memory_bit = 4;
  static constexpr uint16_t all_bits = thread_bit | io_bit | memory_bit;

  uint8_t thread = normal;
  uint8_t io = normal;
  uint8_t memory = normal;
  uint8_t reserved = 0;

  // The calling thread's priorities for the fields `staticAttr` asks for; `lowered` receives
  // the mask of fields that are lowered, and only then is the word sent.
  static CallPriority Compute(uint16_t staticAttr, uint16_t* lowered) noexcept;

  uint32_t ToWord() const noexcept;
  static CallPriority FromWord(uint32_t word) noexcept;
};

// Runs a stub's call at the caller's lowered priorities: applies each field that `staticAttr`
// asks for and the caller sent lowered, and restores the saved values when it ends.
class PriorityScope {
 public:
  // `received` is null when the request carried no priority.
  PriorityScope(uint16_t staticAttr, const CallPriority* received) noexcept;
  ~PriorityScope();
  PriorityScope(const PriorityScope&) = delete;
  PriorityScope& operator=(const PriorityScope&) = delete;

  // The fields that were changed.
  uint16_t applied() const noexcept { return applied_; }

 private:
  int32_t saved_thread_ = 0;
  uint32_t saved_io_ = 2;
  uint32_t saved_memory_ = 5;
  uint16_t applied_ = 0;
};

// The remoting facility's failures and the codes of this format.
namespace codes {
// The request could not be built, sent or processed.
inline constexpr result_t request_failed = make_result(0x80020224);
// The reply could not be processed.
inline constexpr result_t reply_failed = make_result(0x80020226);
inline constexpr result_t method_not_found = make_result(0x80000057);
inline constexpr uint32_t remoting_facility = 2;
}  // namespace codes

// Which trailer word is read: the null flags reject a word with bit 31.
enum class TrailerWord { null_flags, priority };

// Takes the trailer word off the end of what `reader` has left: 0x8000005C when fewer than
// 4 bytes remain, 0x8000004C for a short read, 0x8000005B for null flags with bit 31 set.
// The reader keeps its position; its data ends 4 bytes earlier.
template <typename Reader>
result_t ReadTrailerWord(Reader& reader, TrailerWord which, uint32_t* word) noexcept {
  uint64_t position = 0;
  uint64_t size = 0;
  if (failed(reader.GetPosition(&position)) || failed(reader.GetSize(&size)) || size - position < 4)
    return results::invalid_size;
  uint8_t bytes[4] = {};
  uint32_t read = 0;
  if (const result_t sought = reader.Seek(IIO::seek_end, -4, nullptr); failed(sought)) return sought;
  if (failed(reader.Read(bytes, 4, &read)) || read != 4) return results::not_found;
  const uint32_t value = GetWord(bytes);
  if (which == TrailerWord::null_flags && (value & NullFlags::invalid_bit) != 0) return results::invalid_version;
  if (const result_t back = reader.Seek(IIO::seek_begin, static_cast<int64_t>(position), nullptr); failed(back)) return back;
  if (const result_t shortened = reader.ShortenEnd(4); failed(shortened)) return shortened;
  *word = value;
  return results::ok;
}

}  // namespace qor::remoting
