#pragma once

// The older framework's string: a UTF-16 buffer from the root's system interface, always
// terminated, with its length and capacity in characters (the buffer holds capacity + 1).
#include <cstdint>

#include "qor/result.h"
#include "qor/types/string.h"

class cStringObj {
 public:
  // Position and count arguments: whole_text runs to the end of the string.
  static constexpr uint32_t whole_text = 0xFFFF;
  static constexpr uint32_t max_request = 0x7FFFFFFE;

  cStringObj() noexcept = default;
  explicit cStringObj(const char16_t* text) noexcept;
  // Narrow text, UTF-8.
  explicit cStringObj(const char* text) noexcept;
  cStringObj(const cStringObj& other) noexcept;
  cStringObj(cStringObj&& other) noexcept;
  // Copying a string answers a result: use assign.
  cStringObj& operator=(const cStringObj&) = delete;
  // Takes the source's buffer, length and capacity and frees the old buffer.
  cStringObj& operator=(cStringObj&& other) noexcept;
  ~cStringObj();

  // Characters [position, position + count) of the source; 0x80064001 for a range outside
  // it, 0x80000041 when the buffer cannot grow.
  qor::result_t assign(const cStringObj& source, uint32_t position = 0, uint32_t count = whole_text) noexcept;
  // The whole text replaced by 0-terminated text in the code page; null empties the string.
  qor::result_t assign(const void* text, uint32_t codePage) noexcept;
  qor::result_t erase(uint32_t position = 0, uint32_t count = whole_text) noexcept;
  // Room for n characters; the capacity grows by half again when the string had any.
  qor::result_t reserve(uint32_t n) noexcept;
  // Overwrites the whole buffer with zeros, then empties the string.
  void SecureClear() noexcept;
  // A string that is not empty has every character of its capacity overwritten with zeros;
  // its length stays.
  void ZeroFill() noexcept;

  // Makes a count of whole_text run to the end; true when the range lies within the string.
  static bool CheckRange(const cStringObj& string, uint32_t& position, uint32_t& count) noexcept;

  // Equality with narrow text through the framework's compare function.
  bool operator==(const char* text) const noexcept;

  // The whole text converted into `buffer`; 0x80000044 with the needed bytes in *length
  // when it does not fit.
  qor::result_t Export(void* buffer, uint32_t size, uint32_t codePage, uint32_t* length) const noexcept;

  // The text as a framework string; std::bad_alloc when memory runs out.
  qor::string16_t ToString16() const;
  // The text exported as narrow text (UTF-8), up to its first zero unit; an empty text when
  // it does not convert, std::bad_alloc when memory runs out. For lookups and traces, where
  // a text that does not convert may pass for one that converts to nothing.
  qor::string8_t ToString8() const;
  // ToString8 for values that are stored or answered: a text that does not convert throws
  // qor::ResultCodeException with 0x80000046 instead of passing for an empty one.
  qor::string8_t ConvertToString8() const;

  // A buffer for exporting a string: its own inline bytes first, a larger block from the
  // root's system interface when the text needs more.
  class export_buffer_t {
   public:
    static constexpr uint32_t inline_capacity = 256;

    export_buffer_t() noexcept = default;
    export_buffer_t(const export_buffer_t&) = delete;
    export_buffer_t& operator=(const export_buffer_t&) = delete;
    ~export_buffer_t() { reset(); }

    // A block of `bytes` in place of the current contents, which are not kept.
    qor::result_t grow(uint32_t bytes) noexcept;
    // Back to the inline bytes, zeroing the contents and freeing a grown block.
    void reset() noexcept;

    char* data() noexcept { return m_data; }
    uint32_t capacity() const noexcept { return m_capacity; }

    char* m_data = m_inline;
    uint32_t m_length = 0;
    uint32_t m_capacity = inline_capacity;
    char m_inline[inline_capacity] = {};
  };

  // The text exported as narrow text into `buffer`, which grows as needed; m_length then
  // counts its bytes and the terminator. 0x80000046 for a text that does not convert,
  // 0x80000041 when the buffer cannot grow.
  qor::result_t ExportString8(export_buffer_t& buffer) const noexcept;

  // The text; an empty text for a string that has no buffer.
  const char16_t* c_str() const noexcept { return m_data ? m_data : u""; }
  uint32_t length() const noexcept { return m_length; }
  uint32_t capacity() const noexcept { return m_capacity; }
  bool empty() const noexcept { return m_length == 0; }

  char16_t* m_data = nullptr;
  uint32_t m_length = 0;
  uint32_t m_capacity = 0;

 private:
  void release() noexcept;
};
