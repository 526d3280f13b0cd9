/*
 * Formats trace text straight into the buffer of a record that is already open, enlarging it
 * through the tracer's AllocateRecord as needed. The operators take the stream's spec and write
 * through small adapters that funnel every byte into reserve. The expected order is: open a
 * record, build one stream over it, write to it, then submit. submit detaches the buffer before
 * handing it to SubmitRecord, so the destructor's later call hands nothing back a second time.
 */
#include "qor/trace/trace_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "qor/text/code_point.h"
#include "qor/text/format.h"
#include "qor/text/padded_write.h"

namespace qor {

// The capacity starts at the record's initial size because an opened record already holds a buffer
// of that size. A precision of 6 matches printf's default, and the initial flags select decimal.
trace_stream_t::trace_stream_t(trace_record_t& record) noexcept
    : record_(&record),
      buffer_(record.buffer),
      capacity_(trace_record_t::initial_size),
      size_(0),
      flags_(initial_flags),
      precision_(6),
      width_(0),
      fill_(' ') {}

trace_stream_t::~trace_stream_t() { submit(); }

char* trace_stream_t::reserve(uint32_t n) noexcept {
  // The sum is taken in 64 bits, so size_ + n cannot wrap; a total beyond UINT32_MAX is refused.
  const uint64_t needed = uint64_t{size_} + n;
  // A stream over a record that was never opened has nowhere to write.
  if (needed > UINT32_MAX || record_->tracer == nullptr) return nullptr;
  if (needed > capacity_) {
    // The capacity doubles (capped at UINT32_MAX) but grows to at least the size needed. For
    // example, capacity 512, size 500 and n 100 grow it to 1024, while n 2000 grows it to 2500.
    const uint32_t grown = static_cast<uint32_t>(std::max<uint64_t>(std::min<uint64_t>(uint64_t{capacity_} * 2, UINT32_MAX), needed));
    // On failure, size and capacity drop to 0, so the text so far is lost. A later reserve then
    // asks for exactly its own n again.
    if (record_->tracer->AllocateRecord(grow_level, record_, grown) != 0 || record_->buffer == nullptr) {
      buffer_ = record_->buffer;
      size_ = 0;
      capacity_ = 0;
      return nullptr;
    }
    buffer_ = record_->buffer;
    capacity_ = grown;
  }
  // The bytes count as written before the caller fills them, so every caller must fill all n of
  // them.
  char* const place = buffer_ + size_;
  size_ = static_cast<uint32_t>(needed);
  return place;
}

void trace_stream_t::write(const char* bytes, uint32_t n) noexcept {
  if (n == 0) return;
  if (char* const place = reserve(n)) std::memcpy(place, bytes, n);
}

void trace_stream_t::fill(uint32_t n) noexcept {
  if (n == 0) return;
  if (char* const place = reserve(n)) std::memset(place, fill_, n);
}

void trace_stream_t::submit() noexcept {
  char* const buffer = record_->buffer;
  record_->buffer = nullptr;
  buffer_ = nullptr;
  if (buffer != nullptr) record_->tracer->SubmitRecord(buffer, size_);
}

// The width is reset to 0, so it pads only the next value. If the oct and hex bits are both set,
// the base falls back to 10. Left alignment wins over internal, and the default is right.
text::format_spec_t trace_stream_t::take_spec() noexcept {
  text::format_spec_t spec;
  spec.width = std::exchange(width_, 0);
  const uint32_t base = flags_ & basefield;
  spec.base = base == oct ? 8 : base == hex ? 16 : 10;
  spec.align = (flags_ & left) ? text::align_left : (flags_ & internal) ? text::align_internal : text::align_right;
  spec.fill = static_cast<unsigned char>(fill_);
  spec.show_base = (flags_ & showbase) != 0;
  return spec;
}

namespace {

struct stream_units {
  trace_stream_t& stream;
  void operator()(const char* bytes, uint32_t n) const noexcept { stream.write(bytes, n); }
};

// This adapter reserves directly rather than calling fill(), because it must repeat the unit it is
// given, not the stream's fill character.
struct stream_fill {
  trace_stream_t& stream;
  void operator()(char unit, uint32_t n) const noexcept {
    if (char* const place = stream.reserve(n)) std::memset(place, unit, n);
  }
};

// Taking the spec uses up the width, so a width set beforehand pads only this text.
void write_padded_text(trace_stream_t& stream, const char* text, uint32_t length) {
  const text::format_spec_t spec = stream.take_spec();
  text::detail::write_padded<char>(spec.width, spec.align, static_cast<char>(spec.fill), nullptr, 0, length,
                                   stream_units{stream}, stream_fill{stream}, [&] {
                                     stream.write(text, length);
                                     return length;
                                   });
}

// The caller's spec is used instead of the stream's, so a pending width stays for the next value.
void write_hex(trace_stream_t& stream, const text::format_spec_t& spec, uint32_t value) {
  text::detail::write_unsigned<char>(spec, text::detail::stream_base_limit, text::narrow_fill(spec.fill), value, false,
                                     stream_units{stream}, stream_fill{stream});
}

// This uses a default spec with space fill: the stream's flags are ignored and its width is not
// used up.
void write_decimal(trace_stream_t& stream, int32_t value) {
  text::detail::write_signed<char>(text::format_spec_t{}, text::detail::stream_base_limit, ' ', value,
                                   stream_units{stream}, stream_fill{stream});
}

void write_hex8(trace_stream_t& stream, uint32_t value) {
  stream.write("0x", 2);
  write_hex(stream, text::hex_value_t(value, 8, '0').spec, value);
}

}  // namespace

// The first pass sums the exact UTF-8 length, counting one byte for each code point that cannot be
// encoded. The whole text is then reserved at once. For example, U+00E9 counts 2 bytes and a
// surrogate pair counts 4.
void write_utf16(trace_stream_t& stream, const char16_t* units, uint32_t n) noexcept {
  const char16_t* const end = units + n;
  uint64_t bytes = 0;
  for (const char16_t* p = units; p != end;) {
    const text::decoded_t c = text::utf16_decode(p, end);
    const uint32_t length = text::utf8_sequence_length(c.code_point);
    bytes += length ? length : 1;
    p += c.length;
  }
  // Empty input writes nothing, and if reserve fails, the earlier text of the record is dropped as
  // well.
  if (bytes == 0 || bytes > UINT32_MAX) return;
  char* out = stream.reserve(static_cast<uint32_t>(bytes));
  if (out == nullptr) return;
  for (const char16_t* p = units; p != end;) {
    const text::decoded_t c = text::utf16_decode(p, end);
    const uint32_t length = text::utf8_encode(c.code_point, out);
    // A code point that cannot be encoded becomes '?', which matches the one byte counted for it.
    if (length == 0) *out++ = '?';
    out += length;
    p += c.length;
  }
}

trace_stream_t& operator<<(trace_stream_t& stream, const char* text) {
  if (text == nullptr) text = "(null)";
  write_padded_text(stream, text, static_cast<uint32_t>(std::strlen(text)));
  return stream;
}

trace_stream_t& operator<<(trace_stream_t& stream, const string8_t& text) {
  write_padded_text(stream, text.data(), text.size());
  return stream;
}

// The character is written raw: there is no padding, and a pending width stays set.
trace_stream_t& operator<<(trace_stream_t& stream, char c) {
  stream.write(&c, 1);
  return stream;
}

trace_stream_t& operator<<(trace_stream_t& stream, int32_t value) {
  const text::format_spec_t spec = stream.take_spec();
  text::detail::write_signed<char>(spec, text::detail::stream_base_limit, static_cast<char>(spec.fill), value,
                                   stream_units{stream}, stream_fill{stream});
  return stream;
}

trace_stream_t& operator<<(trace_stream_t& stream, uint32_t value) {
  const text::format_spec_t spec = stream.take_spec();
  text::detail::write_unsigned<char>(spec, text::detail::stream_base_limit, static_cast<char>(spec.fill), value, false,
                                     stream_units{stream}, stream_fill{stream});
  return stream;
}

// The width goes to printf, so the fill character and alignment flags do not apply. A 128-byte
// stack buffer is tried first; for example, 1e300 in fixed notation with precision 6 needs 308
// characters and is formatted a second time into a heap buffer. A failed format or a failed
// allocation writes nothing.
trace_stream_t& operator<<(trace_stream_t& stream, double value) {
  const char* const format = (stream.flags() & trace_stream_t::floatfield) == trace_stream_t::scientific ? "%*.*e" : "%*.*f";
  const int32_t width = stream.take_spec().width;
  const int32_t precision = stream.precision();
  char small[128];
  const int length = std::snprintf(small, sizeof small, format, width, precision, value);
  if (length <= 0) return stream;
  if (static_cast<size_t>(length) < sizeof small) {
    stream.write(small, static_cast<uint32_t>(length));
    return stream;
  }
  // Fixed notation of a large value runs to hundreds of digits.
  const std::unique_ptr<char[]> large(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  if (large == nullptr) return stream;
  std::snprintf(large.get(), static_cast<size_t>(length) + 1, format, width, precision, value);
  stream.write(large.get(), static_cast<uint32_t>(length));
  return stream;
}

// Unlike the narrow overload, a null pointer gives length 0 and writes nothing.
trace_stream_t& operator<<(trace_stream_t& stream, const char16_t* text) {
  write_utf16(stream, text, text ? static_cast<uint32_t>(std::char_traits<char16_t>::length(text)) : 0);
  return stream;
}

trace_stream_t& operator<<(trace_stream_t& stream, const string16_t& text) {
  write_utf16(stream, text.data(), text.size());
  return stream;
}

// id.value is dereferenced, so it must point to a value.
trace_stream_t& operator<<(trace_stream_t& stream, const text::hex_id_t& id) {
  write_hex8(stream, *id.value);
  return stream;
}

trace_stream_t& operator<<(trace_stream_t& stream, const text::hex_value_t& value) {
  write_hex(stream, value.spec, value.value);
  return stream;
}

// The file goes through the string operator, so any pending width pads it, and a null file prints
// "(null)".
trace_stream_t& operator<<(trace_stream_t& stream, const detail::check_result_site_t& site) {
  stream << site.file << ":";
  write_decimal(stream, site.line);
  return stream << "(" << site.expression << "),(" << site.text << ") failed: ";
}

// Without a text function, or when it returns no text, only the hexadecimal code is written.
trace_stream_t& operator<<(trace_stream_t& stream, const detail::result_text_t& result) {
  write_hex8(stream, static_cast<uint32_t>(result.result));
  if (result.text == nullptr) return stream;
  const qor::result_text_t text = result.text(result.result);
  if (text.text == nullptr) return stream;
  stream.write(" (", 2);
  stream.write(text.text, static_cast<uint32_t>(text.length));
  stream.write(")", 1);
  return stream;
}

}  // namespace qor
