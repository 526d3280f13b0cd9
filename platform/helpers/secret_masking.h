#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "qor/interfaces/struct_serializer.h"
#include "schema/struct_traits.h"

// Keeps secrets out of the JSON dumps written to traces: a dump is made of a copy whose
// sensitive fields hold a marker in place of their values.
namespace meta::helpers {

// What a non-empty secret turns into: its text, or its bytes for a byte field.
inline constexpr char secret_marker[] = "***";

// The fields that the schema data marks sensitive, by the serId of the structure that
// declares them and their name.
class sensitive_fields_t {
 public:
  explicit sensitive_fields_t(std::span<const schema::SensitiveField* const> groups);

  // Those of the schema that the module links.
  static const sensitive_fields_t& of_schema();

  bool declares_any(uint32_t serId) const noexcept;
  bool contains(uint32_t serId, const char* field) const noexcept;

  // The same fields but one, for a dump that shows that field in a reduced form of its own.
  sensitive_fields_t without(uint32_t serId, const char* field) const;

 private:
  // Ordered by serId.
  std::vector<schema::SensitiveField> fields_;
};

// Replaces the value of every sensitive field of the structure, at any depth, by the marker
// after zeroing it: for a copy that the caller owns.
void MaskSecrets(const qor::struct_view_t& copy, const sensitive_fields_t& fields);

// A structure fit for a trace: the original when no sensitive field of it (at any depth,
// held structures included) holds a value, else a masked copy that this object owns. The
// copy's secrets are zeroed before the marker replaces them.
class masked_view_t {
 public:
  // Throws std::bad_alloc or std::length_error when the copy cannot be made.
  masked_view_t(const qor::struct_view_t& original, const sensitive_fields_t& fields);

  const qor::struct_view_t& view() const noexcept { return view_; }
  bool is_copy() const noexcept { return copy_ != nullptr; }

 private:
  // Destroys a copy through its type operations and frees its memory.
  struct copy_deleter_t {
    const qor::StructDescriptor* descriptor;
    void operator()(void* copy) const noexcept;
  };

  qor::struct_view_t view_;
  std::unique_ptr<void, copy_deleter_t> copy_;
};

}  // namespace meta::helpers
