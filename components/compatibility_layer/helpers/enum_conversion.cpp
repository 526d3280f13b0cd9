#include "components/compatibility_layer/enum_conversion.h"

#include "qor/exception/exception.h"

namespace dremo_settings_compatibility {

namespace {
constexpr const char* enum_conversion_file = "enum_conversion";
constexpr int32_t unsupported_value_line = 62;
}  // namespace

uint32_t ConvertEnum(const EnumTable& table, ConversionDirection direction, uint32_t value) {
  const bool to_compatibility = direction == ConversionDirection::ProductToCompatibility;
  for (const EnumRow& row : table.rows) {
    if ((to_compatibility ? row.product : row.compatibility) == value)
      return to_compatibility ? row.compatibility : row.product;
  }
  throw qor::CheckFailedException(enum_conversion_file, unsupported_value_line)
      << "Unsupported value " << '"' << static_cast<int32_t>(value) << '"' << " for conversion["
      << (to_compatibility ? table.productType : table.compatibilityType) << " -> "
      << (to_compatibility ? table.compatibilityType : table.productType) << ']';
}

}  // namespace dremo_settings_compatibility
