/*
 * Checks the byte-coded type descriptions, the walkers that copy and destroy values by them, and
 * typed_value_t and exception properties built on them. Small encoders build each description byte
 * by byte: varint writes seven bits per byte, range prefixes a length, encoded prefixes flags and
 * a size, and member adds a name, an offset and a ranged type. Tests count live blocks in the
 * process heap or in a CountingAllocator before and after each call, so a block left behind by a
 * failing copy shows as a changed count. Failures are injected with heap_fail_nth_allocation or
 * fail_nth_alloc just before the call under test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/detail/exception_property.h"
#include "qor/types/string.h"
#include "qor/types/type_descriptor.h"
#include "qor/types/typed_value.h"
#include "qor/types/vector.h"
#include "qorhost/allocator.h"

namespace {

using namespace qor::types;
using bytes_t = std::vector<uint8_t>;
using hostenv::win32::heap_live_blocks;
using qorhost::CountingAllocator;
using qorhost::Ref;

// Byte-code encoders, so that each test spells out the description it walks.
bytes_t varint(uint32_t v) {
  bytes_t out;
  do {
    // The low seven bits go first, and the top bit is set while more bits remain. For 150 this
    // gives 0x16 with the top bit, 0x96, then 0x01, which is the two-byte row read back in the
    // first test.
    out.push_back(uint8_t((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
    v >>= 7;
  } while (v);
  return out;
}
bytes_t cat(std::initializer_list<bytes_t> parts) {
  bytes_t out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
bytes_t encoded(uint8_t flags, uint32_t size, const bytes_t& code) { return cat({{flags}, varint(size), code}); }
// Prefixes the bytes with their count as a varint, the form that code_reader_t::range reads back.
bytes_t range(const bytes_t& b) { return cat({varint(uint32_t(b.size())), b}); }
// One byte holds the name length, then come the name bytes, the offset as a varint and the
// member's own encoded type as a range.
bytes_t member(const std::string& name, uint32_t offset, const bytes_t& type) {
  return cat({{uint8_t(name.size())}, bytes_t(name.begin(), name.end()), varint(offset), range(type)});
}

const bytes_t string8_code = {kinds::primitive, primitives::string8};
const bytes_t u32_code = {kinds::primitive, primitives::uint32};

// The descriptor points into code without owning it, so code must outlive it. The tests pass a
// table only for named and custom codes.
type_descriptor_t describe(const bytes_t& code, uint32_t size, uint8_t flags = 0, const type_ref_t* const* table = nullptr) {
  return type_descriptor_t{table, size, flags, code.data(), uint32_t(code.size())};
}

// Its size is that of the string object itself, not of any text it holds.
const type_descriptor_t string8_type = describe(string8_code, sizeof(qor::string8_t));

TEST(TypeCode, ReadsVarintsAndRanges) {
  struct row {
    bytes_t bytes;
    uint32_t value;
    size_t consumed;
  };
  // The last row marks six bytes as continued, yet only five are consumed, so the reader stops
  // after five bytes, the most a 32-bit value needs. Four 0xFF bytes give 28 one-bits, and the
  // final 0x0F supplies the top four, making 0xFFFFFFFF.
  const row rows[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 127, 1},
      {{0x96, 0x01}, 150, 2},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 5},
  };
  for (const row& r : rows) {
    code_reader_t reader(r.bytes.data(), r.bytes.data() + r.bytes.size());
    EXPECT_EQ(reader.varint(), r.value);
    EXPECT_EQ(size_t(reader.position() - r.bytes.data()), r.consumed);
  }

  // This is one ranged block of three bytes followed by a trailing 9. range() must return a reader
  // over exactly those three bytes and move the outer reader past them.
  const bytes_t ranged = cat({range({1, 2, 3}), {9}});
  code_reader_t reader(ranged.data(), ranged.data() + ranged.size());
  code_reader_t inner = reader.range();
  EXPECT_EQ(inner.end() - inner.position(), 3);
  EXPECT_EQ(reader.byte(), 9);

  // A type reference is itself a range holding flags, a varint size and code. The size 300 takes
  // two varint bytes, and the descriptor read back keeps only the two code bytes as its code.
  const bytes_t ref_bytes = range(encoded(0x08, 300, u32_code));
  const type_ref_t ref{ref_bytes.data(), nullptr};
  const type_descriptor_t t = read_type_ref(ref);
  EXPECT_EQ(t.flags, 0x08);
  EXPECT_EQ(t.size, 300u);
  ASSERT_EQ(t.code_length, 2u);
  EXPECT_EQ(t.code[1], primitives::uint32);
}

TEST(TypedValue, CopyGivesAnIndependentBlockAndDestroyFreesBoth) {
  // Each typed_value_t holding an int32 has its own heap block, so an original and a copy add
  // exactly two, and leaving the scope must free both.
  const auto before = heap_live_blocks();
  {
    typed_value_t original(int32_t{-7});
    typed_value_t copy(original);
    EXPECT_EQ(copy.tag(), value_tags::int32);
    ASSERT_NE(copy.data(), original.data());
    int32_t stored = 0;
    std::memcpy(&stored, copy.data(), 4);
    EXPECT_EQ(stored, -7);
    EXPECT_EQ(copy.descriptor().size, 4u);
    EXPECT_EQ(copy.descriptor().flags, 0x1E);
    EXPECT_EQ(heap_live_blocks(), before + 2);
  }
  EXPECT_EQ(heap_live_blocks(), before);
}

// Moving hands over the block, so only one extra block is live. The source keeps a descriptor with
// size 0 and a two-byte code, but no data.
TEST(TypedValue, MovedFromValueIsEmptyAndOwnsNothing) {
  const auto before = heap_live_blocks();
  {
    typed_value_t source(uint32_t{21});
    typed_value_t target(std::move(source));
    EXPECT_EQ(target.tag(), value_tags::uint32);
    EXPECT_EQ(source.tag(), value_tags::empty);
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(source.descriptor().size, 0u);
    EXPECT_EQ(source.descriptor().flags, 0x1F);
    ASSERT_EQ(source.descriptor().code_length, 2u);
    EXPECT_EQ(source.descriptor().code[0], 0x01);
    EXPECT_EQ(source.descriptor().code[1], 0x00);
    EXPECT_EQ(heap_live_blocks(), before + 1);

    // other adds a block. After the swap, moving other into target must free the int32 block
    // target then held, which brings the count back to one extra.
    typed_value_t other(int32_t{5});
    other.swap(target);
    EXPECT_EQ(other.tag(), value_tags::uint32);
    EXPECT_EQ(target.tag(), value_tags::int32);
    target = std::move(other);
    EXPECT_EQ(target.tag(), value_tags::uint32);
    EXPECT_EQ(heap_live_blocks(), before + 1);
  }
  EXPECT_EQ(heap_live_blocks(), before);
}

TEST(TypedValue, StorageExhaustionThrowsBadAlloc) {
  // Only the next heap allocation fails. The constructor throws, yet the value built on the next
  // line succeeds.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(typed_value_t(int32_t{1}), std::bad_alloc);
  typed_value_t value(int32_t{1});
  hostenv::win32::heap_fail_nth_allocation(1);
  // The copy's single allocation fails the same way. Passing 0 afterwards keeps later allocations
  // from failing.
  EXPECT_THROW(typed_value_t copy(value), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
}

// Three strings long enough to need blocks from their allocator.
struct three_strings {
  // All three strings take their blocks from the given allocator, so a counter on it sees three
  // live blocks.
  explicit three_strings(const qor::abi_v1_allocator& a)
      : s{qor::string8_t("first string, long", a), qor::string8_t("second string, long", a), qor::string8_t("third string, long", a)} {}
  qor::string8_t s[3];
};

TEST(TypeWalkers, ARangeCopyThatFailsLeavesNoCopiesBehind) {
  auto allocator = Ref<CountingAllocator>::make();
  {
    three_strings source{qor::abi_v1_allocator(allocator.get())};
    alignas(qor::string8_t) std::byte target[sizeof source.s];
    // The third string's copy fails after two have succeeded. Live blocks back at three show that
    // copy_range destroyed the two finished copies before the exception left it.
    allocator->fail_nth_alloc(3);
    EXPECT_THROW(copy_range(string8_type, source.s, source.s + 3, target), std::bad_alloc);
    EXPECT_EQ(allocator->live_blocks(), 3);

    // A full copy adds three blocks, and destroy_range frees exactly those, leaving the source's
    // three.
    copy_range(string8_type, source.s, source.s + 3, target);
    auto* copies = reinterpret_cast<qor::string8_t*>(target);
    EXPECT_EQ(copies[2], "third string, long");
    EXPECT_EQ(allocator->live_blocks(), 6);
    destroy_range(string8_type, copies, copies + 3);
    EXPECT_EQ(allocator->live_blocks(), 3);
  }
  EXPECT_EQ(allocator->live_blocks(), 0);
}

struct record_t {
  qor::string8_t name;
  uint32_t count;
  qor::string8_t note;
};

// Describes record_t as a structure of three members at their real offsets. The walkers reach each
// member through these offsets, so they must match the struct's layout.
const bytes_t record_code = cat({{kinds::structure, 0},
                                 range(cat({member("name", offsetof(record_t, name), encoded(0, sizeof(qor::string8_t), string8_code)),
                                            member("count", offsetof(record_t, count), encoded(0x0C, 4, u32_code)),
                                            member("note", offsetof(record_t, note), encoded(0, sizeof(qor::string8_t), string8_code))}))});

TEST(TypeWalkers, CopiesAndDestroysAStructureMemberByMember) {
  const type_descriptor_t type = describe(record_code, sizeof(record_t));
  auto allocator = Ref<CountingAllocator>::make();
  const qor::abi_v1_allocator a(allocator.get());
  {
    // Both strings exceed the inline buffer, so the source holds two blocks and each copy two
    // more.
    const record_t source{qor::string8_t("a name beyond sixteen", a), 42, qor::string8_t("a note beyond sixteen", a)};
    alignas(record_t) std::byte target[sizeof(record_t)];
    copy_one(type, target, &source);
    auto& copy = *reinterpret_cast<record_t*>(target);
    EXPECT_EQ(copy.name, "a name beyond sixteen");
    EXPECT_EQ(copy.count, 42u);
    EXPECT_EQ(copy.note, "a note beyond sixteen");
    EXPECT_EQ(allocator->live_blocks(), 4);
    destroy_one(type, target);
    EXPECT_EQ(allocator->live_blocks(), 2);

    // The second string fails: the first member's copy is undone.
    allocator->fail_nth_alloc(2);
    EXPECT_THROW(copy_one(type, target, &source), std::bad_alloc);
    EXPECT_EQ(allocator->live_blocks(), 2);
  }
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(TypeWalkers, VectorCopyTakesTheSourcesAllocatorAndExactCapacity) {
  // A vector code is the kind followed by the encoded element type.
  const bytes_t code = cat({{kinds::vector}, encoded(0, sizeof(qor::string8_t), string8_code)});
  const type_descriptor_t type = describe(code, sizeof(vector_t<qor::string8_t>));
  auto allocator = Ref<CountingAllocator>::make();
  {
    vector_t<qor::string8_t> source{qor::abi_v1_allocator(allocator.get())};
    source.emplace_back("one string beyond inline", source.get_allocator());
    source.emplace_back("two", source.get_allocator());
    // Measured after both elements exist, so the checks below compare against the source's own
    // blocks and references.
    const auto blocks = allocator->live_blocks();
    const auto references = allocator->references();

    alignas(vector_t<qor::string8_t>) std::byte target[sizeof source];
    copy_one(type, target, &source);
    auto& copy = *reinterpret_cast<vector_t<qor::string8_t>*>(target);
    EXPECT_EQ(copy.size(), 2u);
    // The copy's capacity equals the size, not the source's larger capacity.
    EXPECT_EQ(copy.capacity(), 2u);
    EXPECT_EQ(copy[0], "one string beyond inline");
    EXPECT_EQ(copy.get_allocator().get(), allocator.get());
    // There are two new blocks: the copy's storage and the long string. The short "two" stays
    // inline and needs none.
    EXPECT_EQ(allocator->live_blocks(), blocks + 2);
    destroy_one(type, target);
    EXPECT_EQ(allocator->live_blocks(), blocks);
    // Destroying the copy gives back the allocator reference the copy took.
    EXPECT_EQ(allocator->references(), references);

    // An element that cannot be copied: the new storage and the allocator reference go.
    allocator->fail_nth_alloc(2);
    // The storage is the first allocation and the long string the second, so this failure hits an
    // element copy after the new storage exists.
    EXPECT_THROW(copy_one(type, target, &source), std::bad_alloc);
    EXPECT_EQ(allocator->live_blocks(), blocks);
    EXPECT_EQ(allocator->references(), references);

    // A default vector has no storage. Its copy must have none either, and destroying that copy
    // frees nothing.
    vector_t<qor::string8_t> empty;
    copy_one(type, target, &empty);
    EXPECT_EQ(copy.data(), nullptr);
    destroy_one(type, target);
  }
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(TypeWalkers, InterfacesArraysOptionalsAndCustomTypes) {
  auto object = Ref<CountingAllocator>::make();
  qor::IObject* source_pointer = object.get();
  qor::IObject* copied_pointer = nullptr;

  const bytes_t interface_code = {kinds::interface, 1, 2, 3, 4, 0, 0, 0};
  // An interface copy takes a reference to the object and destroy_one gives it back, as the
  // reference counts show.
  copy_one(describe(interface_code, sizeof(void*)), &copied_pointer, &source_pointer);
  EXPECT_EQ(copied_pointer, source_pointer);
  EXPECT_EQ(object->references(), 2u);
  destroy_one(describe(interface_code, sizeof(void*)), &copied_pointer);
  EXPECT_EQ(object->references(), 1u);

  // A named type is an interface only when its own code is one.
  const bytes_t interface_ref = range(encoded(0, sizeof(void*), interface_code));
  const bytes_t plain_ref = range(encoded(0x0C, 4, u32_code));
  // A named type's code is kinds::named_type followed by an index into the table. Each table entry
  // is a ranged description, like ref_bytes in the first test.
  const type_ref_t refs[] = {{interface_ref.data(), nullptr}, {plain_ref.data(), nullptr}};
  const type_ref_t* const table[] = {&refs[0], &refs[1]};
  const bytes_t named_interface = {kinds::named_type, 0};
  const bytes_t named_plain = {kinds::named_type, 1};
  // Through entry 0, the named type is walked as the interface it names, taking and then dropping
  // a reference.
  copy_one(describe(named_interface, sizeof(void*), 0, table), &copied_pointer, &source_pointer);
  EXPECT_EQ(object->references(), 2u);
  destroy_one(describe(named_interface, sizeof(void*), 0, table), &copied_pointer);
  EXPECT_EQ(object->references(), 1u);
  copied_pointer = nullptr;
  copy_one(describe(named_plain, sizeof(void*), 0, table), &copied_pointer, &source_pointer);
  EXPECT_EQ(copied_pointer, nullptr);

  const qor::string8_t strings[2] = {qor::string8_t("first element, long"), qor::string8_t("second element, long")};
  // No element count is encoded. The descriptor's size, two strings' worth, is what tells the
  // walker there are two elements.
  const bytes_t array_code = cat({{kinds::fixed_array}, encoded(0, sizeof(qor::string8_t), string8_code)});
  alignas(qor::string8_t) std::byte array_copy[sizeof strings];
  copy_one(describe(array_code, sizeof strings), array_copy, strings);
  EXPECT_EQ(reinterpret_cast<qor::string8_t*>(array_copy)[1], "second element, long");
  destroy_one(describe(array_code, sizeof strings), array_copy);

  // The layout walked as an optional: the value, then a bool saying whether it is set.
  struct optional_string {
    qor::string8_t value;
    bool present;
  };
  const bytes_t optional_code = cat({{kinds::optional}, encoded(0, sizeof(qor::string8_t), string8_code)});
  const type_descriptor_t optional_type = describe(optional_code, sizeof(optional_string));
  const optional_string present{qor::string8_t("present and long enough"), true};
  alignas(optional_string) std::byte optional_copy[sizeof(optional_string)];
  copy_one(optional_type, optional_copy, &present);
  EXPECT_EQ(reinterpret_cast<optional_string*>(optional_copy)->value, "present and long enough");
  destroy_one(optional_type, optional_copy);
  optional_string absent{qor::string8_t(), false};
  // The target is first filled with 0xAB. Copying an absent value must still write present as
  // false, and destroy_one must then leave the unset value alone.
  std::memset(optional_copy, 0xAB, sizeof optional_copy);
  copy_one(optional_type, optional_copy, &absent);
  EXPECT_FALSE(reinterpret_cast<optional_string*>(optional_copy)->present);
  destroy_one(optional_type, optional_copy);

  // The walker calls these ops for a custom code, as shown by 41 copied as 42 and by destroy
  // leaving -1.
  struct counting_ops : custom_type_ops_t {
    void copy(void* d, const void* s) const override { *static_cast<int*>(d) = *static_cast<const int*>(s) + 1; }
    void move(void*, void*) const override {}
    void destroy(void* v) const override { *static_cast<int*>(v) = -1; }
  } ops;
  // The ops sit in the fifth slot of the table, cast to type_ref_t*, and the first four slots stay
  // null.
  const type_ref_t* const custom_table[] = {nullptr, nullptr, nullptr, nullptr, reinterpret_cast<const type_ref_t*>(&ops)};
  const bytes_t custom_code = {kinds::custom};
  const int from = 41;
  int to = 0;
  copy_one(describe(custom_code, sizeof(int), 0, custom_table), &to, &from);
  EXPECT_EQ(to, 42);
  destroy_one(describe(custom_code, sizeof(int), 0, custom_table), &to);
  EXPECT_EQ(to, -1);
}

TEST(TypeWalkers, PlainAndNothingToDestroyFlagsSkipTheCode) {
  // The code would be a string; the flags say otherwise and win.
  const type_descriptor_t plain = describe(string8_code, 8, type_flags::plain_bytes | type_flags::nothing_to_destroy);
  // The words are copied as raw bytes. Both destroy calls must do nothing to them rather than
  // treat them as strings.
  const uint64_t values[2] = {0x1122334455667788, 7};
  uint64_t copies[2] = {};
  copy_range(plain, values, values + 2, copies);
  EXPECT_EQ(copies[0], values[0]);
  EXPECT_EQ(copies[1], 7u);
  destroy_range(plain, copies, copies + 2);
  destroy_one(plain, copies);
}

TEST(TypeWalkers, NestedTypedValuesCopyThroughTheirOwnDescriptor) {
  // A typed_value_t inside another value is copied through the descriptor it carries. The copy
  // gets its own block, two in all with the source.
  const bytes_t code = {kinds::primitive, primitives::typed_value};
  const type_descriptor_t type = describe(code, sizeof(typed_value_t));
  const auto before = heap_live_blocks();
  {
    const typed_value_t source(int32_t{9});
    alignas(typed_value_t) std::byte target[sizeof(typed_value_t)];
    copy_one(type, target, &source);
    EXPECT_EQ(reinterpret_cast<typed_value_t*>(target)->tag(), value_tags::int32);
    EXPECT_EQ(heap_live_blocks(), before + 2);
    destroy_one(type, target);
  }
  EXPECT_EQ(heap_live_blocks(), before);
}

TEST(ExceptionProperties, SetReplacesByNameAndAppendsNewNames) {
  // Setting qor.result again replaces its value and keeps it first, while the new name qor.iid is
  // appended. Three sets therefore leave two entries.
  qor::detail::exception_properties_t properties;
  qor::detail::set_int32_property(properties, "qor.result", 1);
  qor::detail::set_property(properties, "qor.iid", typed_value_t(uint32_t{0x1234}), 0x7b884055);
  qor::detail::set_int32_property(properties, "qor.result", qor::make_result(0x8000004C));
  ASSERT_EQ(properties.size(), 2u);
  EXPECT_EQ(std::string_view(properties[0].name_view()), "qor.result");
  EXPECT_EQ(std::string_view(properties[1].name_view()), "qor.iid");
  EXPECT_EQ(properties[1].type_key, 0x7b884055u);

  const auto* result = qor::detail::find_property(properties, "qor.result");
  ASSERT_NE(result, nullptr);
  // Properties set as int32 carry int32_type_key, whatever key another set used.
  EXPECT_EQ(result->type_key, qor::detail::int32_type_key);
  int32_t value = 0;
  std::memcpy(&value, result->value.data(), 4);
  EXPECT_EQ(value, qor::make_result(0x8000004C));
  // Lookup needs the whole name: both a prefix and a longer name fail.
  EXPECT_EQ(qor::detail::find_property(properties, "qor.res"), nullptr);
  EXPECT_EQ(qor::detail::find_property(properties, "qor.resultX"), nullptr);
}

TEST(ExceptionProperties, NamesHoldThirtyOneBytesAtMost) {
  qor::detail::exception_properties_t properties;
  // Thirty-one bytes fill the name, and the byte at index 31 is then 0.
  const std::string longest(31, 'n');
  qor::detail::set_int32_property(properties, longest.c_str(), 3);
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].name[31], 0);
  EXPECT_EQ(std::string_view(properties[0].name_view()), longest);

  const std::string too_long(32, 'n');
  // Thirty-two bytes do not fit. The call throws std::bad_alloc and adds no entry.
  EXPECT_THROW(qor::detail::set_int32_property(properties, too_long.c_str(), 4), std::bad_alloc);
  EXPECT_EQ(properties.size(), 1u);

  qor::detail::set_int32_property(properties, "r", 5);
  // For the one-byte name "r", the last byte holds 30, which is 31 minus the length, and name[1]
  // ends the text. For a 31-byte name the same rule gives the 0 seen above.
  EXPECT_EQ(properties[1].name[31], 30);
  EXPECT_EQ(properties[1].name[1], 0);
}

}  // namespace
