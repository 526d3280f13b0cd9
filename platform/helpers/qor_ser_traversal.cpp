/*
 * Walks a structure's fields in place through the terminator-ended field table of its
 * StructDescriptor. A struct_cursor_t pairs an object address with its descriptor and counts the
 * table's rows once, when it is built. A field_iterator_t indexes into that table, steps over rows
 * flagged as base, and adds a field's offset to the object's address. Descriptors of nested, base
 * and listed structures come from the cursor's provider, while vectors and containers are sized
 * and indexed through each field's accessor. Every failed check throws with this file's name and a
 * fixed number.
 */
#include "qor_ser_traversal.h"

#include "qor/any_struct.h"
#include "qor/exception/exception.h"

namespace qor::ser_traversal {

namespace {

constexpr const char source_file[] = "qor_ser_traversal";
constexpr int32_t line_find_descriptor = 29;
constexpr int32_t line_no_descriptor = 30;
constexpr int32_t line_element_count = 193;
constexpr int32_t line_step_past_end = 238;
constexpr int32_t line_index_past_count = 254;
constexpr int32_t line_element_at = 257;
constexpr int32_t line_container_size = 434;
constexpr int32_t line_field_past_end = 643;
constexpr int32_t line_address_past_end = 657;

// A null descriptor gives zero fields, so an iterator over it is at its end from the start and no
// table is read.
uint32_t CountFields(const StructDescriptor* descriptor) noexcept {
  if (descriptor == nullptr) return 0;
  uint32_t count = 0;
  while (!descriptor->fields[count].is_terminator()) ++count;
  return count;
}

// A runtime_type field stores an any_struct_t holder, not a structure of one fixed type.
bool IsHolderFlags(uint32_t flags) noexcept { return (flags & field_flags::runtime_type) != 0; }

// The descriptor of a structure that a field holds by value or as vector elements; a cursor
// without provider finds none.
const StructDescriptor* FindNested(IMetaInfoProvider* provider, uint32_t serId) {
  const StructDescriptor* descriptor = nullptr;
  // A missing provider is answered as not_found, so it throws like a failed lookup. A lookup that
  // succeeds but leaves the descriptor null throws on its own.
  const result_t answer = provider ? provider->FindDescriptor(serId, &descriptor) : results::not_found;
  if (failed(answer)) throw CheckResultFailedException(source_file, line_find_descriptor, answer);
  if (descriptor == nullptr) throw CheckFailedException(source_file, line_no_descriptor);
  return descriptor;
}

// The holder's own descriptor is used. An empty holder gives a null descriptor, and so a cursor
// with no fields.
struct_cursor_t HeldBy(IMetaInfoProvider* provider, void* holder) noexcept {
  const auto* const held = static_cast<const any_struct_t*>(holder);
  return {provider, held->object(), held->empty() ? nullptr : held->descriptor()};
}

}  // namespace

struct_cursor_t::struct_cursor_t(IMetaInfoProvider* provider, void* object, const StructDescriptor* descriptor) noexcept
    : provider(provider), object(object), descriptor(descriptor), field_count(CountFields(descriptor)) {}

field_iterator_t struct_cursor_t::begin() const noexcept { return field_iterator_t(*this, 0); }

bool struct_cursor_t::has_base() const noexcept {
  // Only row 0 is checked for the base flag, and field_count is tested first so that a null
  // descriptor's table is never read.
  return field_count != 0 && (descriptor->fields[0].flags & field_flags::base) != 0;
}

struct_cursor_t struct_cursor_t::base() const {
  if (!has_base()) throw CheckFailedException(source_file, line_field_past_end);
  // The address stays the same: the base part is read under the base descriptor, which is found by
  // the code in row 0.
  return {provider, object, FindNested(provider, descriptor->fields[0].code)};
}

// The iterator keeps a pointer to the cursor, so the cursor must outlive every iterator that
// begin() returns.
field_iterator_t::field_iterator_t(const struct_cursor_t& cursor, uint32_t index) noexcept
    : cursor_(&cursor), index_(index) {
  // Skipping here means an iterator built at index 0 already stands on the first field that is not
  // a base entry.
  skip_base_entries();
}

void field_iterator_t::skip_base_entries() noexcept {
  while (!at_end() && (cursor_->descriptor->fields[index_].flags & field_flags::base) != 0) ++index_;
}

field_iterator_t& field_iterator_t::operator++() {
  if (at_end()) throw CheckFailedException(source_file, line_step_past_end);
  ++index_;
  skip_base_entries();
  return *this;
}

const FieldDescriptor& field_iterator_t::checked_field(int32_t line) const {
  if (at_end()) throw CheckFailedException(source_file, line);
  return cursor_->descriptor->fields[index_];
}

const FieldDescriptor& field_iterator_t::field() const { return checked_field(line_field_past_end); }

void* field_iterator_t::address() const {
  // Offsets count bytes from the start of the object.
  return static_cast<char*>(cursor_->object) + checked_field(line_address_past_end).offset;
}

bool field_iterator_t::is_struct() const {
  const uint32_t flags = field().flags;
  // Every bit of nested_structure must be set, whereas is_struct_list tests single bits.
  return (flags & field_flags::nested_structure) == field_flags::nested_structure;
}

bool field_iterator_t::is_struct_list() const {
  const uint32_t flags = field().flags;
  // Vectors of holders pass this test too; struct_element tells their elements apart by the
  // runtime_type flag.
  return (flags & field_flags::structure) != 0 && (flags & field_flags::inline_structure) == 0 &&
         (flags & field_flags::vector) != 0;
}

bool field_iterator_t::is_holder() const {
  const uint32_t flags = field().flags;
  // Vectors of holders are excluded here; they count as struct lists.
  return IsHolderFlags(flags) && (flags & field_flags::vector) == 0;
}

bool field_iterator_t::is_container() const {
  // Either of the two bits marks a container.
  constexpr uint32_t container_bits = 0x2000 | 0x4000;
  return (field().flags & container_bits) != 0;
}

bool field_iterator_t::is_byte_container() const { return is_container() && field().code == type_codes::uint8; }

struct_cursor_t field_iterator_t::nested() const {
  return {cursor_->provider, address(), FindNested(cursor_->provider, field().code)};
}

struct_cursor_t field_iterator_t::held() const { return HeldBy(cursor_->provider, address()); }

uint32_t field_iterator_t::element_count(int32_t line) const {
  uint32_t count = 0;
  // A failing Size throws with the caller's number, so struct-list counts and container counts
  // report different places.
  const result_t answer = field().accessor()->Size(address(), &count);
  if (failed(answer)) throw CheckResultFailedException(source_file, line, answer);
  return count;
}

uint32_t field_iterator_t::struct_element_count() const { return element_count(line_element_count); }

uint32_t field_iterator_t::container_size() const { return element_count(line_container_size); }

void* field_iterator_t::element_at(uint32_t index, int32_t count_line) const {
  // The count is read anew on each call. For example, index 3 in a list of 3 elements throws here
  // instead of reaching At.
  if (index >= element_count(count_line)) throw CheckFailedException(source_file, line_index_past_count);
  void* element = nullptr;
  const result_t answer = field().accessor()->At(address(), index, &element);
  if (failed(answer)) throw CheckResultFailedException(source_file, line_element_at, answer);
  return element;
}

void* field_iterator_t::container_element(uint32_t index) const { return element_at(index, line_container_size); }

struct_cursor_t field_iterator_t::struct_element(uint32_t index) const {
  void* element = element_at(index, line_element_count);
  // Holder elements carry their own descriptor, while plain elements find theirs through the
  // field's code.
  if (IsHolderFlags(field().flags)) return HeldBy(cursor_->provider, element);
  return {cursor_->provider, element, FindNested(cursor_->provider, field().code)};
}

}  // namespace qor::ser_traversal
