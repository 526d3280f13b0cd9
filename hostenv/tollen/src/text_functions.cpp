/*
 * Implements four text functions over cStringObj strings and returns them by id. Decode first
 * turns incoming text in a supported code page into UTF-16. That text is then compared, searched
 * for, or spliced into the string's UTF-16 buffer, with Order as the shared unit-by-unit
 * comparison. ExportText works in the other direction, writing UTF-16 as UTF-16 or UTF-8 into a
 * caller's buffer. Each function is wrapped so that std::bad_alloc becomes the out-of-memory code.
 */
#include "text_functions.h"

#include <cstring>
#include <new>
#include <string>

#include "components/compatibility_layer/tollen/string_obj.h"
#include "errors.h"
#include "heap.h"
#include "text_codec.h"

namespace tollenhost {
namespace {

namespace functions = tollen::text_functions;
namespace code_pages = tollen::code_pages;

// Text given to a function in one of its code pages, as UTF-16.
tollen::error_t Decode(const void* text, uint32_t textLength, uint32_t codePage, std::u16string& out) {
  if (text == nullptr) return errors::invalid_argument;
  // A textLength of 0 means the text runs to its terminator. UTF-16 text is taken as it is, while
  // the two narrow code pages are read as UTF-8 and must be valid.
  switch (codePage) {
    case code_pages::utf16: {
      const auto* units = static_cast<const char16_t*>(text);
      out.assign(units, textLength != 0 ? textLength : std::char_traits<char16_t>::length(units));
      return errors::ok;
    }
    case code_pages::narrow_text:
    case code_pages::string8: {
      const auto* bytes = static_cast<const char*>(text);
      const size_t length = textLength != 0 ? textLength : std::strlen(bytes);
      return text::Utf8ToUtf16(bytes, length, out) ? errors::ok : errors::invalid_argument;
    }
    default:
      return errors::invalid_argument;
  }
}

// Folds only ASCII A to Z; every other unit, including accented letters, compares as it is.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Compares UTF-16 units one by one, and when one side is a prefix of the other, orders the shorter
// first: "ab" < "abc" < "b".
int32_t Order(const char16_t* a, size_t a_length, const char16_t* b, size_t b_length, bool ignore_case) {
  const size_t common = a_length < b_length ? a_length : b_length;
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = ignore_case ? FoldCase(a[i]) : a[i];
    const char16_t y = ignore_case ? FoldCase(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

bool IgnoresCase(uint32_t flags) { return (flags & functions::ignore_case) != 0; }

tollen::error_t CompareText(const cStringObj* string, uint32_t position, uint32_t count, const void* text,
                            uint32_t textLength, uint32_t codePage, uint32_t flags, int32_t* order) {
  if (string == nullptr) return errors::invalid_argument;
  if (!cStringObj::CheckRange(*string, position, count)) return errors::out_of_range;
  std::u16string decoded;
  if (const tollen::error_t e = Decode(text, textLength, codePage, decoded); e != errors::ok) return e;
  const int32_t answer =
      Order(string->c_str() + position, count, decoded.data(), decoded.size(), IgnoresCase(flags));
  // With an order pointer, the result is written there and the call succeeds; without one, only
  // equality is reported, as ok or not_found.
  if (order != nullptr) {
    *order = answer;
    return errors::ok;
  }
  return answer == 0 ? errors::ok : errors::not_found;
}

tollen::error_t ImportText(cStringObj* string, uint32_t position, uint32_t count, const void* text,
                           uint32_t textLength, uint32_t codePage) {
  if (string == nullptr) return errors::invalid_argument;
  if (!cStringObj::CheckRange(*string, position, count)) return errors::out_of_range;
  std::u16string decoded;
  if (const tollen::error_t e = Decode(text, textLength, codePage, decoded); e != errors::ok) return e;
  // Gives the length after count units at position are replaced by the decoded text; for example,
  // 10 units with count 3 and 5 decoded units give 12.
  const uint64_t new_length = uint64_t{string->m_length} - count + decoded.size();
  if (new_length > cStringObj::max_request) return errors::invalid_argument;
  // Even an empty text leaves the string with a buffer of its own.
  if (string->m_data == nullptr || string->m_capacity < new_length) {
    // One extra unit holds the terminator, while m_capacity counts units without it. A failed
    // reallocation returns before m_data or m_length change.
    void* grown = heap::Reallocate(string->m_data, static_cast<uint32_t>((new_length + 1) * sizeof(char16_t)));
    if (grown == nullptr) return errors::out_of_memory;
    string->m_data = static_cast<char16_t*>(grown);
    string->m_capacity = static_cast<uint32_t>(new_length);
  }
  char16_t* data = string->m_data;
  // Moves the tail after the replaced range to its new place before the new text is copied in; in
  // the example above, the 5 tail units move from index 5 to index 7, and memmove allows the
  // overlap.
  std::memmove(data + position + decoded.size(), data + position + count,
               (string->m_length - position - count) * sizeof(char16_t));
  std::memcpy(data + position, decoded.data(), decoded.size() * sizeof(char16_t));
  string->m_length = static_cast<uint32_t>(new_length);
  data[string->m_length] = u'\0';
  return errors::ok;
}

tollen::error_t ExportText(void* buffer, uint32_t bufferSize, uint32_t targetCodePage, const void* text,
                           uint32_t byteCount, uint32_t sourceCodePage, uint32_t flags, uint32_t* length) {
  // The source text must be UTF-16. A null buffer is accepted only with size 0, which asks for the
  // needed length alone.
  if (text == nullptr || sourceCodePage != code_pages::utf16 || (buffer == nullptr && bufferSize != 0))
    return errors::invalid_argument;
  const auto* units = static_cast<const char16_t*>(text);
  const size_t unit_count = byteCount / sizeof(char16_t);
  std::string converted;
  size_t terminator = 0;
  switch (targetCodePage) {
    case code_pages::utf16:
      converted.assign(static_cast<const char*>(text), unit_count * sizeof(char16_t));
      terminator = sizeof(char16_t);
      break;
    case code_pages::narrow_text:
    case code_pages::string8:
      if (!text::Utf16ToUtf8(units, unit_count, converted)) return errors::invalid_argument;
      terminator = 1;
      break;
    default:
      return errors::invalid_argument;
  }
  // The terminator is counted and written only when the terminate flag is set: one byte for UTF-8,
  // two for UTF-16.
  if ((flags & functions::terminate) == 0) terminator = 0;
  const uint64_t needed = converted.size() + terminator;
  if (needed > UINT32_MAX) return errors::invalid_argument;
  // The needed length is reported even when the buffer is too small, so a caller can size the
  // buffer and call again.
  if (length != nullptr) *length = static_cast<uint32_t>(needed);
  if (needed > bufferSize) return errors::buffer_too_small;
  std::memcpy(buffer, converted.data(), converted.size());
  std::memset(static_cast<char*>(buffer) + converted.size(), 0, terminator);
  return errors::ok;
}

tollen::error_t FindText(const cStringObj* string, uint32_t start, uint32_t count, const void* text,
                         uint32_t textLength, uint32_t codePage, uint32_t flags, uint32_t direction,
                         uint32_t* position) {
  if (string == nullptr || position == nullptr) return errors::invalid_argument;
  if (!cStringObj::CheckRange(*string, start, count)) return errors::out_of_range;
  std::u16string wanted;
  if (const tollen::error_t e = Decode(text, textLength, codePage, wanted); e != errors::ok) return e;
  *position = functions::not_found_position;
  // A text longer than the range is not found, yet the call still succeeds, with position left at
  // not_found_position.
  if (wanted.size() > count) return errors::ok;
  const char16_t* range = string->c_str() + start;
  // last is the final start at which the text still fits: a range of 10 and a text of 3 give
  // starts 0 to 7.
  const size_t last = count - wanted.size();
  const bool ignore_case = IgnoresCase(flags);
  for (size_t k = 0; k <= last; ++k) {
    // A backward search tries the same starts from last down to 0, so the match nearest the end of
    // the range is found first. An empty text matches at the first start tried.
    const size_t at = direction == functions::search_forward ? k : last - k;
    if (Order(range + at, wanted.size(), wanted.data(), wanted.size(), ignore_case) == 0) {
      *position = static_cast<uint32_t>(start + at);
      break;
    }
  }
  return errors::ok;
}

// The framework's callers take an answer, never an exception, and some of them may not throw
// at all: memory running out in a function is its out-of-memory code.
template <auto Function>
struct AnsweringMemoryFailure;

// This specialization deduces the argument list from the function pointer, so Call has the same
// signature and converts to the framework's pointer types.
template <typename... Arguments, tollen::error_t (*Function)(Arguments...)>
struct AnsweringMemoryFailure<Function> {
  static tollen::error_t Call(Arguments... arguments) noexcept {
    try {
      return Function(arguments...);
    } catch (const std::bad_alloc&) {
      return errors::out_of_memory;
    }
  }
};

// Each function converted to the pointer type the framework hands out.
constexpr functions::Compare compare_text = &AnsweringMemoryFailure<&CompareText>::Call;
constexpr functions::Import import_text = &AnsweringMemoryFailure<&ImportText>::Call;
constexpr functions::Export export_text = &AnsweringMemoryFailure<&ExportText>::Call;
constexpr functions::Find find_text = &AnsweringMemoryFailure<&FindText>::Call;

}  // namespace

// Returns the wrapped function as an untyped pointer that the caller casts back to its type; an
// unknown id gives null.
void* TextFunction(uint32_t id) noexcept {
  switch (id) {
    case functions::compare_id:
      return reinterpret_cast<void*>(compare_text);
    case functions::import_id:
      return reinterpret_cast<void*>(import_text);
    case functions::export_id:
      return reinterpret_cast<void*>(export_text);
    case functions::find_id:
      return reinterpret_cast<void*>(find_text);
    default:
      return nullptr;
  }
}

}  // namespace tollenhost
