/*
 * Keeps a growable UTF-16 string whose buffer, once reserve allocates it, holds one unit beyond
 * the capacity for the terminator. Text in other code pages enters through a fetched import
 * function and leaves through a fetched export function. assign, erase and Export check their
 * ranges with CheckRange first. SecureClear and the export buffer's reset wipe memory that may
 * have held a secret.
 */
#include "components/compatibility_layer/tollen/string_obj.h"

#include <cstring>
#include <new>
#include <utility>

#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/types/secure_zero.h"

cStringObj::cStringObj(const char16_t* text) noexcept { assign(text, tollen::code_pages::utf16); }

cStringObj::cStringObj(const char* text) noexcept { assign(text, tollen::code_pages::narrow_text); }

cStringObj::cStringObj(const cStringObj& other) noexcept { assign(other); }

cStringObj::cStringObj(cStringObj&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_length(std::exchange(other.m_length, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

cStringObj& cStringObj::operator=(cStringObj&& other) noexcept {
  if (this != &other) {
    release();
    m_data = std::exchange(other.m_data, nullptr);
    m_length = std::exchange(other.m_length, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

cStringObj::~cStringObj() { release(); }

void cStringObj::release() noexcept {
  tq::FreeMemory(m_data);
  m_data = nullptr;
  m_length = 0;
  m_capacity = 0;
}

// Resolves whole_text to the rest of the string from position, then requires the span to lie
// inside, summing in 64 bits so it cannot wrap. For length 5, position 2 and whole_text, count
// becomes 3 and 2 + 3 <= 5 passes.
bool cStringObj::CheckRange(const cStringObj& string, uint32_t& position, uint32_t& count) noexcept {
  if (count == whole_text) count = string.m_length - position;
  return position <= string.m_length && uint64_t{position} + count <= string.m_length;
}

qor::result_t cStringObj::reserve(uint32_t n) noexcept {
  if (m_capacity >= n) return qor::results::ok;
  // Once a buffer exists, growth is by half again. Capacity 10 asked for 20 gets 30 units,
  // allocated as 31 units (62 bytes) with the terminator. On failure m_data and m_capacity are not
  // updated.
  const uint64_t request = m_capacity != 0 ? uint64_t{n} + n / 2 : n;
  if (compatibility_layer::TollenRoot() == nullptr) return qor::results::not_initialized;
  if (request > max_request) return qor::results::invalid_argument;
  void* grown = nullptr;
  const qor::result_t reallocated =
      tq::ReallocateMemory(&grown, m_data, static_cast<uint32_t>(request * sizeof(char16_t) + sizeof(char16_t)));
  if (qor::failed(reallocated)) return reallocated;
  m_data = static_cast<char16_t*>(grown);
  m_capacity = static_cast<uint32_t>(request);
  return qor::results::ok;
}

qor::result_t cStringObj::assign(const cStringObj& source, uint32_t position, uint32_t count) noexcept {
  if (!CheckRange(source, position, count)) return tq::results::out_of_string_range;
  // An empty source or span just empties this string. Any reserve failure, including a missing
  // root, is reported as out_of_memory.
  if (source.m_length == 0 || count == 0) return erase();
  if (qor::failed(reserve(count))) return qor::results::out_of_memory;
  // The source may be this string, whose buffer the reserve may have moved.
  std::memmove(m_data, source.m_data + position, count * sizeof(char16_t));
  m_length = count;
  m_data[m_length] = u'\0';
  return qor::results::ok;
}

qor::result_t cStringObj::assign(const void* text, uint32_t codePage) noexcept {
  // A null text empties the string; otherwise the import function replaces the whole string,
  // converting from codePage.
  if (text == nullptr) return erase();
  tollen::text_functions::Import import = nullptr;
  const qor::result_t fetched = tq::GetImportFunction(&import);
  if (qor::failed(fetched)) return fetched;
  return import(this, 0, whole_text, text, 0, codePage);
}

qor::result_t cStringObj::erase(uint32_t position, uint32_t count) noexcept {
  if (!CheckRange(*this, position, count)) return tq::results::out_of_string_range;
  // An empty string may have no buffer yet, so it returns before writing a terminator.
  if (m_length == 0) return qor::results::ok;
  if (position == 0 && count == m_length) {
    m_length = 0;
    m_data[0] = u'\0';
    return qor::results::ok;
  }
  // Shifts the tail left over the erased span. Erasing 2 units at 1 from "abcdef" moves "def" to
  // 1, leaving "adef" with length 4.
  std::memmove(m_data + position, m_data + position + count, (m_length - position - count) * sizeof(char16_t));
  m_length -= count;
  m_data[m_length] = u'\0';
  return qor::results::ok;
}

void cStringObj::SecureClear() noexcept {
  if (m_capacity == 0) return;
  // Wipes the capacity plus the terminator's unit and keeps the buffer for reuse; the zeroed first
  // unit leaves the text empty.
  qor::types::secure_zero(m_data, (uint64_t{m_capacity} + 1) * sizeof(char16_t));
  m_length = 0;
}

void cStringObj::ZeroFill() noexcept {
  if (empty()) return;
  qor::types::secure_zero(m_data, uint64_t{m_capacity} * sizeof(char16_t));
}

bool cStringObj::operator==(const char* text) const noexcept {
  tollen::text_functions::Compare compare = nullptr;
  if (qor::failed(tq::GetCompareFunction(&compare))) return false;
  return qor::succeeded(compare(this, 0, whole_text, text, 0, tollen::code_pages::narrow_text, 0, nullptr));
}

qor::result_t cStringObj::Export(void* buffer, uint32_t size, uint32_t codePage, uint32_t* length) const noexcept {
  if (buffer == nullptr) return qor::results::invalid_argument;
  uint32_t position = 0;
  uint32_t count = whole_text;
  if (!CheckRange(*this, position, count)) return tq::results::out_of_string_range;
  tollen::text_functions::Export convert = nullptr;
  const qor::result_t fetched = tq::GetExportFunction(&convert);
  if (qor::failed(fetched)) return fetched;
  // The source size is given in bytes, so a 4-unit string is passed as 8.
  return convert(buffer, size, codePage, c_str(), m_length * static_cast<uint32_t>(sizeof(char16_t)),
                 tollen::code_pages::utf16, tollen::text_functions::terminate, length);
}

qor::string16_t cStringObj::ToString16() const { return qor::string16_t(c_str(), m_length); }

qor::result_t cStringObj::ExportString8(export_buffer_t& buffer) const noexcept {
  uint32_t length = 0;
  qor::result_t exported = Export(buffer.data(), buffer.capacity(), tollen::code_pages::string8, &length);
  // A too-small buffer is grown to the length the first attempt reported, and the export is tried
  // once more. m_length is set only on success.
  if (exported == qor::results::buffer_too_small) {
    if (qor::failed(buffer.grow(length))) return qor::results::out_of_memory;
    exported = Export(buffer.data(), buffer.capacity(), tollen::code_pages::string8, &length);
  }
  if (qor::succeeded(exported)) buffer.m_length = length;
  return exported;
}

qor::string8_t cStringObj::ToString8() const {
  export_buffer_t buffer;
  const qor::result_t exported = ExportString8(buffer);
  // Running out of memory throws; any other failure yields an empty string, whereas
  // ConvertToString8 throws for every failure.
  if (exported == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(exported)) return qor::string8_t();
  return qor::string8_t(buffer.data());
}

qor::string8_t cStringObj::ConvertToString8() const {
  export_buffer_t buffer;
  tq::ThrowIfFailed(ExportString8(buffer));
  return qor::string8_t(buffer.data());
}

qor::result_t cStringObj::export_buffer_t::grow(uint32_t bytes) noexcept {
  void* block = nullptr;
  const qor::result_t allocated = tq::AllocateMemory(&block, bytes);
  if (qor::failed(allocated)) return allocated;
  // The old block is wiped and freed only after the new one is allocated, so a failed grow leaves
  // it as it was. Its text is not carried over.
  reset();
  m_data = static_cast<char*>(block);
  m_data[0] = '\0';
  m_capacity = bytes;
  return qor::results::ok;
}

void cStringObj::export_buffer_t::reset() noexcept {
  // The exported text may have been a secret.
  qor::types::secure_zero(m_data, m_capacity);
  // The inline block is wiped but never freed.
  if (m_data != m_inline) tq::FreeMemory(m_data);
  m_data = m_inline;
  m_length = 0;
  m_capacity = inline_capacity;
}
