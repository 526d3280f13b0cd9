#pragma once

// The framework's exceptions. Inside a module every failure is one of these (or a standard
// exception); at each interface boundary it is caught and mapped to a result code by the
// mappers of handle_exception.h.
#include <cstdint>
#include <exception>

#include "qor/detail/exception_property.h"
#include "qor/exception/exception_data.h"
#include "qor/result.h"
#include "qor/text/format_spec.h"
#include "qor/types/string.h"

namespace qor {

class trace_stream_t;

struct source_location_t {
  const char* file;
  int32_t line;
};

// Names and type keys of the properties in use.
namespace properties {
inline constexpr const char result[] = "qor.result";
inline constexpr const char iid[] = "qor.iid";
inline constexpr const char service_key[] = "qor.serviceKey";
inline constexpr const char clsid[] = "qor.clsid";
inline constexpr const char type_id[] = "qor.typeid";
// An operating-system error, read but never set here.
inline constexpr const char os_result[] = "os.result";

inline constexpr uint32_t result_key = detail::int32_type_key;
inline constexpr uint32_t iid_key = 0x7b884055;
inline constexpr uint32_t service_key_key = 0x674a5ef8;
inline constexpr uint32_t clsid_key = 0x6a2ea93f;
inline constexpr uint32_t type_id_key = 0x36034b4e;
}  // namespace properties

// The root of the framework's exceptions: a source location and a data record shared by all
// copies (message, cached what-text, call stack, properties), created on first use.
class exception : public std::exception {
 public:
  // Stores the location, creates the data record with the message and captures the call
  // stack. Throws std::bad_alloc in place of the exception when memory runs out.
  exception(const char* message, const char* file, int32_t line);
  // The same, then "qor.result".
  exception(const char* message, const result_holder_t& result, const char* file, int32_t line);
  exception(const exception& other) noexcept;
  exception& operator=(const exception& other) noexcept;
  ~exception() override;

  // file "(" line "): " message "." then the properties and the call stack; built once and
  // cached for every copy. "Unknown exception" without a data record.
  const char* what() const noexcept override;

  // "qor.result" when it holds a signed 32-bit value, else the operating-system error of
  // "os.result" mapped to a result, else 0x80000151.
  result_t result() const noexcept;

  const char* file() const noexcept { return file_; }
  int32_t line() const noexcept { return line_; }
  void set_location(const char* file, int32_t line) noexcept;
  // These create the data record when there is none yet.
  void set_result(result_t result);
  void set_property(types::basic_string_view_t<char> name, types::typed_value_t value, uint32_t type_key);

  const detail::exception_property_t* find_property(types::basic_string_view_t<char> name) const noexcept;
  // Null until something needed one.
  const detail::exception_data_t* data() const noexcept { return data_; }

 protected:
  // A location only: no data record until something is added, no call stack.
  exception(const char* file, int32_t line) noexcept : file_(file), line_(line) {}

 private:
  detail::exception_data_t& data_record();

  const char* file_;
  int32_t line_;
  detail::exception_data_t* data_ = nullptr;
};

// A framework exception with a UTF-16 message, which `<<` extends.
class Exception : public exception {
 public:
  // Empty file "" and line 0.
  explicit Exception(const string16_t& message);
  Exception(const char* file, int32_t line, const string16_t& message);

  // The message; refined by the exceptions that carry more.
  virtual string16_t description() const;
  // description ". At " file "(" line ") ", or an empty text when memory runs out.
  string16_t full_description() const noexcept;
  const string16_t& message() const noexcept { return message_; }

  // Append to the message; narrow text in the current locale (bytes that do not convert
  // as their own values), numbers in decimal, hex values by their format, framework narrow
  // strings as UTF-8.
  Exception& operator<<(const char* text);
  Exception& operator<<(char c);
  Exception& operator<<(int32_t value);
  Exception& operator<<(uint32_t value);
  Exception& operator<<(const text::hex_value_t& value);
  Exception& operator<<(const string8_t& text);
  // Set "qor.result", respectively the location.
  Exception& operator<<(const result_holder_t& result);
  Exception& operator<<(const source_location_t& location);

 protected:
  Exception(const char* narrow_message, const result_holder_t& result, const char* file, int32_t line);
  Exception(const char* file, int32_t line) noexcept : exception(file, line) {}

  string16_t message_;
};

// Gives the message operators the type of the exception being built, so that
// `throw X(...) << "text"` throws an X.
template <typename Derived, typename Base>
class ExceptionBase : public Base {
 public:
  using Base::Base;

  template <typename T>
  Derived& operator<<(const T& value) & {
    Base::operator<<(value);
    return static_cast<Derived&>(*this);
  }
  template <typename T>
  Derived&& operator<<(const T& value) && {
    Base::operator<<(value);
    return static_cast<Derived&&>(*this);
  }
};

// An exception whose code is its "qor.result".
class ResultCodeException : public ExceptionBase<ResultCodeException, Exception> {
 public:
  // 0xA07F0001 ("Conversion failed"), no message, no location.
  ResultCodeException();
  // The result alone: no message, no location, no call stack.
  explicit ResultCodeException(result_t result);
  // Narrow message "Expression failed", an empty UTF-16 message and the call stack.
  ResultCodeException(result_t result, const char* file, int32_t line);
  ResultCodeException(result_t result, const string16_t& message);
  ResultCodeException(result_t result, const string16_t& message, const char* file, int32_t line);

  // message, ": " when it is not empty, "0x" and the code's eight digits, " (" its text ")".
  string16_t description() const override;

 protected:
  // "0x" and the eight digits of the code, " (", its text and ")".
  string16_t result_description() const;
};

// A failed check of a call's result.
class CheckResultFailedException : public ExceptionBase<CheckResultFailedException, ResultCodeException> {
 public:
  // The expression text is not kept.
  CheckResultFailedException(const char* file, int32_t line, const char* expression, result_t result);
  CheckResultFailedException(const char* file, int32_t line, result_t result);
};

class SystemException : public ExceptionBase<SystemException, ResultCodeException> {
 public:
  using ExceptionBase<SystemException, ResultCodeException>::ExceptionBase;
};

// A failed check without a result code.
class CheckFailedException : public ExceptionBase<CheckFailedException, Exception> {
 public:
  // No message and no data record until something is added; no call stack.
  CheckFailedException(const char* file, int32_t line) noexcept;
};

class RuntimeError : public ExceptionBase<RuntimeError, Exception> {
 public:
  explicit RuntimeError(const string16_t& message);
  RuntimeError(const char* file, int32_t line, const string16_t& message);
};

// A service that the locator did not give.
class GetInterfaceException : public exception {
 public:
  // "Can't get interface" with "qor.iid", "qor.serviceKey" and "qor.result", in that order.
  GetInterfaceException(const char* file, int32_t line, uint32_t iid, uint32_t service_key, result_t result);
};

// An object that its creation function could not create.
class CreateInstanceException : public exception {
 public:
  // "Can't create object"; "qor.clsid" is 0 whatever the class id, then "qor.result".
  CreateInstanceException(uint32_t clsid, result_t result, const char* file, int32_t line);
};

namespace datetime {

class TimeSystemError : public SystemException {
 public:
  TimeSystemError(result_t result, const string16_t& message, const char* file, int32_t line);
};

}  // namespace datetime

namespace text {

class bad_base64_character_exception : public exception {
 public:
  using exception::exception;
};

}  // namespace text

// The full description, as UTF-8.
trace_stream_t& operator<<(trace_stream_t& stream, const Exception& e);

}  // namespace qor
