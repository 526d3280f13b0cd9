#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/interfaces/allocator.h"
#include "qor/meta/struct_descriptor.h"
#include "schema/descriptor_tables.h"

// Descriptor-driven helpers for the schema's tests: they reach every member of any schema
// structure, so that one test covers every structure the data files describe, and they read
// a record's descriptor, table rows and default instance for comparison with tables written by
// hand from the catalogue.
namespace schema_test {

// --- Descriptors ----------------------------------------------------------------------------

// The descriptor of a serId, looked up among all descriptors of the schema; null when none.
const qor::StructDescriptor* Find(uint32_t serId);

// As Find, but a serId without descriptor throws std::invalid_argument, failing the test.
const qor::StructDescriptor& DescriptorOf(uint32_t serId);

// The field of that name; a record without it throws std::invalid_argument.
const qor::FieldDescriptor& FieldOf(uint32_t serId, std::string_view name);

// The names of a structure's fields in descriptor order; a base entry reads "(base)".
std::vector<std::string_view> FieldNames(uint32_t serId);

// The serIds of the descriptors whose names start with `prefix`, in registration order.
std::vector<uint32_t> SerIdsNamed(std::string_view prefix);

// The named records of one component ("Hips" gives the "dremo_settings_compatibility__orvo__Hips__"
// records), and the policy-value instances over its types (its records, enumerations and
// vectors of them).
std::vector<uint32_t> RecordsOf(std::string_view component);
std::vector<uint32_t> PolicyValuesOf(std::string_view component);

// How many rows of `table` list the serId.
size_t RowsListing(const schema::DescriptorTable& table, uint32_t serId);

// Whether the main table lists the serId once, and the task and statistics tables not at all.
::testing::AssertionResult ListedOnceByTheMainTableOnly(uint32_t serId);

// --- Tables of the catalogue's facts --------------------------------------------------------

// A descriptor's name.
struct RecordName {
  uint32_t serId;
  const char* name;
};
::testing::AssertionResult NamesAre(std::span<const RecordName> expected);

// A component's named records, and its policy-value instances (see RecordsOf, PolicyValuesOf).
struct ComponentCounts {
  const char* component;
  size_t records;
  size_t policyValues;
};
::testing::AssertionResult CountsAre(std::span<const ComponentCounts> expected);

// The code and flags words of a field, found by its name or by its row in the field table.
struct FieldKind {
  uint32_t serId;
  const char* field;
  uint32_t code;
  uint32_t flags;
};
struct FieldKindAt {
  uint32_t serId;
  size_t row;
  uint32_t code;
  uint32_t flags;
};
::testing::AssertionResult KindsAre(std::span<const FieldKind> expected);
::testing::AssertionResult KindsAre(std::span<const FieldKindAt> expected);

// Every field that trace dumps must mask, as {serId, field name}, in the order the schema
// lists them.
std::vector<std::pair<uint32_t, std::string_view>> SensitiveFields();
bool IsSensitive(uint32_t serId, std::string_view field);

// --- Values of an instance -------------------------------------------------------------------

// One member's value as a table writes it: a number (a switch is 0 or 1, a signed value keeps
// its sign), a text of either width, a list or blob by its element count, or a holder by the
// name of the structure it holds. Zero, false, empty texts and lists and empty holders are
// its empty values.
class Value {
 public:
  enum class Kind { number, text, list, holder };

  template <std::integral T>
  Value(T number) : kind_(Kind::number), scalar_(std::to_string(number)) {}
  Value(const char* text);
  Value(const char16_t* text);
  static Value Text(std::u16string text);
  static Value List(uint32_t elements);
  // An empty name is an empty holder.
  static Value Holder(std::string_view structure);

  Kind kind() const { return kind_; }
  bool empty() const;
  bool operator==(const Value&) const = default;
  std::string ToString() const;

 private:
  Value(Kind kind, std::string scalar, std::u16string text);

  Kind kind_;
  std::string scalar_;  // number in decimal, element count, held structure's name
  std::u16string text_;
};
void PrintTo(const Value& value, std::ostream* out);

// A list of `elements` elements.
Value ListOf(uint32_t elements);

// Values by path: "a.b" for the member b of the structure a holds, "a" for the value of the
// policy value a and "a.QXPOLV_Mnd" for its flag, "a[2]" for an element of a list and for its
// members "a[2].b"; a base part's members carry no prefix, nor do the members a holder holds
// beyond the holder's own path.
using Members = std::map<std::string, Value>;

// `members` with `prefix` put before every path ("settings.").
Members Under(const std::string& prefix, const Members& members);
Members Joined(std::initializer_list<Members> parts);

// One member of an instance, zero or not.
struct Member {
  std::string path;
  // The structure that declares the field and the field's name there. A policy value's value
  // and flags belong to the field that holds the policy value ("critical", "critical.QXPOLV_Mnd");
  // the elements of a list of plain values to the list's field.
  uint32_t owner;
  std::string field;
  Value value;
  // The storage block of a non-empty text, list or holder; null otherwise.
  const void* block;
};

// Every member of an instance, walked through base parts, nested structures, policy values,
// list elements and held structures, in field order.
std::vector<Member> AllMembers(const qor::StructDescriptor* descriptor, const void* object);

// The members that are not zero, false or empty.
Members NonZeroMembers(const qor::StructDescriptor* descriptor, const void* object);

// The storage blocks of every non-empty text, list and holder in the instance.
std::set<const void*> Storage(const qor::StructDescriptor* descriptor, const void* object);

// Member-by-member equality; held structures must be separate copies.
::testing::AssertionResult Equal(const qor::StructDescriptor* descriptor, const void* a, const void* b);

// What a move leaves behind: empty texts, lists and holders, recursively.
::testing::AssertionResult Emptied(const qor::StructDescriptor* descriptor, const void* object);

// Gives every member a value other than its default: long texts (heap blocks), lists of a
// few elements, and instances in the holders made through `allocator`.
void Fill(const qor::StructDescriptor* descriptor, void* object, qor::IAllocator* allocator);

// An instance made by its descriptor's type operations (a copy of `source`, or the schema's
// default when it is null) through `allocator`, destroyed and freed at the end of its scope.
class Instance {
 public:
  Instance(uint32_t serId, qor::IAllocator* allocator, const void* source = nullptr);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const qor::StructDescriptor* descriptor() const { return descriptor_; }
  void* get() const { return object_; }
  template <typename T>
  T& as() const {
    return *static_cast<T*>(object_);
  }

 private:
  const qor::StructDescriptor* descriptor_;
  qor::IAllocator* allocator_;
  void* object_;
};

// --- Defaults ---------------------------------------------------------------------------------

// The non-zero members of the default instance that the record's type operations build.
Members DefaultMembers(uint32_t serId);

// One record's defaults as the catalogue gives them.
struct RecordDefaults {
  uint32_t serId;
  // Every member that does not start at zero, false or empty.
  Members nonzero;
  // Members whose content other tests check (lists that start with elements, nested records
  // with a row of their own): they must exist, and their content is left out.
  std::vector<std::string> elsewhere = {};
};

// Builds the default instance through the record's type operations and compares its non-zero
// members with `expected`; destroying it must give back every block.
::testing::AssertionResult HasDefaults(const RecordDefaults& expected);

}  // namespace schema_test
