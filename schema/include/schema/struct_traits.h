#pragma once

#include <cstdint>

namespace schema {

// The serId and schema name of a compatibility structure, specialised for every structure of
// the schema. Left undefined for anything else, so a typed look-up of a type the schema does
// not describe fails to compile.
template <typename T>
struct struct_traits;

template <typename T>
inline constexpr uint32_t ser_id_v = struct_traits<T>::ser_id;

// A field whose value is a secret: traces mask it.
struct SensitiveField {
  uint32_t serId;
  const char* name;
};

}  // namespace schema
