/*
 * These helpers walk any schema structure through its descriptor's field list, so one test can
 * exercise every structure without code written per type. Fill, Equal and Emptied each iterate
 * fields up to the terminator and dispatch on the field's flags word. Base and nested entries
 * recurse at the field's offset, and any_struct holders receive one fixed record. Vectors go
 * element by element through the field's VectorAccessor, and plain members are handled by type
 * code. Find resolves serIds by a linear search over schema::AllDescriptors.
 */
#include "instance_walk.h"

#include <cstring>
#include <string>

#include "qor/any_struct.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/descriptor_tables.h"

namespace schema_test {
namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

// Held structures are filled with a record that has a base part, a blob and a string.
constexpr uint32_t held_ser_id = 0xad17ab0c;

// These texts are assigned to every string member and to every string16 vector element.
const char narrow_text[] = "a narrow text longer than any inline buffer";
const char16_t wide_text[] = u"a UTF-16 text longer than the inline buffer";

// at returns a typed pointer to a field: the object's address plus the field's byte offset.
// Nothing checks that T matches the field's code.
template <typename T>
T* at(void* object, const FieldDescriptor& field) {
  return reinterpret_cast<T*>(static_cast<char*>(object) + field.offset);
}
template <typename T>
const T* at(const void* object, const FieldDescriptor& field) {
  return reinterpret_cast<const T*>(static_cast<const char*>(object) + field.offset);
}

// The nested descriptor is read through its slot at each use, never cached.
const StructDescriptor* nested_descriptor(const FieldDescriptor& field) { return *field.nested()->slot; }

void fill_holder(qor::any_struct_t* holder, qor::IAllocator* allocator) {
  const StructDescriptor* const held = Find(held_ser_id);
  // emplace must come first, because Fill writes into holder->object(), which exists only once the
  // holder holds a record.
  holder->emplace(held, allocator);
  Fill(held, holder->object(), allocator);
}

void fill_field(const FieldDescriptor& field, void* object, qor::IAllocator* allocator) {
  const uint32_t kind = field.flags;
  // Exact flag values are compared first. The vector case below is a bit test, so vectors of
  // structures and of any_struct enter that branch too.
  if (kind == flags::base_entry || kind == flags::nested_structure) {
    Fill(nested_descriptor(field), static_cast<char*>(object) + field.offset, allocator);
    return;
  }
  if (kind == flags::any_struct_field) {
    fill_holder(at<qor::any_struct_t>(object, field), allocator);
    return;
  }
  if (kind & flags::vector) {
    void* const vector = at<char>(object, field);
    const qor::VectorAccessor* const accessor = field.accessor();
    // Every vector gets three elements. A failed ASSERT returns from fill_field only, so the
    // record's other fields are still filled.
    ASSERT_EQ(accessor->Resize(vector, 3), 0);
    for (uint32_t i = 0; i < 3; ++i) {
      void* element = nullptr;
      ASSERT_EQ(accessor->At(vector, i, &element), 0);
      if (kind == flags::vector_of_structures) {
        const StructDescriptor* element_descriptor = nullptr;
        ASSERT_EQ(accessor->ElementDescriptor(&element_descriptor), 0);
        Fill(element_descriptor, element, allocator);
      } else if (kind == flags::vector_of_any_struct) {
        fill_holder(static_cast<qor::any_struct_t*>(element), allocator);
      } else if (field.code == codes::string16) {
        *static_cast<qor::string16_t*>(element) = wide_text;
      } else if (field.code == codes::uint32) {
        *static_cast<uint32_t*>(element) = 0x5a5a0000u + i;
      } else {
        *static_cast<uint8_t*>(element) = static_cast<uint8_t>(0xa0 + i);
      }
    }
    return;
  }
  switch (field.code) {
    case codes::boolean:
      *at<bool>(object, field) = !*at<bool>(object, field);
      break;
    case codes::uint8:
      *at<uint8_t>(object, field) = 0x5a;
      break;
    case codes::uint16:
      *at<uint16_t>(object, field) = 0x5a5a;
      break;
    case codes::uint32:
      *at<uint32_t>(object, field) = 0x5a5a5a5au;
      break;
    case codes::uint64:
    // A datetime is written as a 64-bit value, like uint64.
    case codes::datetime:
      *at<uint64_t>(object, field) = 0x5a5a5a5a5a5a5a5aull;
      break;
    case codes::string8:
      *at<qor::string8_t>(object, field) = narrow_text;
      break;
    case codes::string16:
      *at<qor::string16_t>(object, field) = wide_text;
      break;
    default:
      // A code with no case here fails the test and names the field, so a new member type in the
      // schema shows up as a failure.
      FAIL() << "field " << field.name << " has code " << field.code << " and flags " << field.flags;
  }
}

::testing::AssertionResult field_equal(const FieldDescriptor& field, const void* a, const void* b);

::testing::AssertionResult holders_equal(const qor::any_struct_t& a, const qor::any_struct_t& b) {
  // An empty holder equals only another empty holder.
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "one holder is empty";
  }
  if (a.descriptor() != b.descriptor()) return ::testing::AssertionFailure() << "held types differ";
  // The same address means a copy shared the held structure instead of duplicating it.
  if (a.object() == b.object()) return ::testing::AssertionFailure() << "holders share their structure";
  return Equal(a.descriptor(), a.object(), b.object());
}

::testing::AssertionResult field_equal(const FieldDescriptor& field, const void* a, const void* b) {
  const uint32_t kind = field.flags;
  if (kind == flags::base_entry || kind == flags::nested_structure) {
    return Equal(nested_descriptor(field), static_cast<const char*>(a) + field.offset,
                 static_cast<const char*>(b) + field.offset);
  }
  if (kind == flags::any_struct_field) {
    return holders_equal(*at<qor::any_struct_t>(a, field), *at<qor::any_struct_t>(b, field));
  }
  if (kind & flags::vector) {
    const qor::VectorAccessor* const accessor = field.accessor();
    void* const va = const_cast<char*>(at<char>(a, field));
    void* const vb = const_cast<char*>(at<char>(b, field));
    uint32_t size_a = 0, size_b = 0, element_size = 0;
    accessor->Size(va, &size_a);
    accessor->Size(vb, &size_b);
    accessor->ElementSize(&element_size);
    // Sizes are compared before any element is read. element_size is needed only by the memcmp of
    // plain elements.
    if (size_a != size_b) return ::testing::AssertionFailure() << field.name << ": sizes " << size_a << " and " << size_b;
    for (uint32_t i = 0; i < size_a; ++i) {
      void* ea = nullptr;
      void* eb = nullptr;
      accessor->At(va, i, &ea);
      accessor->At(vb, i, &eb);
      ::testing::AssertionResult same = ::testing::AssertionSuccess();
      if (kind == flags::vector_of_structures) {
        const StructDescriptor* element_descriptor = nullptr;
        accessor->ElementDescriptor(&element_descriptor);
        same = Equal(element_descriptor, ea, eb);
      } else if (kind == flags::vector_of_any_struct) {
        same = holders_equal(*static_cast<qor::any_struct_t*>(ea), *static_cast<qor::any_struct_t*>(eb));
      } else if (field.code == codes::string16) {
        // string16 elements are compared by value, not by byte image.
        if (!(*static_cast<qor::string16_t*>(ea) == *static_cast<qor::string16_t*>(eb))) same = ::testing::AssertionFailure();
      } else if (std::memcmp(ea, eb, element_size) != 0) {
        same = ::testing::AssertionFailure();
      }
      if (!same) return same << " (" << field.name << "[" << i << "])";
    }
    return ::testing::AssertionSuccess();
  }
  bool same = false;
  switch (field.code) {
    case codes::string8:
      same = *at<qor::string8_t>(a, field) == *at<qor::string8_t>(b, field);
      break;
    case codes::string16:
      same = *at<qor::string16_t>(a, field) == *at<qor::string16_t>(b, field);
      break;
    default:
      // Every other code is compared as field.size raw bytes at the field's offset.
      same = std::memcmp(at<char>(a, field), at<char>(b, field), field.size) == 0;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "field " << field.name << " differs";
}

::testing::AssertionResult field_emptied(const FieldDescriptor& field, const void* object) {
  const uint32_t kind = field.flags;
  if (kind == flags::base_entry || kind == flags::nested_structure) {
    // Nested and base parts recurse. Numbers and bools pass whatever their value, since only
    // containers count here.
    return Emptied(nested_descriptor(field), static_cast<const char*>(object) + field.offset);
  }
  bool empty = true;
  if (kind == flags::any_struct_field) {
    empty = at<qor::any_struct_t>(object, field)->empty();
  } else if (kind & flags::vector) {
    // size starts at 1, so if Size writes nothing the field counts as not emptied.
    uint32_t size = 1;
    field.accessor()->Size(at<char>(object, field), &size);
    empty = size == 0;
  } else if (field.code == codes::string8) {
    empty = at<qor::string8_t>(object, field)->size() == 0;
  } else if (field.code == codes::string16) {
    empty = at<qor::string16_t>(object, field)->size() == 0;
  }
  if (empty) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "field " << field.name << " kept its content";
}

}  // namespace

const StructDescriptor* Find(uint32_t serId) {
  // The first descriptor with a matching serId wins. The result is null when no descriptor
  // matches.
  for (const StructDescriptor* descriptor : schema::AllDescriptors()) {
    if (descriptor->serId == serId) return descriptor;
  }
  return nullptr;
}

void Fill(const StructDescriptor* descriptor, void* object, qor::IAllocator* allocator) {
  // Fill assumes a non-null descriptor whose field list ends in a terminator. A fieldless record
  // gets nothing written.
  for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    fill_field(*field, object, allocator);
  }
}

::testing::AssertionResult Equal(const StructDescriptor* descriptor, const void* a, const void* b) {
  for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    ::testing::AssertionResult same = field_equal(*field, a, b);
    // The first differing field ends the walk. Each enclosing level appends its own name, giving,
    // for example, "field x differs in Inner in Outer".
    if (!same) return same << " in " << descriptor->name;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Emptied(const StructDescriptor* descriptor, const void* object) {
  for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    ::testing::AssertionResult emptied = field_emptied(*field, object);
    // Emptied stops at the first field that kept content, and the message names each enclosing
    // record as it does in Equal.
    if (!emptied) return emptied << " in " << descriptor->name;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace schema_test
