/*
 * Implements the framework's exception classes on top of one reference-counted data record shared
 * by every copy of an exception. The message-and-location constructor creates that record and
 * captures the call stack; the location-only constructors leave it null until set_result or
 * set_property creates it through data_record. what builds its text from the location, message,
 * properties and call stack on first call and caches it in the record. Exception keeps its own
 * UTF-16 message, which the << operators extend and which description, full_description and the
 * trace-stream operator render.
 */
#include "qor/exception/exception.h"

#include <cstring>
#include <new>
#include <string_view>

#include "qor/exception/call_stack.h"
#include "qor/exception/property_text.h"
#include "qor/result_text.h"
#include "qor/text/conversion.h"
#include "qor/text/format.h"
#include "qor/text/utf8_to_utf16_iterator.h"
#include "qor/trace/trace_stream.h"
#include "qor/win32_result.h"

namespace qor {

namespace {

constexpr result_t conversion_failed = make_result(0xA07F0001);

const char* text_or_empty(const char* text) noexcept { return text ? text : ""; }

// Texts of the framework itself (file names, result texts) are ASCII.
void append_ascii(string16_t& target, std::string_view text) {
  // Each byte is widened to its own value, so only ASCII input comes out as the same character.
  for (const char c : text) target.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void append_decimal(string16_t& target, int32_t value) { text::format_to(target, text::format_spec_t{}, value); }

void append_hex8(string16_t& target, uint32_t value) {
  append_ascii(target, "0x");
  text::format_to(target, text::hex_value_t(value, 8, '0'));
}

}  // namespace

exception::exception(const char* message, const char* file, int32_t line)
    : file_(file), line_(line), data_(detail::exception_data_t::create()) {
  // A constructor that throws never runs the destructor, so the record created above is released
  // here before the failure passes on.
  try {
    if (message) data_->message.append(std::string_view(message));
    detail::capture_call_stack(data_->call_stack);
  } catch (...) {
    data_->release();
    throw;
  }
}

exception::exception(const char* message, const result_holder_t& result, const char* file, int32_t line)
    : exception(message, file, line) {
  set_result(result.result);
}

exception::exception(const exception& other) noexcept
    : std::exception(other), file_(other.file_), line_(other.line_), data_(other.data_) {
  if (data_) data_->add_reference();
}

// The new reference is taken before the old one is dropped, so assigning an exception that shares
// this record cannot free it in between.
exception& exception::operator=(const exception& other) noexcept {
  if (other.data_) other.data_->add_reference();
  if (data_) data_->release();
  file_ = other.file_;
  line_ = other.line_;
  data_ = other.data_;
  return *this;
}

exception::~exception() {
  if (data_) data_->release();
}

detail::exception_data_t& exception::data_record() {
  // Created on demand for exceptions built from a location only; this may throw std::bad_alloc.
  if (data_ == nullptr) data_ = detail::exception_data_t::create();
  return *data_;
}

void exception::set_location(const char* file, int32_t line) noexcept {
  file_ = file;
  line_ = line;
}

void exception::set_result(result_t result) {
  detail::set_int32_property(data_record().properties, properties::result, result);
}

void exception::set_property(types::basic_string_view_t<char> name, types::typed_value_t value, uint32_t type_key) {
  detail::set_property(data_record().properties, name, std::move(value), type_key);
}

const detail::exception_property_t* exception::find_property(types::basic_string_view_t<char> name) const noexcept {
  return data_ ? detail::find_property(data_->properties, name) : nullptr;
}

result_t exception::result() const noexcept {
  // The value's bytes are copied out only after its tag confirms the type.
  if (const auto* code = find_property(properties::result); code && code->value.tag() == types::value_tags::int32) {
    int32_t value;
    std::memcpy(&value, code->value.data(), sizeof value);
    return value;
  }
  if (const auto* os = find_property(properties::os_result); os && os->value.tag() == types::value_tags::uint32) {
    uint32_t error;
    std::memcpy(&error, os->value.data(), sizeof error);
    return Win32ErrorToResult(error);
  }
  return results::exception_without_result;
}

const char* exception::what() const noexcept {
  if (data_ == nullptr) return "Unknown exception";
  // Copies share the record, so once any copy has built the text, every copy returns it.
  if (!data_->what.empty()) return data_->what.c_str();
  try {
    detail::small_string_t text;
    text.append(std::string_view(text_or_empty(file_)));
    text.push_back('(');
    text::format_to(text, text::format_spec_t{}, line_);
    text.append("): ", 3);
    text.append(data_->message.view());
    text.push_back('.');
    if (data_->properties.empty()) {
      text.push_back(' ');
    } else {
      text.append(" Properties:", 12);
      detail::write_properties(text, data_->properties, "\n", true, "");
      text.push_back('\n');
    }
    text.append("Call stack:\n", 12);
    detail::write_call_stack(text, data_->call_stack);
    // The finished text is swapped in only at the end, so a failure part way leaves what empty and
    // the next call tries again.
    data_->what.swap(text);
    return data_->what.c_str();
  } catch (...) {
    // Without memory for the text, the message alone is what there is.
    return data_->message.c_str();
  }
}

// The location-only base constructor is used, so no data record and no call stack exist until
// something is added.
Exception::Exception(const string16_t& message) : exception("", 0), message_(message) {}

Exception::Exception(const char* file, int32_t line, const string16_t& message) : exception(file, line), message_(message) {}

Exception::Exception(const char* narrow_message, const result_holder_t& result, const char* file, int32_t line)
    : exception(narrow_message, result, file, line) {}

string16_t Exception::description() const { return message_; }

string16_t Exception::full_description() const noexcept {
  try {
    string16_t text = description();
    append_ascii(text, ". At ");
    append_ascii(text, text_or_empty(file()));
    text.push_back(u'(');
    append_decimal(text, line());
    append_ascii(text, ") ");
    return text;
  } catch (...) {
    return string16_t();
  }
}

Exception& Exception::operator<<(const char* text) {
  // A null text gives end equal to text, an empty range.
  const char* const end = text ? text + std::strlen(text) : text;
  detail::small_u16string_t converted;
  const result_t result = text::multibyte_to_utf16(text, end, converted);
  // Only a lack of memory aborts; any other conversion failure falls back to widening each byte on
  // its own.
  if (result == results::out_of_memory) throw std::bad_alloc();
  if (failed(result)) {
    for (const char* p = text; p != end; ++p) message_.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  } else {
    message_.append(converted.data(), converted.size());
  }
  return *this;
}

Exception& Exception::operator<<(char c) {
  // The terminator lets the const char* overload find the end right after c; a c of 0 gives an
  // empty range.
  const char text[2] = {c, 0};
  return *this << text;
}

Exception& Exception::operator<<(int32_t value) {
  text::format_to(message_, text::format_spec_t{}, value);
  return *this;
}

Exception& Exception::operator<<(uint32_t value) {
  text::format_to(message_, text::format_spec_t{}, value);
  return *this;
}

Exception& Exception::operator<<(const text::hex_value_t& value) {
  text::format_to(message_, value);
  return *this;
}

Exception& Exception::operator<<(const string8_t& text) {
  // A default-constructed iterator serves as the end of the UTF-8 range.
  message_.append(text::detail::utf8_to_utf16_iterator(text.data(), text.data() + text.size()),
                  text::detail::utf8_to_utf16_iterator());
  return *this;
}

Exception& Exception::operator<<(const result_holder_t& result) {
  set_result(result.result);
  return *this;
}

Exception& Exception::operator<<(const source_location_t& location) {
  set_location(location.file, location.line);
  return *this;
}

ResultCodeException::ResultCodeException() : ResultCodeException(conversion_failed) {}

// Built from an empty UTF-16 message, so there is no location, and the record exists only because
// set_result creates it.
ResultCodeException::ResultCodeException(result_t result) : ExceptionBase(string16_t()) { set_result(result); }

// The narrow-message base path captures the call stack and leaves message_ empty.
ResultCodeException::ResultCodeException(result_t result, const char* file, int32_t line)
    : ExceptionBase("Expression failed", result_holder_t{result}, file, line) {}

ResultCodeException::ResultCodeException(result_t result, const string16_t& message) : ExceptionBase(message) {
  set_result(result);
}

ResultCodeException::ResultCodeException(result_t result, const string16_t& message, const char* file, int32_t line)
    : ExceptionBase(file, line, message) {
  set_result(result);
}

string16_t ResultCodeException::result_description() const {
  const result_t code = result();
  string16_t text;
  // The code is printed as eight digits padded with '0', so a code of 5 gives "0x00000005".
  append_hex8(text, static_cast<uint32_t>(code));
  append_ascii(text, " (");
  append_ascii(text, GetResultText(code).view());
  text.push_back(u')');
  return text;
}

string16_t ResultCodeException::description() const {
  string16_t text(message_);
  // With no message, the description is the result description alone.
  if (!text.empty()) append_ascii(text, ": ");
  text.append(result_description());
  return text;
}

// Both overloads go through the file-and-line ResultCodeException constructor, so each captures a
// call stack.
CheckResultFailedException::CheckResultFailedException(const char* file, int32_t line, const char* /*expression*/,
                                                       result_t result)
    : ExceptionBase(result, file, line) {}

CheckResultFailedException::CheckResultFailedException(const char* file, int32_t line, result_t result)
    : ExceptionBase(result, file, line) {}

// Stores only the location, which is why it cannot throw.
CheckFailedException::CheckFailedException(const char* file, int32_t line) noexcept : ExceptionBase(file, line) {}

RuntimeError::RuntimeError(const string16_t& message) : ExceptionBase(message) {}

RuntimeError::RuntimeError(const char* file, int32_t line, const string16_t& message) : ExceptionBase(file, line, message) {}

GetInterfaceException::GetInterfaceException(const char* file, int32_t line, uint32_t iid, uint32_t service_key,
                                             result_t result)
    : exception("Can't get interface", file, line) {
  // The base constructor has already created the record, so these calls only add properties.
  set_property(properties::iid, types::typed_value_t(iid), properties::iid_key);
  set_property(properties::service_key, types::typed_value_t(service_key), properties::service_key_key);
  set_result(result);
}

CreateInstanceException::CreateInstanceException(uint32_t /*clsid*/, result_t result, const char* file, int32_t line)
    : exception("Can't create object", file, line) {
  set_property(properties::clsid, types::typed_value_t(uint32_t{0}), properties::clsid_key);
  set_result(result);
}

namespace datetime {

TimeSystemError::TimeSystemError(result_t result, const string16_t& message, const char* file, int32_t line)
    : SystemException(result, message, file, line) {}

}  // namespace datetime

trace_stream_t& operator<<(trace_stream_t& stream, const Exception& e) {
  const string16_t text = e.full_description();
  // Only memory that ran out leaves no text: the record says so in the words of a failed
  // allocation, rather than leave a reader to take the next record's reason for this one's.
  if (text.empty()) return stream << "bad alloc";
  write_utf16(stream, text.data(), text.size());
  return stream;
}

}  // namespace qor
