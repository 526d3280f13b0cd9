#pragma once

// Tables that map a product enumeration to a compatibility enumeration and back.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {

struct EnumRow {
  uint32_t product;
  uint32_t compatibility;
};

// One table serves both directions; when a value appears in several rows of the searched
// column, the first row wins. The type names are those failure messages show, spelled as
// the system's type information writes them ("enum enScanFilter", "unsigned int", ...).
struct EnumTable {
  std::span<const EnumRow> rows;
  const char* productType;
  const char* compatibilityType;
};

// Rows that map each listed value to itself.
template <uint32_t... Values>
inline constexpr EnumRow same_values[] = {{Values, Values}...};

namespace detail {
template <uint32_t... Values>
constexpr std::span<const EnumRow> SameValueRows(std::integer_sequence<uint32_t, Values...>) noexcept {
  return same_values<Values...>;
}
}  // namespace detail

// Rows that map each value from 0 to Count - 1 to itself.
template <uint32_t Count>
inline constexpr std::span<const EnumRow> values_below =
    detail::SameValueRows(std::make_integer_sequence<uint32_t, Count>());

enum class ConversionDirection { ProductToCompatibility, CompatibilityToProduct };

// The other column of the first row whose searched column holds `value`. Without such a row
// qor::CheckFailedException with the message
//   Unsupported value "<value>" for conversion[<from type> -> <to type>]
// the value written as a signed 32-bit decimal.
uint32_t ConvertEnum(const EnumTable& table, ConversionDirection direction, uint32_t value);

// The same look-up for a caller that passes over values the table lacks: nothing then, after
// one level-300 record "dremo_settings_compatibility::TryConvertEnum" followed by the text of
// ConvertEnum's failure, when a tracer is given and takes 300. The tracer reference is
// released on return; nothing is thrown.
std::optional<uint32_t> TryConvertEnum(const EnumTable& table, ConversionDirection direction, uint32_t value,
                                       qor::objptr_t<qor::ITracer> tracer) noexcept;

// The text of a value the table lacks, as ConvertEnum's failure and TryConvertEnum's trace
// write it.
qor::string8_t UnsupportedEnumValueText(const EnumTable& table, ConversionDirection direction, uint32_t value);

}  // namespace dremo_settings_compatibility
