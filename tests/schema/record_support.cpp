/*
 * Checks schema records against expected tables by reading instances through their descriptors. A
 * single generic Walk visits every member of an instance in field order. It hands each primitive,
 * list and holder over as a Leaf, with its dotted path, the serId and field that declare it and,
 * inside a policy value, the flag it stands for. AllMembers, NonZeroMembers, Storage, Equal and
 * Emptied all read through that walk. Fill writes values into every member so that copies and
 * clears can be compared. The descriptor lookups, table counts, name checks and HasDefaults turn
 * every difference into one line of a gtest assertion result.
 */
#include "record_support.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "hostenv/win32_controls.h"
#include "qor/any_struct.h"
#include "qor/types/string.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "schema/structures.h"

namespace schema_test {
namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

// A component's records are named from this prefix, then the component and "__".
constexpr std::string_view record_prefix = "dremo_settings_compatibility__orvo__";
// is_policy_value tests descriptor names against this prefix, so every instantiation of the policy
// value template counts.
constexpr std::string_view policy_value_prefix = "dremo_settings_compatibility::PolicyValue<";
// The member that holds a policy value's value; the walk gives it its holder's path and field.
constexpr std::string_view policy_value_field = "QXPOLV_Val";

bool is_policy_value(const StructDescriptor* d) { return std::string_view(d->name).starts_with(policy_value_prefix); }

// A nested or base entry reaches its descriptor through one more indirection, its slot.
const StructDescriptor* nested_descriptor(const FieldDescriptor& field) { return *field.nested()->slot; }

template <typename T>
T* at(void* object, const FieldDescriptor& field) {
  return reinterpret_cast<T*>(static_cast<char*>(object) + field.offset);
}
template <typename T>
const T* at(const void* object, const FieldDescriptor& field) {
  return reinterpret_cast<const T*>(static_cast<const char*>(object) + field.offset);
}

template <typename T>
T read(const void* place) {
  T value;
  std::memcpy(&value, place, sizeof value);
  return value;
}

template <typename Char>
std::u16string widened(const qor::types::basic_string_t<Char>& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(text.data()[i]));
  }
  return out;
}

// A primitive member or list element, `code` and `field_flags` as its field gives them.
Value primitive(uint32_t code, uint32_t field_flags, const void* place) {
  // The integer read becomes a number Value; booleans and 8-bit members are both read as one byte.
  const bool is_signed = (field_flags & flags::signed_integer) != 0;
  switch (code) {
    case codes::boolean:
    case codes::uint8:
      return read<uint8_t>(place);
    case codes::uint16:
      return read<uint16_t>(place);
    case codes::uint32:
      if (is_signed) return read<int32_t>(place);
      return read<uint32_t>(place);
    case codes::uint64:
      if (is_signed) return read<int64_t>(place);
      return read<uint64_t>(place);
    case codes::datetime:
      // Datetimes are always read as signed 64-bit values, whatever the flags say.
      return read<int64_t>(place);
    case codes::string8:
      return Value::Text(widened(*static_cast<const qor::string8_t*>(place)));
    case codes::string16:
      return Value::Text(widened(*static_cast<const qor::string16_t*>(place)));
    default:
      // Any other code means the walk met a member it cannot read, and the error names the code.
      throw std::logic_error("no primitive of code " + std::to_string(code));
  }
}

// A text's storage is its data pointer when it has content; empty texts and non-text codes give
// null, so they count as holding no block.
const void* text_block(uint32_t code, const void* place) {
  if (code == codes::string8) {
    const auto* text = static_cast<const qor::string8_t*>(place);
    return text->size() != 0 ? text->data() : nullptr;
  }
  if (code == codes::string16) {
    const auto* text = static_cast<const qor::string16_t*>(place);
    return text->size() != 0 ? text->data() : nullptr;
  }
  return nullptr;
}

// One member as the walk meets it: a primitive value (a list's elements too), a list or a
// holder. The elements of a list and the members of held and nested structures follow as
// leaves of their own.
struct Leaf {
  // Primitive covers numbers, booleans, texts and each primitive list element; list and holder are
  // reported before their contents.
  enum class Kind { primitive, list, holder };
  Kind kind;
  uint32_t code;                        // of the primitive, or of the list's elements
  uint32_t flags;                       // of the field
  const void* place;                    // the value, the list or the holder
  const qor::VectorAccessor* accessor;  // of a list
  uint32_t owner;                       // serId of the structure that declares the field
  std::string_view field;
  // A policy value's value and flags belong to the field that holds it; `flag` names the flag.
  std::string_view flag;
};

// The one walk of an instance that every reader shares: calls `visit(leaf, path)` for each
// member in field order, `path` as Members describes it.
template <typename Visit>
class Walk {
 public:
  // The visitor is held by reference and must outlive the walk.
  explicit Walk(Visit& visit) : visit_(visit) {}

  // holder_owner and holder_field name the field through which this structure was reached. They
  // pass through base entries and are used for a policy value's members, while an ordinary
  // structure credits each member to its own serId and field name.
  void structure(const StructDescriptor* d, const void* object, uint32_t holder_owner, std::string_view holder_field) {
    const bool policy_value = is_policy_value(d);
    for (const FieldDescriptor* f = d->fields; !f->is_terminator(); ++f) {
      // A base part is read at the same address and credited as its deriving structure, with no
      // path segment of its own.
      if (f->flags == flags::base_entry) {
        structure(nested_descriptor(*f), object, holder_owner, holder_field);
        continue;
      }
      // Each member extends path_ and the path is cut back to `mark` afterwards, so every sibling
      // starts from the parent's path.
      const size_t mark = path_.size();
      if (!policy_value) {
        append(f->name);
        member(*f, at<char>(object, *f), d->serId, f->name, {});
      } else if (f->name == policy_value_field) {
        member(*f, at<char>(object, *f), holder_owner, holder_field, {});
      } else {
        // Every other member of a policy value gets its own segment and names itself as the flag,
        // e.g. "settings.timeLimit.QXPOLV_Mnd" with flag QXPOLV_Mnd, still credited to the holding
        // field.
        append(f->name);
        member(*f, at<char>(object, *f), holder_owner, holder_field, f->name);
      }
      path_.resize(mark);
    }
  }

 private:
  void append(std::string_view name) {
    if (!path_.empty()) path_ += '.';
    path_ += name;
  }

  void member(const FieldDescriptor& f, const void* place, uint32_t owner, std::string_view field,
              std::string_view flag) {
    // A nested structure passes on the owner and field it was reached by, which lets a nested
    // policy value credit its members to the record field that holds it.
    if (f.flags == flags::nested_structure) {
      structure(nested_descriptor(f), place, owner, field);
    } else if (f.flags == flags::any_struct_field) {
      holder(f, place, owner, field);
    } else if (f.flags & flags::vector) {
      list(f, place, owner, field);
    } else {
      visit_(Leaf{Leaf::Kind::primitive, f.code, f.flags, place, nullptr, owner, field, flag}, path_);
    }
  }

  void holder(const FieldDescriptor& f, const void* place, uint32_t owner, std::string_view field) {
    // The holder is reported first, whether or not it is empty.
    visit_(Leaf{Leaf::Kind::holder, f.code, f.flags, place, nullptr, owner, field, {}}, path_);
    const auto& held = *static_cast<const qor::any_struct_t*>(place);
    // A held structure starts over with owner 0 and no field, so a policy value held directly has
    // no outer field to credit.
    if (!held.empty()) structure(held.descriptor(), held.object(), 0, {});
  }

  void list(const FieldDescriptor& f, const void* vector, uint32_t owner, std::string_view field) {
    // The list itself is reported before its elements, carrying its accessor so readers can take
    // its size.
    visit_(Leaf{Leaf::Kind::list, f.code, f.flags, vector, f.accessor(), owner, field, {}}, path_);
    const qor::VectorAccessor* const accessor = f.accessor();
    uint32_t size = 0;
    // A failing Size or At call stops the walk with an error that names the list's path.
    if (accessor->Size(vector, &size) != 0) throw std::logic_error("no size of " + path_);
    const StructDescriptor* element_descriptor = nullptr;
    // Only a list of structures needs an element descriptor.
    if (f.flags == flags::vector_of_structures) accessor->ElementDescriptor(&element_descriptor);
    const size_t mark = path_.size();
    for (uint32_t i = 0; i < size; ++i) {
      void* element = nullptr;
      if (accessor->At(const_cast<void*>(vector), i, &element) != 0) throw std::logic_error("no element of " + path_);
      // Each element adds an index to the list's path, e.g. "items[2]", which is cut off again
      // before the next element.
      path_ += "[" + std::to_string(i) + "]";
      if (f.flags == flags::vector_of_structures) {
        // Structure elements start over with owner 0 and no field.
        structure(element_descriptor, element, 0, {});
      } else if (f.flags == flags::vector_of_any_struct) {
        holder(f, element, owner, field);
      } else {
        // Primitive elements carry flags 0, so primitive() reads 32- and 64-bit elements as
        // unsigned.
        visit_(Leaf{Leaf::Kind::primitive, f.code, 0, element, nullptr, owner, field, {}}, path_);
      }
      path_.resize(mark);
    }
  }

  Visit& visit_;
  std::string path_;
};

template <typename Visit>
void walk(const StructDescriptor* descriptor, const void* object, Visit&& visit) {
  Walk<std::remove_reference_t<Visit>> walker(visit);
  // The top structure is its own holder, so a policy value at the top credits its members to its
  // own serId.
  walker.structure(descriptor, object, descriptor->serId, {});
}

uint32_t list_size(const Leaf& leaf) {
  uint32_t size = 0;
  // size is preset to 0 before the accessor fills it in.
  leaf.accessor->Size(leaf.place, &size);
  return size;
}

const qor::any_struct_t& held(const Leaf& leaf) { return *static_cast<const qor::any_struct_t*>(leaf.place); }

Value value_of(const Leaf& leaf) {
  switch (leaf.kind) {
    case Leaf::Kind::list:
      return Value::List(list_size(leaf));
    case Leaf::Kind::holder:
      // An empty holder gets an empty name, which Value::empty treats as empty.
      return Value::Holder(held(leaf).empty() ? "" : held(leaf).descriptor()->name);
    case Leaf::Kind::primitive:
      break;
  }
  return primitive(leaf.code, leaf.flags, leaf.place);
}

// The storage block of a non-empty text, list or holder; null otherwise.
const void* block_of(const Leaf& leaf) {
  switch (leaf.kind) {
    case Leaf::Kind::list: {
      void* first = nullptr;
      if (list_size(leaf) != 0) leaf.accessor->At(const_cast<void*>(leaf.place), 0, &first);
      return first;
    }
    case Leaf::Kind::holder:
      return held(leaf).empty() ? nullptr : held(leaf).object();
    case Leaf::Kind::primitive:
      break;
  }
  return text_block(leaf.code, leaf.place);
}

// Whether two leaves at one place of two instances hold the same value; `why` tells what differs.
bool same_value(const Leaf& a, const Leaf& b, const char*& why) {
  // `why` starts with the general reason and changes only when a holder shares its object.
  why = "the values differ";
  // Leaves must agree in kind and code before anything else is compared.
  if (a.kind != b.kind || a.code != b.code) return false;
  switch (a.kind) {
    case Leaf::Kind::list:
      // Lists are compared by size only; their elements follow as leaves of their own and are
      // compared one by one.
      return list_size(a) == list_size(b);
    case Leaf::Kind::holder:
      // Two holders match when both are empty, or when they hold the same structure type in
      // different objects; holding the very same object counts as a difference, reported as
      // sharing.
      if (held(a).empty() || held(b).empty()) return held(a).empty() && held(b).empty();
      if (held(a).descriptor() != held(b).descriptor()) return false;
      why = "the holders share their structure";
      return held(a).object() != held(b).object();
    case Leaf::Kind::primitive:
      break;
  }
  // Texts compare by content; numbers compare at their stored width, and every other code, 64-bit
  // and datetime included, compares eight bytes.
  switch (a.code) {
    case codes::string8:
      return *static_cast<const qor::string8_t*>(a.place) == *static_cast<const qor::string8_t*>(b.place);
    case codes::string16:
      return *static_cast<const qor::string16_t*>(a.place) == *static_cast<const qor::string16_t*>(b.place);
    case codes::boolean:
    case codes::uint8:
      return read<uint8_t>(a.place) == read<uint8_t>(b.place);
    case codes::uint16:
      return read<uint16_t>(a.place) == read<uint16_t>(b.place);
    case codes::uint32:
      return read<uint32_t>(a.place) == read<uint32_t>(b.place);
    default:
      return read<uint64_t>(a.place) == read<uint64_t>(b.place);
  }
}

// --- Filling --------------------------------------------------------------------------------

// Held structures are filled with a record that has a base part, a blob and a string.
constexpr uint32_t held_ser_id = 0xad17ab0c;

// Filled texts take these values, so every filled text has content and a data block that Storage
// and Emptied can see.
const char narrow_text[] = "a narrow text longer than any inline buffer";
const char16_t wide_text[] = u"a UTF-16 text longer than the inline buffer";

// The holder gets a fresh instance of held_ser_id made through `allocator`, and every member of it
// is then filled.
void fill_holder(qor::any_struct_t* holder, qor::IAllocator* allocator) {
  const StructDescriptor* const held = Find(held_ser_id);
  holder->emplace(held, allocator);
  Fill(held, holder->object(), allocator);
}

// Every list gets three elements. A failing ASSERT_EQ returns from this function early and leaves
// the rest of the list unfilled.
void fill_list(const FieldDescriptor& field, void* object, qor::IAllocator* allocator) {
  void* const vector = at<char>(object, field);
  const qor::VectorAccessor* const accessor = field.accessor();
  ASSERT_EQ(accessor->Resize(vector, 3), 0);
  for (uint32_t i = 0; i < 3; ++i) {
    void* element = nullptr;
    ASSERT_EQ(accessor->At(vector, i, &element), 0);
    // The content depends on the element kind. Structures are filled member by member, holders get
    // a filled held record, and UTF-16 texts get the wide text. 32-bit elements get 0x5a5a0000 + i
    // and any other element the byte 0xa0 + i, so no two elements are equal.
    if (field.flags == flags::vector_of_structures) {
      const StructDescriptor* element_descriptor = nullptr;
      ASSERT_EQ(accessor->ElementDescriptor(&element_descriptor), 0);
      Fill(element_descriptor, element, allocator);
    } else if (field.flags == flags::vector_of_any_struct) {
      fill_holder(static_cast<qor::any_struct_t*>(element), allocator);
    } else if (field.code == codes::string16) {
      *static_cast<qor::string16_t*>(element) = wide_text;
    } else if (field.code == codes::uint32) {
      *static_cast<uint32_t*>(element) = 0x5a5a0000u + i;
    } else {
      *static_cast<uint8_t*>(element) = static_cast<uint8_t>(0xa0 + i);
    }
  }
}

void fill_field(const FieldDescriptor& field, void* object, qor::IAllocator* allocator) {
  // Base parts and nested structures lie inside the object, so both are filled in place at the
  // field's offset.
  if (field.flags == flags::base_entry || field.flags == flags::nested_structure) {
    Fill(nested_descriptor(field), at<char>(object, field), allocator);
    return;
  }
  if (field.flags == flags::any_struct_field) {
    fill_holder(at<qor::any_struct_t>(object, field), allocator);
    return;
  }
  if (field.flags & flags::vector) {
    fill_list(field, object, allocator);
    return;
  }
  switch (field.code) {
    // A boolean is flipped, so a default false becomes true and any filled instance differs from a
    // default one.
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
    // Datetimes are filled as plain 64-bit values.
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
      // An unknown code fails the current test and leaves the member as it was.
      FAIL() << "field " << field.name << " has code " << field.code << " and flags " << field.flags;
  }
}

std::string hex(uint32_t serId) {
  char id[16];
  // The serId is written as eight zero-padded hex digits, so 0x2a prints as "0x0000002a".
  std::snprintf(id, sizeof id, "0x%08x", serId);
  return id;
}

::testing::AssertionResult result_of(const std::ostringstream& problems) {
  // Each problem is written as a new line, so no text at all means success.
  const std::string text = problems.str();
  if (text.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << text;
}

const FieldDescriptor* field_named(uint32_t serId, std::string_view name) {
  const StructDescriptor* const d = Find(serId);
  if (d == nullptr) return nullptr;
  for (const FieldDescriptor* f = d->fields; !f->is_terminator(); ++f) {
    // Unnamed entries, such as the base entry, never match a name.
    if (f->name != nullptr && name == f->name) return f;
  }
  return nullptr;
}

const FieldDescriptor* field_at(uint32_t serId, size_t row) {
  const StructDescriptor* const d = Find(serId);
  if (d == nullptr) return nullptr;
  // The rows before `row` are checked first, so a row past the terminator gives null instead of
  // reading beyond the table; row 5 of a three-field table stops at row 3.
  for (size_t i = 0; i < row; ++i) {
    if (d->fields[i].is_terminator()) return nullptr;
  }
  return d->fields[row].is_terminator() ? nullptr : &d->fields[row];
}

void check_kind(std::ostringstream& problems, uint32_t serId, const std::string& field, const FieldDescriptor* found,
                uint32_t code, uint32_t field_flags) {
  // Both the code and the flags must match exactly; a field that is missing is reported as such.
  if (found == nullptr) {
    problems << "\n  " << hex(serId) << " " << field << ": no such field";
  } else if (found->code != code || found->flags != field_flags) {
    problems << "\n  " << hex(serId) << " " << field << ": code " << hex(found->code) << " and flags "
             << hex(found->flags) << " where the catalogue gives " << hex(code) << " and " << hex(field_flags);
  }
}

bool under_path(const std::string& path, const std::string& root) {
  // A root covers itself and everything below it: "a" covers "a", "a.b" and "a[0]" but not "ab".
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || path[root.size()] == '.' || path[root.size()] == '[';
}

}  // namespace

// --- Descriptors ----------------------------------------------------------------------------

const StructDescriptor* Find(uint32_t serId) {
  // A linear search of all descriptors that returns the first match, or null when none has the
  // serId.
  for (const StructDescriptor* descriptor : schema::AllDescriptors()) {
    if (descriptor->serId == serId) return descriptor;
  }
  return nullptr;
}

const StructDescriptor& DescriptorOf(uint32_t serId) {
  const StructDescriptor* const found = Find(serId);
  if (found == nullptr) throw std::invalid_argument("no descriptor of serId " + hex(serId));
  return *found;
}

const FieldDescriptor& FieldOf(uint32_t serId, std::string_view name) {
  // This call throws for an unknown serId before the field search begins.
  DescriptorOf(serId);
  const FieldDescriptor* const found = field_named(serId, name);
  if (found == nullptr) throw std::invalid_argument("no field " + std::string(name));
  return *found;
}

std::vector<std::string_view> FieldNames(uint32_t serId) {
  std::vector<std::string_view> names;
  for (const FieldDescriptor* f = DescriptorOf(serId).fields; !f->is_terminator(); ++f) {
    names.emplace_back(f->name ? f->name : "(base)");
  }
  return names;
}

std::vector<uint32_t> SerIdsNamed(std::string_view prefix) {
  std::vector<uint32_t> serIds;
  for (const StructDescriptor* d : schema::AllDescriptors()) {
    if (std::string_view(d->name).starts_with(prefix)) serIds.push_back(d->serId);
  }
  return serIds;
}

std::vector<uint32_t> RecordsOf(std::string_view component) {
  // "Hips" gives the prefix record_prefix followed by "Hips__"; the trailing "__" keeps a longer
  // component name with the same start from matching.
  return SerIdsNamed(std::string(record_prefix) + std::string(component) + "__");
}

std::vector<uint32_t> PolicyValuesOf(std::string_view component) {
  const std::string scope = "dremo_settings_compatibility::orvo::" + std::string(component) + "::";
  // Policy values over the component's own types come first, then those over vectors of its types.
  std::vector<uint32_t> serIds = SerIdsNamed(std::string(policy_value_prefix) + scope);
  const std::vector<uint32_t> vectors = SerIdsNamed(std::string(policy_value_prefix) + "qor::vector_t<" + scope);
  serIds.insert(serIds.end(), vectors.begin(), vectors.end());
  return serIds;
}

size_t RowsListing(const schema::DescriptorTable& table, uint32_t serId) {
  size_t count = 0;
  for (const qor::DescriptorTableRow& row : table.rows()) count += row.serId == serId;
  return count;
}

::testing::AssertionResult ListedOnceByTheMainTableOnly(uint32_t serId) {
  // The record must stand exactly once in the main table and never in the task or statistics
  // tables.
  const size_t main = RowsListing(schema::MainTable(), serId);
  const size_t task = RowsListing(schema::TaskTable(), serId);
  const size_t statistics = RowsListing(schema::StatisticsTable(), serId);
  if (main == 1 && task == 0 && statistics == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << hex(serId) << " stands in " << main << " main, " << task << " task and "
                                       << statistics << " statistics rows";
}

::testing::AssertionResult NamesAre(std::span<const RecordName> expected) {
  std::ostringstream problems;
  // Every expected name is checked, so one result lists all missing or renamed records.
  for (const RecordName& e : expected) {
    const StructDescriptor* const d = Find(e.serId);
    if (d == nullptr) {
      problems << "\n  " << hex(e.serId) << ": no descriptor";
    } else if (std::string_view(d->name) != e.name) {
      problems << "\n  " << hex(e.serId) << ": " << d->name << " where the catalogue gives " << e.name;
    }
  }
  return result_of(problems);
}

::testing::AssertionResult CountsAre(std::span<const ComponentCounts> expected) {
  std::ostringstream problems;
  for (const ComponentCounts& e : expected) {
    // Records and policy values are counted by descriptor name and compared together.
    const size_t records = RecordsOf(e.component).size();
    const size_t policy_values = PolicyValuesOf(e.component).size();
    if (records != e.records || policy_values != e.policyValues) {
      problems << "\n  " << e.component << ": " << records << " records and " << policy_values
               << " policy values where the catalogue gives " << e.records << " and " << e.policyValues;
    }
  }
  return result_of(problems);
}

::testing::AssertionResult KindsAre(std::span<const FieldKind> expected) {
  std::ostringstream problems;
  for (const FieldKind& e : expected) {
    check_kind(problems, e.serId, e.field, field_named(e.serId, e.field), e.code, e.flags);
  }
  return result_of(problems);
}

::testing::AssertionResult KindsAre(std::span<const FieldKindAt> expected) {
  std::ostringstream problems;
  for (const FieldKindAt& e : expected) {
    // Positional checks are reported as "row N", since the field may have no name.
    check_kind(problems, e.serId, "row " + std::to_string(e.row), field_at(e.serId, e.row), e.code, e.flags);
  }
  return result_of(problems);
}

std::vector<std::pair<uint32_t, std::string_view>> SensitiveFields() {
  std::vector<std::pair<uint32_t, std::string_view>> fields;
  for (const schema::SensitiveField* group : schema::sensitive_field_groups) {
    // Each group ends at an entry with a null name.
    for (const schema::SensitiveField* f = group; f->name != nullptr; ++f) fields.emplace_back(f->serId, f->name);
  }
  return fields;
}

bool IsSensitive(uint32_t serId, std::string_view field) {
  for (const auto& [owner, name] : SensitiveFields()) {
    // A match needs both the owning serId and the field name.
    if (owner == serId && name == field) return true;
  }
  return false;
}

// --- Values ---------------------------------------------------------------------------------

Value::Value(Kind kind, std::string scalar, std::u16string text)
    : kind_(kind), scalar_(std::move(scalar)), text_(std::move(text)) {}

Value::Value(const char* text) : kind_(Kind::text) {
  // Each byte is widened through unsigned char, the same way widened() reads narrow texts, so
  // literals compare equal to read texts.
  for (const char* c = text; *c != '\0'; ++c) text_ += static_cast<char16_t>(static_cast<unsigned char>(*c));
}

Value::Value(const char16_t* text) : kind_(Kind::text), text_(text) {}

Value Value::Text(std::u16string text) { return Value(Kind::text, "", std::move(text)); }

// The element count is stored as decimal text, so an empty list holds "0" and counts as empty.
Value Value::List(uint32_t elements) { return Value(Kind::list, std::to_string(elements), u""); }

Value Value::Holder(std::string_view structure) { return Value(Kind::holder, std::string(structure), u""); }

bool Value::empty() const {
  switch (kind_) {
    case Kind::number:
    case Kind::list:
      // A number or list is empty at "0", a text when it has no units, and a holder when it names
      // no structure.
      return scalar_ == "0";
    case Kind::text:
      return text_.empty();
    case Kind::holder:
      return scalar_.empty();
  }
  return false;
}

std::string Value::ToString() const {
  switch (kind_) {
    case Kind::number:
      return scalar_;
    case Kind::list:
      // Three elements print as "[3]", a holder as "holder of" and the structure's name.
      return "[" + scalar_ + "]";
    case Kind::holder:
      return scalar_.empty() ? "empty holder" : "holder of " + scalar_;
    case Kind::text:
      break;
  }
  std::string out = "\"";
  for (const char16_t unit : text_) {
    if (unit >= 0x20 && unit < 0x7f && unit != '"' && unit != '\\') {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

// gtest uses this overload to print a Value in failure messages.
void PrintTo(const Value& value, std::ostream* out) { *out << value.ToString(); }

Value ListOf(uint32_t elements) { return Value::List(elements); }

Members Under(const std::string& prefix, const Members& members) {
  Members prefixed;
  // The prefix is joined with no separator, so it must end with its own dot, e.g. "settings." and
  // "maxTime" give "settings.maxTime".
  for (const auto& [path, value] : members) prefixed.emplace(prefix + path, value);
  return prefixed;
}

Members Joined(std::initializer_list<Members> parts) {
  Members members;
  for (const Members& part : parts) members.insert(part.begin(), part.end());
  return members;
}

// --- Walks ----------------------------------------------------------------------------------

std::vector<Member> AllMembers(const StructDescriptor* descriptor, const void* object) {
  std::vector<Member> members;
  // Every leaf becomes one Member, in walk order, zero values included.
  walk(descriptor, object, [&](const Leaf& leaf, const std::string& path) {
    std::string field(leaf.field);
    // A flag is joined to its field name, so field "timeLimit" with flag "QXPOLV_Mnd" gives
    // "timeLimit.QXPOLV_Mnd"; a flag with no field stands alone.
    if (!leaf.flag.empty()) field += (field.empty() ? "" : ".") + std::string(leaf.flag);
    members.push_back(Member{path, leaf.owner, std::move(field), value_of(leaf), block_of(leaf)});
  });
  return members;
}

Members NonZeroMembers(const StructDescriptor* descriptor, const void* object) {
  Members found;
  for (Member& member : AllMembers(descriptor, object)) {
    // Empty values are dropped, so only non-zero members remain, keyed by path.
    if (!member.value.empty()) found.emplace(std::move(member.path), std::move(member.value));
  }
  return found;
}

std::set<const void*> Storage(const StructDescriptor* descriptor, const void* object) {
  std::set<const void*> blocks;
  walk(descriptor, object, [&](const Leaf& leaf, const std::string&) {
    // Only leaves with a non-null block are kept, so empty texts, lists and holders add nothing.
    if (const void* const block = block_of(leaf)) blocks.insert(block);
  });
  return blocks;
}

::testing::AssertionResult Equal(const StructDescriptor* descriptor, const void* a, const void* b) {
  // The leaves of `b` are collected first; then `a` is walked and its i-th leaf is compared with
  // b's i-th.
  std::vector<Leaf> in_b;
  walk(descriptor, b, [&](const Leaf& leaf, const std::string&) { in_b.push_back(leaf); });
  size_t i = 0;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  walk(descriptor, a, [&](const Leaf& leaf, const std::string& path) {
    const char* why = "";
    // Only the first difference is reported; once `result` fails, later leaves are still counted
    // but not compared.
    if (result && (i >= in_b.size() || !same_value(leaf, in_b[i], why))) {
      result = ::testing::AssertionFailure()
               << path << ": " << (i >= in_b.size() ? "missing in the second" : why) << " in " << descriptor->name;
    }
    ++i;
  });
  // Leaves left over in `b` mean it has more members than `a`.
  if (result && i != in_b.size())
    result = ::testing::AssertionFailure() << "more members in the second " << descriptor->name;
  return result;
}

::testing::AssertionResult Emptied(const StructDescriptor* descriptor, const void* object) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  walk(descriptor, object, [&](const Leaf& leaf, const std::string& path) {
    // Every text, list and holder must have given up its block; the first one that kept its
    // content is reported.
    if (result && block_of(leaf) != nullptr) {
      result = ::testing::AssertionFailure() << path << " kept its content in " << descriptor->name;
    }
  });
  return result;
}

void Fill(const StructDescriptor* descriptor, void* object, qor::IAllocator* allocator) {
  // Every field is filled in table order, base entries included.
  for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    fill_field(*field, object, allocator);
  }
}

Instance::Instance(uint32_t serId, qor::IAllocator* allocator, const void* source)
    : descriptor_(&DescriptorOf(serId)), allocator_(allocator), object_(nullptr) {
  object_ = descriptor_->typeOps->Create(source, allocator);
  if (object_ == nullptr) throw std::bad_alloc();
}

Instance::~Instance() {
  descriptor_->typeOps->Destroy(object_);
  // The members are destroyed first, then the block goes back to the allocator that made it.
  allocator_->Free(object_);
}

// --- Defaults ---------------------------------------------------------------------------------

Members DefaultMembers(uint32_t serId) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  // The instance is made with no source, so it holds the schema's default, and it is destroyed
  // when the function returns.
  const Instance instance(serId, allocator.get());
  return NonZeroMembers(instance.descriptor(), instance.get());
}

::testing::AssertionResult HasDefaults(const RecordDefaults& expected) {
  const StructDescriptor* const d = Find(expected.serId);
  if (d == nullptr) return ::testing::AssertionFailure() << "no descriptor";
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  // The process heap is counted before the instance exists, so blocks left outside the counting
  // allocator are caught as well.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  std::vector<Member> members;
  {
    // The instance lives only in this scope, so it is destroyed before the leak checks below. Each
    // Member keeps its own path and value; their block addresses are not read after this point.
    const Instance instance(expected.serId, allocator.get());
    members = AllMembers(d, instance.get());
  }
  std::ostringstream problems;
  // Both the counting allocator and the process heap must be back where they were.
  if (allocator->live_blocks() != 0 || hostenv::win32::heap_live_blocks() != heap_before) {
    problems << "\n  destroying the default instance leaves blocks behind";
  }
  Members found;
  // Every root listed as checked elsewhere must name a member that exists.
  for (const std::string& root : expected.elsewhere) {
    bool exists = false;
    for (const Member& member : members) exists |= under_path(member.path, root);
    if (!exists) problems << "\n  " << root << ": no such member";
  }
  for (Member& member : members) {
    bool elsewhere = false;
    // Members at or below any of those roots are left out of the comparison.
    for (const std::string& root : expected.elsewhere) elsewhere |= under_path(member.path, root);
    if (!elsewhere && !member.value.empty()) found.emplace(std::move(member.path), std::move(member.value));
  }
  // Each expected path must be found with an equal value; a missing one may be zero or may not
  // exist at all.
  for (const auto& [path, value] : expected.nonzero) {
    const auto have = found.find(path);
    if (have == found.end()) {
      problems << "\n  " << path << ": zero or no such member where the catalogue gives " << value.ToString();
    } else if (!(have->second == value)) {
      problems << "\n  " << path << ": " << have->second.ToString() << " where the catalogue gives "
               << value.ToString();
    }
  }
  // Any non-zero member the catalogue does not list is a problem as well.
  for (const auto& [path, value] : found) {
    if (expected.nonzero.count(path) == 0)
      problems << "\n  " << path << ": " << value.ToString() << " where the catalogue gives none";
  }
  const std::string text = problems.str();
  if (text.empty()) return ::testing::AssertionSuccess();
  // The record's name heads the list of problems.
  return ::testing::AssertionFailure() << d->name << text;
}

}  // namespace schema_test
