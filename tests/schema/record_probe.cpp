/*
 * Walks an instance of any schema structure through its descriptor's field table. It records each
 * non-zero member under a dotted path and collects the storage blocks of texts, lists and held
 * structures. Walker recurses from structure() into member(), which steps into base entries
 * without adding to the path, into nested structures and holders under their own path, and into
 * lists through their VectorAccessor. NonZeroMembers and Storage each run a fresh Walker from an
 * empty prefix and keep one of its two results. Instance owns one object made by the descriptor's
 * type operations.
 */
#include "record_probe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "qor/any_struct.h"
#include "instance_walk.h"
#include "qor/types/string.h"
#include "schema/descriptor_tables.h"

namespace schema_test {
namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

// A member's address is the object's first byte advanced by the field's byte offset; no type or
// alignment is assumed.
const char* at(const void* object, const FieldDescriptor& field) {
  return static_cast<const char*>(object) + field.offset;
}

template <typename T>
T read(const void* place) {
  // The bytes are copied out with memcpy, so a member at any offset can be read without an aligned
  // typed access.
  T value;
  std::memcpy(&value, place, sizeof value);
  return value;
}

// The path of a member; the value of a policy value goes by the policy value's own path.
std::string path_of(const std::string& prefix, const FieldDescriptor& field) {
  // The QXPOLV_Val member takes its holder's path, so a policy value at "a" shows its value as "a"
  // while its other members get their own segment after "a".
  if (std::string_view(field.name) == "QXPOLV_Val") return prefix;
  // At the top level the bare field name is the path; below it, names join with a dot, so prefix
  // "settings" and field "timeLimit" give "settings.timeLimit".
  return prefix.empty() ? field.name : prefix + "." + field.name;
}

template <typename Char>
std::string text_of(const qor::types::basic_string_t<Char>& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Each code unit goes through the unsigned form of Char, so a narrow char above 0x7f reads as
    // 0x80 to 0xff rather than as a negative number.
    const uint32_t unit = static_cast<std::make_unsigned_t<Char>>(text.data()[i]);
    if (unit >= 0x20 && unit < 0x7f) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out;
}

// The value of a primitive member or list element as text; empty when it is zero.
std::string primitive_text(uint32_t code, uint32_t field_flags, const void* place) {
  // The signed flag decides whether 32- and 64-bit members are read as signed.
  const bool is_signed = (field_flags & flags::signed_integer) != 0;
  switch (code) {
    case codes::boolean:
      // Every case gives empty text for zero or false, so the caller drops zero members by testing
      // for emptiness.
      return read<uint8_t>(place) ? "true" : "";
    case codes::uint8:
      return read<uint8_t>(place) ? std::to_string(read<uint8_t>(place)) : "";
    case codes::uint16:
      return read<uint16_t>(place) ? std::to_string(read<uint16_t>(place)) : "";
    case codes::uint32:
      if (is_signed) return read<int32_t>(place) ? std::to_string(read<int32_t>(place)) : "";
      return read<uint32_t>(place) ? std::to_string(read<uint32_t>(place)) : "";
    case codes::uint64:
    case codes::datetime:
      // Datetimes are read as signed 64-bit values whatever the flags say.
      if (is_signed || code == codes::datetime) return read<int64_t>(place) ? std::to_string(read<int64_t>(place)) : "";
      return read<uint64_t>(place) ? std::to_string(read<uint64_t>(place)) : "";
    case codes::string8:
      // Texts come back as they read, so an empty string gives empty text and is dropped like a
      // zero number.
      return text_of(*static_cast<const qor::string8_t*>(place));
    case codes::string16:
      return text_of(*static_cast<const qor::string16_t*>(place));
    default:
      throw std::logic_error("no primitive code");
  }
}

// One walk's two results: `values` maps each non-zero member's path to its text, and `storage`
// gathers the addresses of the blocks the instance holds.
class Walker {
 public:
  std::map<std::string, std::string> values;
  std::set<const void*> storage;

  void structure(const StructDescriptor* descriptor, const void* object, const std::string& prefix) {
    // The field table ends at a terminator entry, not at a count.
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) member(*field, object, prefix);
  }

 private:
  void member(const FieldDescriptor& field, const void* object, const std::string& prefix) {
    // A base entry shares the object's address and prefix, so the base part's members appear with
    // no extra path segment.
    if (field.flags == flags::base_entry) {
      structure(*field.nested()->slot, object, prefix);
      return;
    }
    const std::string path = path_of(prefix, field);
    if (field.flags == flags::nested_structure) {
      // A nested structure lies inside the object at the field's offset and adds its field name to
      // the path.
      structure(*field.nested()->slot, at(object, field), path);
      return;
    }
    if (field.flags == flags::any_struct_field) {
      const auto& holder = *reinterpret_cast<const qor::any_struct_t*>(at(object, field));
      // An empty holder leaves no trace, neither a value nor a storage block.
      if (holder.empty()) return;
      values[path] = "held";
      // The held object's address counts as a storage block, and its members follow under the
      // holder's path.
      storage.insert(holder.object());
      structure(holder.descriptor(), holder.object(), path);
      return;
    }
    if (field.flags & flags::vector) {
      list(field, at(object, field), path);
      return;
    }
    const std::string value = primitive_text(field.code, field.flags, at(object, field));
    // Zero numbers, false and empty texts are left out of `values`.
    if (value.empty()) return;
    values[path] = value;
    // Only non-empty texts get this far, so only their data pointers are stored as blocks.
    if (field.code == codes::string8) storage.insert(reinterpret_cast<const qor::string8_t*>(at(object, field))->data());
    if (field.code == codes::string16) storage.insert(reinterpret_cast<const qor::string16_t*>(at(object, field))->data());
  }

  void list(const FieldDescriptor& field, const void* vector, const std::string& path) {
    const qor::VectorAccessor* const accessor = field.accessor();
    // The accessor takes a mutable pointer; the walk only reads through it.
    void* const mutable_vector = const_cast<void*>(vector);
    uint32_t size = 0;
    accessor->Size(mutable_vector, &size);
    // An empty list is left out; otherwise its path records the count, so three elements give
    // "[3]".
    if (size == 0) return;
    values[path] = "[" + std::to_string(size) + "]";
    const StructDescriptor* element_descriptor = nullptr;
    accessor->ElementDescriptor(&element_descriptor);
    for (uint32_t i = 0; i < size; ++i) {
      void* element = nullptr;
      accessor->At(mutable_vector, i, &element);
      // The first element's address stands for the list's storage block.
      if (i == 0) storage.insert(element);
      const std::string element_path = path + "[" + std::to_string(i) + "]";
      // Structure elements continue under an indexed path, such as "items[1].name".
      if (field.flags == flags::vector_of_structures) {
        structure(element_descriptor, element, element_path);
      } else if (field.flags == flags::vector_of_any_struct) {
        const auto& holder = *static_cast<const qor::any_struct_t*>(element);
        if (holder.empty()) continue;
        values[element_path] = "held";
        storage.insert(holder.object());
        structure(holder.descriptor(), holder.object(), element_path);
      } else {
        // Among primitive elements, only non-empty UTF-16 texts add their data block to storage.
        if (field.code == codes::string16) {
          const auto& text = *static_cast<const qor::string16_t*>(element);
          if (text.size() != 0) storage.insert(text.data());
        }
        // Elements are read with flags 0, so 32- and 64-bit elements are read as unsigned.
        const std::string value = primitive_text(field.code, 0, element);
        if (!value.empty()) values[element_path] = value;
      }
    }
  }
};

}  // namespace

size_t CountDescriptors(std::string_view prefix) {
  size_t count = 0;
  // The comparison gives a bool, so each matching name adds exactly one.
  for (const StructDescriptor* d : schema::AllDescriptors()) count += std::string_view(d->name).starts_with(prefix);
  return count;
}

std::vector<std::string_view> FieldNames(uint32_t serId) {
  const StructDescriptor* const descriptor = Find(serId);
  // An unknown serId throws instead of giving an empty list.
  if (descriptor == nullptr) throw std::invalid_argument("no descriptor of this serId");
  std::vector<std::string_view> names;
  // A field with no name, the base entry, is listed as "(base)".
  for (const FieldDescriptor* f = descriptor->fields; !f->is_terminator(); ++f) names.emplace_back(f->name ? f->name : "(base)");
  return names;
}

std::map<std::string, std::string> NonZeroMembers(const StructDescriptor* descriptor, const void* object) {
  Walker walker;
  // Each call walks from an empty prefix with a fresh Walker, so results never mix between calls.
  walker.structure(descriptor, object, "");
  return walker.values;
}

std::set<const void*> Storage(const StructDescriptor* descriptor, const void* object) {
  Walker walker;
  walker.structure(descriptor, object, "");
  return walker.storage;
}

Instance::Instance(uint32_t serId, qor::IAllocator* allocator, const void* source)
    : descriptor_(Find(serId)), allocator_(allocator), object_(nullptr) {
  if (descriptor_ == nullptr) throw std::invalid_argument("no descriptor of this serId");
  // `source` is passed to Create unchanged; a null result is reported as std::bad_alloc.
  object_ = descriptor_->typeOps->Create(source, allocator);
  if (object_ == nullptr) throw std::bad_alloc();
}

Instance::~Instance() {
  // The type operations release the object's members first, and only then is its block returned to
  // the allocator that made it.
  descriptor_->typeOps->Destroy(object_);
  allocator_->Free(object_);
}

}  // namespace schema_test
