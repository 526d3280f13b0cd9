/*
 * Walks a record instance through its field descriptors and gathers every member that is not zero,
 * false or empty into a map keyed by its dotted path. NonZeroNumbers starts collect at the
 * object's root with an empty prefix. collect goes through the fields up to the terminator. It
 * recurses into base entries under the same prefix and into nested structures under "name.", and
 * turns every other field into one integer: a size for vectors and strings, 0 or 1 for any-struct
 * holders, and number_at for plain numbers.
 */
#include "nonzero_members.h"

#include <cstring>
#include <stdexcept>

#include "qor/any_struct.h"
#include "qor/types/string.h"

namespace schema_test {
namespace {

namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

int64_t number_at(const char* place, const qor::FieldDescriptor& field) {
  // Only the 4-byte branch reads this flag. The 1- and 2-byte branches always return the unsigned
  // value.
  const bool is_signed = (field.flags & flags::signed_integer) != 0;
  switch (field.size) {
    case 1: {
      uint8_t value;
      // memcpy reads the bytes even where the field is not aligned for its type.
      std::memcpy(&value, place, 1);
      return value;
    }
    case 2: {
      uint16_t value;
      std::memcpy(&value, place, 2);
      return value;
    }
    case 4: {
      uint32_t value;
      std::memcpy(&value, place, 4);
      // With the signed flag set, the bytes 0xFFFFFFFF give -1; without it, they give 4294967295.
      return is_signed ? static_cast<int32_t>(value) : static_cast<int64_t>(value);
    }
    case 8: {
      int64_t value;
      std::memcpy(&value, place, 8);
      return value;
    }
  }
  // Sizes other than 1, 2, 4 and 8 are rejected instead of being read as zero.
  throw std::logic_error("no number of this size");
}

void collect(const qor::StructDescriptor* descriptor, const char* object, const std::string& prefix,
             std::map<std::string, int64_t>& found) {
  // The fields run up to a terminator entry, so a record without fields adds nothing.
  for (const qor::FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    const char* const place = object + field->offset;
    if (field->flags == flags::base_entry) {
      // The base part is walked at the same object address and with the same prefix, so base
      // members appear under their own names, not under a field name.
      collect(*field->nested()->slot, object, prefix, found);
      continue;
    }
    const std::string path = prefix + field->name;
    if (field->flags == flags::nested_structure) {
      // A nested record is walked at its offset, and its members are keyed as "name.member".
      collect(*field->nested()->slot, place, path + ".", found);
      continue;
    }
    int64_t value = 0;
    if (field->flags & flags::vector) {
      uint32_t size = 0;
      // Size is reached through the field's accessor; a non-zero result throws rather than being
      // counted as empty.
      if (field->accessor()->Size(place, &size) != 0) throw std::logic_error("vector size");
      value = size;
    } else if (field->flags == flags::any_struct_field) {
      // A holder counts as 1 when it holds something and as 0 when empty, not by its contents.
      value = reinterpret_cast<const qor::any_struct_t*>(place)->empty() ? 0 : 1;
    } else if (field->code == codes::string8) {
      value = static_cast<int64_t>(reinterpret_cast<const qor::string8_t*>(place)->size());
    } else if (field->code == codes::string16) {
      value = static_cast<int64_t>(reinterpret_cast<const qor::string16_t*>(place)->size());
    } else {
      value = number_at(place, *field);
    }
    // Only non-zero values are kept, so a fresh record with all defaults at zero gives an empty
    // map.
    if (value != 0) found.emplace(path, value);
  }
}

}  // namespace

// The object must be an instance laid out as the descriptor describes, because every offset is
// applied to it directly.
std::map<std::string, int64_t> NonZeroNumbers(const qor::StructDescriptor* descriptor, const void* object) {
  std::map<std::string, int64_t> found;
  collect(descriptor, static_cast<const char*>(object), "", found);
  return found;
}

}  // namespace schema_test
