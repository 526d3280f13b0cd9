/*
 * Writes and reads 32-bit words least significant byte first, formats remote handles as text, and
 * carries call priority between caller and stub. CallPriority::Compute records which of the
 * thread, io and memory fields the calling thread has lowered for the fields a method's attributes
 * enable; ToWord and FromWord pack those codes into one word. On the stub side PriorityScope saves
 * the current values, lowers the fields received as lowered and restores them in its destructor.
 */
#include "wire_format.h"

#include <windows.h>

#include <cstdio>

#include "qor/system/thread_priority.h"

namespace qor::remoting {

// 0x12345678 is written as 78 56 34 12, and GetWord reads it back unchanged.
void PutWord(uint8_t* out, uint32_t value) noexcept {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* in) noexcept {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// Bit 63 selects "Cr-" or "Lc-" and bit 62 selects "Wh-" or "If-"; the low 60 bits follow in
// decimal, so a handle with only bit 63 set and value 5 reads "Cr-If-5", and bits 60 and 61 are
// not shown.
HandleText FormatHandle(RemoteHandle handle) noexcept {
  HandleText out{};
  const unsigned long long number = handle & ((RemoteHandle{1} << 60) - 1);
  std::snprintf(out.text, sizeof out.text, "%s%s%llu", (handle >> 63 & 1) != 0 ? "Cr-" : "Lc-",
                (handle >> 62 & 1) != 0 ? "Wh-" : "If-", number);
  return out;
}

namespace {

// Each field's values on the calling thread: normal first, lowered second.
struct PriorityField {
  uint16_t bit;
  int64_t normal;
  int64_t lowered;
  uint8_t lowered_code;
};

constexpr PriorityField thread_field{CallPriority::thread_bit, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_BELOW_NORMAL,
                                     CallPriority::lowered_thread};
constexpr PriorityField io_field{CallPriority::io_bit, 2, 0, CallPriority::lowered_io};
constexpr PriorityField memory_field{CallPriority::memory_bit, 5, 2, CallPriority::lowered_memory};

// A field counts as lowered only when the attribute enables it and the current value equals the
// lowered value exactly, so a thread below BELOW_NORMAL still codes as normal.
uint8_t Code(const PriorityField& field, uint16_t staticAttr, int64_t current, uint16_t& lowered) noexcept {
  if ((staticAttr & field.bit) == 0 || current != field.lowered) return CallPriority::normal;
  lowered |= field.bit;
  return field.lowered_code;
}

// A field is applied only when the stub's own attributes enable it and the received code is that
// field's lowered code.
bool Applies(const PriorityField& field, uint16_t staticAttr, uint8_t received) noexcept {
  return (staticAttr & field.bit) != 0 && received == field.lowered_code;
}

}  // namespace

// Reads the thread's values only for the fields the attributes name; `lowered` is optional and
// receives the mask of fields found lowered.
CallPriority CallPriority::Compute(uint16_t staticAttr, uint16_t* lowered) noexcept {
  CallPriority priority;
  uint16_t mask = 0;
  if ((staticAttr & all_bits) != 0) {
    if (staticAttr & thread_bit) priority.thread = Code(thread_field, staticAttr, system::GetThreadPriorityClamped(), mask);
    if (staticAttr & io_bit) priority.io = Code(io_field, staticAttr, system::GetThreadIoPriority(), mask);
    if (staticAttr & memory_bit) priority.memory = Code(memory_field, staticAttr, system::GetThreadPagePriority(), mask);
  }
  if (lowered) *lowered = mask;
  return priority;
}

// Thread code in the low byte, then io, memory and the reserved byte; FromWord undoes this
// exactly.
uint32_t CallPriority::ToWord() const noexcept {
  return uint32_t{thread} | uint32_t{io} << 8 | uint32_t{memory} << 16 | uint32_t{reserved} << 24;
}

CallPriority CallPriority::FromWord(uint32_t word) noexcept {
  CallPriority priority;
  priority.thread = static_cast<uint8_t>(word);
  priority.io = static_cast<uint8_t>(word >> 8);
  priority.memory = static_cast<uint8_t>(word >> 16);
  priority.reserved = static_cast<uint8_t>(word >> 24);
  return priority;
}

// Saves the current value of every field the attributes name even without a received priority, but
// changes, and later restores, only the fields it managed to lower.
PriorityScope::PriorityScope(uint16_t staticAttr, const CallPriority* received) noexcept {
  if (staticAttr & CallPriority::thread_bit) saved_thread_ = system::GetThreadPriorityClamped();
  if (staticAttr & CallPriority::io_bit) saved_io_ = system::GetThreadIoPriority();
  if (staticAttr & CallPriority::memory_bit) saved_memory_ = system::GetThreadPagePriority();
  if (received == nullptr) return;
  // A field that cannot be changed is not restored either.
  if (Applies(thread_field, staticAttr, received->thread) &&
      SetThreadPriority(GetCurrentThread(), static_cast<int>(thread_field.lowered)))
    applied_ |= CallPriority::thread_bit;
  if (Applies(io_field, staticAttr, received->io) &&
      succeeded(system::SetThreadInformation(static_cast<int32_t>(io_field.lowered), GetCurrentThread(),
                                             system::thread_io_priority)))
    applied_ |= CallPriority::io_bit;
  if (Applies(memory_field, staticAttr, received->memory) &&
      succeeded(system::SetThreadInformation(static_cast<int32_t>(memory_field.lowered), GetCurrentThread(),
                                             system::thread_page_priority)))
    applied_ |= CallPriority::memory_bit;
}

// Acts on the current thread, so the scope must end on the thread that created it.
PriorityScope::~PriorityScope() {
  if (applied_ & CallPriority::thread_bit) SetThreadPriority(GetCurrentThread(), saved_thread_);
  if (applied_ & CallPriority::io_bit)
    system::SetThreadInformation(static_cast<int32_t>(saved_io_), GetCurrentThread(), system::thread_io_priority);
  if (applied_ & CallPriority::memory_bit)
    system::SetThreadInformation(static_cast<int32_t>(saved_memory_), GetCurrentThread(), system::thread_page_priority);
}

}  // namespace qor::remoting
