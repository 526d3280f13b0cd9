/*
 * Maps enum values between product and compatibility numbering through a table of paired columns;
 * the direction picks which column is searched and which is returned. ConvertEnum throws a check
 * exception carrying the unsupported-value text when a value has no row. TryConvertEnum instead
 * returns no value and traces that text at failure level.
 */
#include "components/compatibility_layer/enum_conversion.h"

#include <cstring>
#include <new>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/text/format.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility {

namespace {

constexpr const char* enum_conversion_file = "enum_conversion";
constexpr int32_t unsupported_value_line = 62;
// Written first in the traced record, ahead of the unsupported-value text.
constexpr char try_convert_enum_name[] = "dremo_settings_compatibility::TryConvertEnum";
constexpr char signed_type[] = "int";

// Returns the first row whose source column equals value, or null. The source column is product
// when converting to compatibility.
const EnumRow* FindRow(const EnumTable& table, ConversionDirection direction, uint32_t value) noexcept {
  const bool to_compatibility = direction == ConversionDirection::ProductToCompatibility;
  // Linear search; with duplicate values the first row wins.
  for (const EnumRow& row : table.rows) {
    if ((to_compatibility ? row.product : row.compatibility) == value) return &row;
  }
  return nullptr;
}

uint32_t OtherColumn(const EnumRow& row, ConversionDirection direction) noexcept {
  return direction == ConversionDirection::ProductToCompatibility ? row.compatibility : row.product;
}

}  // namespace

qor::string8_t UnsupportedEnumValueText(const EnumTable& table, ConversionDirection direction, uint32_t value) {
  const bool to_compatibility = direction == ConversionDirection::ProductToCompatibility;
  const char* const from_type = to_compatibility ? table.productType : table.compatibilityType;
  qor::string8_t text("Unsupported value \"");
  // The value reads as the type converted from holds it: an int with its sign, every other
  // type (unsigned int, the enums) as the unsigned 32-bit value it is kept as.
  if (std::strcmp(from_type, signed_type) == 0) {
    qor::text::format_to(text, qor::text::format_spec_t{}, static_cast<int32_t>(value));
  } else {
    qor::text::format_to(text, qor::text::format_spec_t{}, value);
  }
  // Example: value 0xFFFFFFFF from an "int" column to a type named E gives: Unsupported value "-1"
  // for conversion[int -> E].
  text.append("\" for conversion[");
  text.append(from_type);
  text.append(" -> ");
  text.append(to_compatibility ? table.compatibilityType : table.productType);
  text.append("]");
  return text;
}

uint32_t ConvertEnum(const EnumTable& table, ConversionDirection direction, uint32_t value) {
  if (const EnumRow* row = FindRow(table, direction, value)) return OtherColumn(*row, direction);
  throw qor::CheckFailedException(enum_conversion_file, unsupported_value_line)
      << UnsupportedEnumValueText(table, direction, value);
}

std::optional<uint32_t> TryConvertEnum(const EnumTable& table, ConversionDirection direction, uint32_t value,
                                       qor::objptr_t<qor::ITracer> tracer) noexcept {
  if (const EnumRow* row = FindRow(table, direction, value)) return OtherColumn(*row, direction);
  qor::trace_record_t record;
  // When the record does not open, the text is never built and no value is returned.
  if (!record.open(tracer.get(), qor::failure_trace_level)) return std::nullopt;
  qor::trace_stream_t stream(record);
  try {
    stream << try_convert_enum_name << UnsupportedEnumValueText(table, direction, value);
  } catch (const std::bad_alloc&) {
    // The caller passes the value over either way; without memory the record keeps the name.
  }
  // The record is submitted even when formatting ran out of memory.
  stream.submit();
  return std::nullopt;
}

}  // namespace dremo_settings_compatibility
