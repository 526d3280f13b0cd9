/*
 * Reads structure instances through their descriptors for the checks the header declares. Walker
 * goes through a descriptor's field list, following base entries within the same object and nested
 * structures into their members. It records one DefaultLeaf per value, with its dotted path, its
 * declaring serId and its field name. Inside a policy value, the value member is credited to the
 * field that holds the policy value, and the other members become sub-fields of that field.
 * DefaultsAre creates each default instance with a counting allocator, matches every leaf against
 * the expected rows by owner and field, gathers all mismatches into one message, then destroys and
 * frees the instance.
 */
#include "record_checks.h"

#include <cstring>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "instance_walk.h"
#include "qor/any_struct.h"
#include "qor/types/string.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "schema/descriptor_tables.h"

namespace schema_test {
namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

// Descriptor names that start with this are treated as policy values.
constexpr std::string_view policy_value_prefix = "dremo_settings_compatibility::PolicyValue<";

bool is_policy_value(const StructDescriptor* d) { return std::string_view(d->name).starts_with(policy_value_prefix); }

// memcpy reads the bytes at the field's offset without needing the member to be aligned or to be
// of type T.
template <typename T>
T read(const void* object, const FieldDescriptor& field) {
  T value;
  std::memcpy(&value, static_cast<const char*>(object) + field.offset, sizeof value);
  return value;
}

// Widens every number to 64 bits: boolean and uint8 read one byte, uint16 reads two, and any other
// code except uint32 reads eight. A signed uint32 field is sign-extended, so -1 reads as
// 0xffffffffffffffff.
uint64_t read_number(const void* object, const FieldDescriptor& field) {
  // A field counts as signed only when its flags equal signed_integer exactly.
  const bool is_signed = field.flags == flags::signed_integer;
  switch (field.code) {
    case codes::boolean:
    case codes::uint8:
      return read<uint8_t>(object, field);
    case codes::uint16:
      return read<uint16_t>(object, field);
    case codes::uint32:
      return is_signed ? static_cast<uint64_t>(static_cast<int64_t>(read<int32_t>(object, field)))
                       : read<uint32_t>(object, field);
    default:
      return read<uint64_t>(object, field);
  }
}

class Walker {
 public:
  std::vector<DefaultLeaf> leaves;

  // Inside a policy value, `value_owner` and `value_field` name the field that holds it.
  void walk(const StructDescriptor* d, const void* object, const std::string& prefix, uint32_t value_owner,
            const std::string& value_field) {
    const bool policy_value = is_policy_value(d);
    // A field list ends at a terminator entry, not after a count.
    for (const FieldDescriptor* f = d->fields; !f->is_terminator(); ++f) {
      const void* const member = static_cast<const char*>(object) + f->offset;
      if (f->flags == flags::base_entry) {
        // A base entry's fields lie within the same object, so the walk continues at the same
        // address and prefix and adds no name of its own.
        walk(*f->nested()->slot, object, prefix, value_owner, value_field);
        continue;
      }
      DefaultLeaf leaf;
      // Example: structure S holds a policy value in field f at path x.f. Its value member gives
      // path x.f, owner S and field f, and another member m gives path x.f.m and field f.m.
      if (policy_value) {
        // The value and the flags belong to the field that holds the policy value.
        const bool is_value = std::string_view(f->name) == "QXPOLV_Val";
        leaf.path = is_value ? prefix : prefix + "." + f->name;
        leaf.owner = value_owner;
        leaf.field = is_value ? value_field : value_field + "." + f->name;
      } else {
        // At the top level the path is the bare field name, with no leading dot.
        leaf.path = prefix.empty() ? f->name : prefix + "." + f->name;
        leaf.owner = d->serId;
        leaf.field = f->name;
      }
      // A nested structure yields no leaf of its own; only its members do.
      if (f->flags == flags::nested_structure) {
        const StructDescriptor* const nested = *f->nested()->slot;
        if (is_policy_value(nested)) {
          // A policy value is walked with this structure as its owner and this field's name as the
          // holding field.
          walk(nested, member, leaf.path, d->serId, f->name);
        } else {
          // Other nested structures declare their own fields, so the owner and the holding field
          // are cleared.
          walk(nested, member, leaf.path, 0, "");
        }
        continue;
      }
      if (f->flags == flags::any_struct_field) {
        leaf.count = static_cast<const qor::any_struct_t*>(member)->empty() ? 0 : 1;
      } else if (f->flags & flags::vector) {
        // A vector reports its element count through the field's accessor. A failing Size call is
        // a test failure, but the leaf is still recorded.
        EXPECT_EQ(f->accessor()->Size(member, &leaf.count), 0u) << leaf.path;
      } else if (f->code == codes::string8) {
        const auto* text = static_cast<const qor::string8_t*>(member);
        // string8 text is widened byte by byte into the u16string.
        leaf.text.assign(text->data(), text->data() + text->size());
      } else if (f->code == codes::string16) {
        const auto* text = static_cast<const qor::string16_t*>(member);
        leaf.text.assign(text->data(), text->size());
      } else {
        leaf.number = read_number(object, *f);
      }
      leaves.push_back(std::move(leaf));
    }
  }
};

// Converts each UTF-16 code unit to a char. This is fit for message text, not for comparing
// values.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

std::vector<std::string> FieldNames(uint32_t serId) {
  std::vector<std::string> names;
  const StructDescriptor* const d = Find(serId);
  if (d == nullptr) return names;
  // A base entry has no name, hence the placeholder.
  for (const FieldDescriptor* f = d->fields; !f->is_terminator(); ++f) names.emplace_back(f->name ? f->name : "(base)");
  return names;
}

size_t RowsListing(std::span<const qor::DescriptorTableRow> rows, uint32_t serId) {
  size_t count = 0;
  for (const qor::DescriptorTableRow& row : rows) count += row.serId == serId;
  return count;
}

std::vector<uint32_t> SerIdsNamed(std::string_view prefix) {
  std::vector<uint32_t> serIds;
  for (const StructDescriptor* d : schema::AllDescriptors()) {
    if (std::string_view(d->name).starts_with(prefix)) serIds.push_back(d->serId);
  }
  return serIds;
}

std::vector<DefaultLeaf> DefaultLeaves(const StructDescriptor* descriptor, const void* object) {
  Walker walker;
  walker.walk(descriptor, object, "", 0, "");
  return std::move(walker.leaves);
}

::testing::AssertionResult DefaultsAre(std::span<const uint32_t> serIds, std::span<const ExpectedDefault> expected) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  // Rows are kept by address, so two equal rows are each counted as met.
  std::set<const ExpectedDefault*> met;
  std::ostringstream problems;
  for (const uint32_t serId : serIds) {
    const StructDescriptor* const d = Find(serId);
    // A missing descriptor returns at once, without the problems gathered so far.
    if (d == nullptr) return ::testing::AssertionFailure() << "no descriptor for serId " << serId;
    void* const object = d->typeOps->Create(nullptr, allocator.get());
    if (object == nullptr) return ::testing::AssertionFailure() << d->name << " cannot be created";
    for (const DefaultLeaf& leaf : DefaultLeaves(d, object)) {
      const ExpectedDefault* row = nullptr;
      for (const ExpectedDefault& e : expected) {
        // Rows are matched by owner and field; if several rows match, the last one wins.
        if (e.owner == leaf.owner && leaf.field == e.field) row = &e;
      }
      if (row != nullptr) met.insert(row);
      // A row with text expects the number 0, a row without text expects empty text, and an
      // unmatched leaf expects zero and empty. Every leaf must also have count 0, so a non-empty
      // vector or holder is reported even when its row matches.
      const uint64_t number = row != nullptr && row->text == nullptr ? row->number : 0;
      const std::u16string text = row != nullptr && row->text != nullptr ? row->text : u"";
      if (leaf.number != number || leaf.text != text || leaf.count != 0) {
        problems << "\n  " << d->name << ": " << leaf.path << " is " << leaf.number << " \"" << narrow(leaf.text)
                 << "\" with " << leaf.count << " elements, expected " << number << " \"" << narrow(text) << "\"";
      }
    }
    // The type's teardown runs first, then the block goes back to the allocator.
    d->typeOps->Destroy(object);
    allocator->Free(object);
  }
  for (const ExpectedDefault& e : expected) {
    // A row that no leaf met names a field the walk never reached, for example because its owner
    // or its name is wrong.
    if (met.count(&e) == 0) problems << "\n  no walked structure has the field " << e.field << " of serId " << e.owner;
  }
  // tellp returns 0 only when nothing has been written to the stream.
  if (problems.tellp() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems.str();
}

}  // namespace schema_test
