#pragma once

#include <cstdint>

#include "qor/interfaces/meta_info.h"
#include "qor/meta/struct_descriptor.h"

// Walks the fields of a structure in place through its schema descriptor.
namespace qor::ser_traversal {

class field_iterator_t;

// A structure being walked: where it lies, its descriptor, and the provider that finds the
// descriptors of the structures it holds by value. The provider is lent, not referenced.
struct struct_cursor_t {
  // A cursor over nothing when `descriptor` is null (an empty holder).
  struct_cursor_t(IMetaInfoProvider* provider, void* object, const StructDescriptor* descriptor) noexcept;

  // The first field that is not a base entry.
  field_iterator_t begin() const noexcept;

  // Whether the structure derives from another, whose fields its own do not repeat.
  bool has_base() const noexcept;
  // The base part: the same object under the base structure's descriptor, found through the
  // provider.
  struct_cursor_t base() const;

  IMetaInfoProvider* provider;
  void* object;
  const StructDescriptor* descriptor;
  // Rows before the terminator, base entries included.
  uint32_t field_count;
};

// One of a cursor's fields; base entries are stepped over.
class field_iterator_t {
 public:
  field_iterator_t(const struct_cursor_t& cursor, uint32_t index) noexcept;

  bool at_end() const noexcept { return index_ >= cursor_->field_count; }
  // qor::CheckFailedException past the last field.
  field_iterator_t& operator++();
  const FieldDescriptor& field() const;
  void* address() const;

  // A structure held by value: a policy value or a nested record.
  bool is_struct() const;
  // A vector of structures, or of holders of structures of any type.
  bool is_struct_list() const;
  // A single holder of a structure of any type.
  bool is_holder() const;
  bool is_container() const;
  // A container of bytes: its size never makes a structure large.
  bool is_byte_container() const;

  // The structure held by value; its descriptor comes from the provider.
  struct_cursor_t nested() const;
  // The held structure of a holder; a cursor over nothing when the holder is empty.
  struct_cursor_t held() const;
  // Elements of a list of structures, through the field's accessor.
  uint32_t struct_element_count() const;
  struct_cursor_t struct_element(uint32_t index) const;
  // Elements of any container, through the field's accessor.
  uint32_t container_size() const;
  // Where element `index` of a container lies; qor::CheckFailedException past the last.
  void* container_element(uint32_t index) const;

 private:
  void skip_base_entries() noexcept;
  const FieldDescriptor& checked_field(int32_t line) const;
  uint32_t element_count(int32_t line) const;
  void* element_at(uint32_t index, int32_t count_line) const;

  const struct_cursor_t* cursor_;
  uint32_t index_;
};

}  // namespace qor::ser_traversal
