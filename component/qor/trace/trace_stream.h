#pragma once

#include <cstdint>

#include "qor/interfaces/tracer.h"
#include "qor/result_text.h"
#include "qor/text/format_spec.h"
#include "qor/types/string.h"

namespace qor {

// Formats one trace statement straight into the host's record buffer: 512 bytes at first,
// enlarged through the tracer as the text grows. Nothing here fails the caller: text that
// finds no room is dropped.
class trace_stream_t {
 public:
  // Formatting flags: the base field picks octal or hexadecimal (decimal otherwise), the
  // adjustment field left or internal padding (right otherwise).
  static constexpr uint32_t showbase = 0x08;
  static constexpr uint32_t left = 0x40;
  static constexpr uint32_t right = 0x80;
  static constexpr uint32_t internal = 0x100;
  static constexpr uint32_t dec = 0x200;
  static constexpr uint32_t oct = 0x400;
  static constexpr uint32_t hex = 0x800;
  static constexpr uint32_t scientific = 0x1000;
  static constexpr uint32_t fixed = 0x2000;
  static constexpr uint32_t adjustfield = left | right | internal;
  static constexpr uint32_t basefield = dec | oct | hex;
  static constexpr uint32_t floatfield = scientific | fixed;
  static constexpr uint32_t initial_flags = 0x201;

  // Level of the tracer call that enlarges a record.
  static constexpr int32_t grow_level = 1000;

  // Over an open record.
  explicit trace_stream_t(trace_record_t& record) noexcept;
  trace_stream_t(const trace_stream_t&) = delete;
  trace_stream_t& operator=(const trace_stream_t&) = delete;
  // Hands back a buffer that was never submitted, so the host gets every buffer back.
  ~trace_stream_t();

  void write(const char* bytes, uint32_t n) noexcept;
  // The fill character n times.
  void fill(uint32_t n) noexcept;
  // Room for n more bytes, counted as written; null when the record cannot grow that far,
  // in which case the text written so far is dropped too.
  char* reserve(uint32_t n) noexcept;
  // Detaches the buffer from the record and hands it with the text to the tracer; nothing
  // is called when the record has no buffer.
  void submit() noexcept;

  uint32_t flags() const noexcept { return flags_; }
  void setf(uint32_t bits, uint32_t mask) noexcept { flags_ = (flags_ & ~mask) | (bits & mask); }
  int32_t width() const noexcept { return width_; }
  // Applies to the next value written only.
  void width(int32_t w) noexcept { width_ = w; }
  int32_t precision() const noexcept { return precision_; }
  void precision(int32_t p) noexcept { precision_ = p; }
  char fill_char() const noexcept { return fill_; }
  void fill_char(char c) noexcept { fill_ = c; }

  uint32_t size() const noexcept { return size_; }
  uint32_t capacity() const noexcept { return capacity_; }

  // The spec that the flags, the width and the fill describe; the width is used up.
  text::format_spec_t take_spec() noexcept;

 private:
  trace_record_t* record_;
  char* buffer_;
  uint32_t capacity_;
  uint32_t size_;
  uint32_t flags_;
  int32_t precision_;
  int32_t width_;
  char fill_;
};

namespace detail {

// The site of a failed result check: file, line, the checked expression and the call.
struct check_result_site_t {
  const char* file;
  int32_t line;
  const char* expression;
  const char* text;
};

// A result code with the function that gives its text, if any.
struct result_text_t {
  result_t result;
  qor::result_text_t (*text)(result_t);
};

}  // namespace detail

// Padded to the width by the adjustment flags; null writes "(null)".
trace_stream_t& operator<<(trace_stream_t& stream, const char* text);
trace_stream_t& operator<<(trace_stream_t& stream, const string8_t& text);
trace_stream_t& operator<<(trace_stream_t& stream, char c);
// In the base of the flags, padded to the width.
trace_stream_t& operator<<(trace_stream_t& stream, int32_t value);
trace_stream_t& operator<<(trace_stream_t& stream, uint32_t value);
// printf's "%*.*e" when the float field says scientific, "%*.*f" otherwise, with the
// stream's width (used up) and precision.
trace_stream_t& operator<<(trace_stream_t& stream, double value);
// As UTF-8: surrogate pairs as 4 bytes, lone surrogates as the 3 bytes of their value.
trace_stream_t& operator<<(trace_stream_t& stream, const char16_t* text);
trace_stream_t& operator<<(trace_stream_t& stream, const string16_t& text);
// "0x" and eight lower-case hexadecimal digits.
trace_stream_t& operator<<(trace_stream_t& stream, const text::hex_id_t& id);
// Under the value's own spec, lower-case digits.
trace_stream_t& operator<<(trace_stream_t& stream, const text::hex_value_t& value);
// file ":" line "(" expression "),(" text ") failed: "
trace_stream_t& operator<<(trace_stream_t& stream, const detail::check_result_site_t& site);
// "0x" and eight hexadecimal digits, then " (" text ")" when there is a text.
trace_stream_t& operator<<(trace_stream_t& stream, const detail::result_text_t& result);

// UTF-16 units as UTF-8, reserved whole: the text is written entirely or not at all.
void write_utf16(trace_stream_t& stream, const char16_t* units, uint32_t n) noexcept;

// One record at the level made of the parts in order; nothing when the tracer is null or
// does not trace that level.
template <typename... Parts>
void trace_parts(ITracer* tracer, int32_t level, const Parts&... parts) noexcept {
  trace_record_t record;
  if (!record.open(tracer, level)) return;
  trace_stream_t stream(record);
  (stream << ... << parts);
  stream.submit();
}

}  // namespace qor
