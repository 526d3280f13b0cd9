#pragma once

namespace schema {

// Selects the constructor that builds a structure with the schema's defaults, for the few
// classes whose default constructor gives something else to the callers that use it.
struct schema_default_t {
  explicit schema_default_t() = default;
};
inline constexpr schema_default_t schema_default{};

}  // namespace schema
