// The host's remoting serializer over every structure of the schema, in the flat form and the
// rope form, and over input that a peer got wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/any_struct.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/struct_serializer.h"
#include "argument_type.h"
#include "remoting_host.h"
#include "rope.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"
#include "stream_provider.h"
#include "stream_reader.h"
#include "stream_writer.h"

namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
using namespace qor::remoting;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

constexpr qor::result_t invalid_argument = qor::make_result(0x80000046);
constexpr qor::result_t invalid_size = qor::make_result(0x8000005C);
constexpr qor::result_t invalid_type = qor::make_result(0x8000005D);
constexpr qor::result_t meta_info_not_found = qor::make_result(0x80000076);

// Searches every schema descriptor in turn for a matching serId, and returns nullptr when none
// matches.
const StructDescriptor* Find(uint32_t serId) {
  for (const StructDescriptor* descriptor : schema::AllDescriptors())
    if (descriptor->serId == serId) return descriptor;
  return nullptr;
}

// Sets every field to a value other than its default, as far as three levels of lists and
// two of held structures.
class Filler {
 public:
  // The allocator is used only by `Hold`, to create held structures.
  explicit Filler(qor::IAllocator* allocator) : allocator_(allocator) {}

  // Walks the fields up to the terminator. A base entry recurses into the base descriptor at the
  // same address, so inherited fields are filled in place, and `depth` is not raised for it.
  void Structure(char* object, const StructDescriptor* descriptor, int depth) {
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
      if (field->flags == flags::base_entry) {
        Structure(object, *field->nested()->slot, depth);
      } else {
        Value(*field, object + field->offset, depth);
      }
    }
  }

 private:
  void Value(const FieldDescriptor& field, char* at, int depth) {
    // The switch compares the whole flags value, so a field with a flag combination not listed
    // here reaches `default` and fails the test.
    switch (field.flags) {
      case 0:
      case flags::signed_integer:
        return Primitive(field.code, at);
      case flags::vector:
        // Byte vectors get three elements and other vectors two.
        return Elements(field, at, field.code == codes::uint8 ? 3 : 2,
                        [&](char* element) { Primitive(field.code, element); });
      case flags::vector_of_structures: {
        // A list of structures at depth 3 stays empty. Elements are filled at one level deeper
        // than their list, so lists are filled at depths 0, 1 and 2: three levels.
        if (depth >= 3) return;
        const StructDescriptor* element_descriptor = nullptr;
        // `ASSERT_EQ` returns only from this function, so on failure the field is simply left
        // unfilled.
        ASSERT_EQ(field.accessor()->ElementDescriptor(&element_descriptor), 0);
        return Elements(field, at, 2, [&](char* element) { Structure(element, element_descriptor, depth + 1); });
      }
      case flags::nested_structure:
        // A nested structure is part of its parent, so it keeps the parent's depth.
        return Structure(at, *field.nested()->slot, depth);
      case flags::any_struct_field:
        return Hold(*reinterpret_cast<qor::any_struct_t*>(at), depth);
      case flags::vector_of_any_struct:
        // Only the first element gets a held structure and the rest stay empty holders. `first`
        // lives in the mutable lambda, so it persists across the calls that `Elements` makes.
        return Elements(field, at, 2, [&, first = true](char* element) mutable {
          if (first) Hold(*reinterpret_cast<qor::any_struct_t*>(element), depth);
          first = false;
        });
      default:
        FAIL() << "field " << field.name << " has flags " << std::hex << field.flags;
    }
  }

  void Primitive(uint32_t code, char* at) {
    // Each primitive gets the next seed, so no two filled values repeat. For example, seed 1
    // writes `true`, 0x81, 0x8001 or 0x80000001, depending on the type. A boolean is false only
    // when the seed is a multiple of 3.
    const uint32_t seed = ++seed_;
    switch (code) {
      case codes::boolean:
        *reinterpret_cast<qor::bool_t*>(at) = seed % 3 != 0;
        return;
      case codes::uint8:
        *reinterpret_cast<uint8_t*>(at) = static_cast<uint8_t>(seed | 0x80);
        return;
      case codes::uint16:
        *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(0x8000 + seed);
        return;
      case codes::uint32:
        *reinterpret_cast<uint32_t*>(at) = 0x80000000u + seed;
        return;
      case codes::uint64:
        *reinterpret_cast<uint64_t*>(at) = 0x0123456700000000u + seed;
        return;
      case codes::datetime:
        *reinterpret_cast<int64_t*>(at) = 132000000000000000 + seed;
        return;
      case codes::string8:
        *reinterpret_cast<qor::string8_t*>(at) = qor::string8_t(("text " + std::to_string(seed)).c_str());
        return;
      case codes::string16: {
        // The text includes a non-ASCII character and a surrogate pair, so UTF-16 handling is
        // exercised. Each digit of the seed is then appended as one code unit.
        qor::string16_t text(u"w\u00e9\U0001F600 ");
        for (const char digit : std::to_string(seed)) text.push_back(static_cast<char16_t>(digit));
        *reinterpret_cast<qor::string16_t*>(at) = std::move(text);
        return;
      }
      default:
        FAIL() << "primitive code " << code;
    }
  }

  template <typename Each>
  void Elements(const FieldDescriptor& field, char* at, uint32_t count, Each&& each) {
    // Resizes through the field's accessor, then fetches each element's address from the accessor
    // rather than computing it.
    ASSERT_EQ(field.accessor()->Resize(at, count), 0);
    for (uint32_t i = 0; i < count; ++i) {
      void* element = nullptr;
      ASSERT_EQ(field.accessor()->At(at, i, &element), 0);
      each(static_cast<char*>(element));
    }
  }

  void Hold(qor::any_struct_t& holder, int depth) {
    // A holder at depth 2 stays empty. The held structure is filled at depth + 1, so holders at
    // depths 0 and 1 are filled: two levels.
    if (depth >= 2) return;
    holder = qor::any_struct_t(Find(schema::ser_id_v<dremo_settings_compatibility::SettingsInfo>), allocator_);
    Structure(static_cast<char*>(holder.object()), holder.descriptor(), depth + 1);
  }

  qor::IAllocator* allocator_;
  uint32_t seed_ = 0;
};

// One argument: a reference to a structure of the schema.
struct StructureBlock {
  // Wraps one structure as an argument block whose single field is a structure reference at offset
  // 0, where `reference` starts as the first member. `descriptor` points into this object's own
  // `fields`, so a copy would keep pointing at the original's array.
  explicit StructureBlock(void* object, const StructDescriptor* descriptor)
      : reference{object, descriptor->serId, nullptr},
        fields{{descriptor->serId, "", qor::argument_flags::structure_reference, 0, sizeof(qor::struct_ref_t), 0, 0,
                nullptr, 0},
               qor::terminator_field},
        descriptor{0, nullptr, 0, fields, nullptr} {}

  qor::struct_ref_t reference;
  FieldDescriptor fields[2];
  StructDescriptor descriptor{};
};

class RemotingSerializer : public ::testing::Test {
 protected:
  void SetUp() override {
    // `Json` renders through `ToJson`, which finds the document storage and the JSON struct
    // serializer through this locator.
    host.locator->provide(qor::IDocumentStorage::iid, storage.get());
    host.locator->provide(qor::IStructSerializer::iid, json.get());
  }
  // Every test must free all it allocated. `Pair` destructors and `Flat` take care of their own
  // blocks.
  void TearDown() override { EXPECT_EQ(host.allocator->live_blocks(), 0); }

  qor::IAllocator* allocator() const { return host.allocator.get(); }

  // The JSON text serves as a whole-structure comparison: two structures match when their texts
  // are equal.
  std::string Json(const void* object, const StructDescriptor* descriptor) const {
    const qor::string8_t text =
        meta::helpers::ToJson(host.locator.get(), {const_cast<void*>(object), descriptor, allocator()});
    return std::string(text.data(), text.size());
  }

  // The serializer allocates the buffer from the host allocator. The bytes are copied out and the
  // buffer freed, and a failed call leaves an empty vector.
  std::vector<uint8_t> Flat(const void* block, const StructDescriptor* descriptor) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(host.serializer->Serialize(block, descriptor, allocator(), &buffer, &size), 0);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    if (buffer) allocator()->Free(buffer);
    return bytes;
  }

  qor::result_t ReadFlat(const std::vector<uint8_t>& bytes, void* block, const StructDescriptor* descriptor,
                         uint32_t* consumed) {
    const qor::remoting_data_t data{bytes.data(), bytes.data() + bytes.size()};
    const qor::remoting_args_t args{block, descriptor};
    // `consumed` reports how many bytes the flat read took.
    return host.serializer->Deserialize(&data, &args, consumed, qor::IRemotingSerializer::flat_deserialize_flags);
  }

  void WriteRope(const void* block, const StructDescriptor* descriptor, Rope& rope) {
    StreamWriter request_data(rope, stream_ids::RequestData, true);
    StreamWriter secondary(rope, stream_ids::SecondaryData, true);
    StreamProvider streams(&request_data, &secondary);
    const qor::remoting_args_t args{const_cast<void*>(block), descriptor};
    // The sentinel is non-null, so the check after the call shows that the serializer clears it.
    qor::IObject* scratch = reinterpret_cast<qor::IObject*>(1);
    ASSERT_EQ(static_cast<qor::IRopeSerializer*>(host.serializer.get())->Serialize(&args, &scratch, &streams, 0), 0);
    EXPECT_EQ(scratch, nullptr);
    // Flushing after serializing is what puts buffered data into the rope before it is read.
    ASSERT_EQ(request_data.Flush(), 0);
    ASSERT_EQ(secondary.Flush(), 0);
  }

  qor::result_t ReadRope(const Rope& rope, void* block, const StructDescriptor* descriptor, uint64_t* left) {
    StreamReader request_data;
    StreamReader secondary;
    EXPECT_EQ(request_data.Assign(rope.view(), stream_ids::RequestData), 0);
    EXPECT_EQ(secondary.Assign(rope.view(), stream_ids::SecondaryData), 0);
    StreamProvider streams(&request_data, &secondary);
    const qor::remoting_args_in_t args{block, descriptor, allocator()};
    qor::IObject* scratch = nullptr;
    const qor::result_t answer =
        static_cast<qor::IRopeSerializer*>(host.serializer.get())->Deserialize(&args, &scratch, &streams, 0);
    *left = request_data.remaining() + secondary.remaining();
    return answer;
  }

  // A default instance and one filled with other values.
  struct Pair {
    // Both objects come from the descriptor's `Create` with the same allocator, which the
    // destructor uses to destroy and free them. Only `filled` is filled, so `fresh` serves as the
    // read target. Copying is deleted so no two `Pair`s ever free the same objects.
    Pair(const StructDescriptor* d, qor::IAllocator* allocator)
        : descriptor(d), filled(d->typeOps->Create(nullptr, allocator)), fresh(d->typeOps->Create(nullptr, allocator)),
          allocator(allocator) {
      Filler(allocator).Structure(static_cast<char*>(filled), d, 0);
    }
    ~Pair() {
      for (void* object : {filled, fresh}) {
        descriptor->typeOps->Destroy(object);
        allocator->Free(object);
      }
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    const StructDescriptor* descriptor;
    void* filled;
    void* fresh;
    qor::IAllocator* allocator;
  };

  // Collects the rows of the three tables, keeping the first descriptor seen for each serId, in
  // table order.
  static std::vector<const StructDescriptor*> TableStructures() {
    std::set<uint32_t> seen;
    std::vector<const StructDescriptor*> descriptors;
    for (const schema::DescriptorTable* table : {&schema::MainTable(), &schema::StatisticsTable(), &schema::TaskTable()})
      for (const qor::DescriptorTableRow& row : table->rows())
        if (seen.insert(row.serId).second) descriptors.push_back(row.descriptor);
    return descriptors;
  }

  remoting_test::Host host;
  // These members are created before `SetUp` registers them with the locator.
  qorhost::Ref<qorhost::JsonDocumentStorage> storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  qorhost::Ref<qorhost::StructSerializer> json = qorhost::Ref<qorhost::StructSerializer>::make(host.locator.get());
};

TEST_F(RemotingSerializer, EveryStructureOfTheTablesRoundTripsInBothForms) {
  // With the threshold at 2, the three-element byte vectors from `Filler` exceed it, so the rope
  // form also exercises the secondary stream.
  host.serializer->secondary_stream_above(2);
  const std::vector<const StructDescriptor*> descriptors = TableStructures();
  ASSERT_FALSE(descriptors.empty());
  size_t filled_differently = 0;
  for (const StructDescriptor* descriptor : descriptors) {
    SCOPED_TRACE(descriptor->name);
    {
      // Each form reads into its own fresh `Pair`, so the rope read starts from a default target
      // rather than from the flat read's result.
      Pair flat(descriptor, allocator());
      const std::string expected = Json(flat.filled, descriptor);
      // This counts the structures that `Filler` actually changed. The final check requires more
      // than nine in ten: for 100 structures, at least 91.
      if (expected != Json(flat.fresh, descriptor)) ++filled_differently;
      StructureBlock source(flat.filled, descriptor);
      StructureBlock target(flat.fresh, descriptor);
      const std::vector<uint8_t> bytes = Flat(&source, &source.descriptor);
      uint32_t consumed = 0;
      ASSERT_EQ(ReadFlat(bytes, &target, &target.descriptor, &consumed), 0);
      EXPECT_EQ(consumed, bytes.size());
      EXPECT_EQ(Json(flat.fresh, descriptor), expected);
    }
    {
      Pair rope_pair(descriptor, allocator());
      const std::string expected = Json(rope_pair.filled, descriptor);
      StructureBlock source(rope_pair.filled, descriptor);
      StructureBlock target(rope_pair.fresh, descriptor);
      Rope rope;
      WriteRope(&source, &source.descriptor, rope);
      uint64_t left = 1;
      ASSERT_EQ(ReadRope(rope, &target, &target.descriptor, &left), 0);
      EXPECT_EQ(left, 0u);
      EXPECT_EQ(Json(rope_pair.fresh, descriptor), expected);
    }
  }
  // Only structures without fields read the same filled and by default.
  EXPECT_GT(filled_differently, descriptors.size() * 9 / 10);
}

TEST_F(RemotingSerializer, TruncatedInputFailsAndChangesNothing) {
  for (const StructDescriptor* descriptor : TableStructures()) {
    SCOPED_TRACE(descriptor->name);
    Pair pair(descriptor, allocator());
    const std::string untouched = Json(pair.fresh, descriptor);
    StructureBlock source(pair.filled, descriptor);
    StructureBlock target(pair.fresh, descriptor);
    const std::vector<uint8_t> bytes = Flat(&source, &source.descriptor);
    const int64_t live = host.allocator->live_blocks();
    // The cuts are 0, a third, a half and one byte short. The skip drops any cut not below the
    // size, which covers an empty encoding, where `bytes.size() - 1` would wrap.
    for (const size_t cut : {size_t{0}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
      if (cut >= bytes.size()) continue;
      const std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      uint32_t consumed = 99;
      EXPECT_NE(ReadFlat(truncated, &target, &target.descriptor, &consumed), 0) << cut;
      EXPECT_EQ(consumed, 0u);
      // A failed read must free whatever it had allocated, leaving the live-block count as it was
      // before.
      EXPECT_EQ(host.allocator->live_blocks(), live);
    }
    // After all the failed reads, the target must still render as its untouched default.
    EXPECT_EQ(Json(pair.fresh, descriptor), untouched);
  }
}

TEST_F(RemotingSerializer, ExtendedInputIsReadToWhereTheEncodingEnds) {
  const StructDescriptor* const descriptor = Find(schema::ser_id_v<dremo_settings_compatibility::Task::Settings>);
  Pair pair(descriptor, allocator());
  StructureBlock source(pair.filled, descriptor);
  StructureBlock target(pair.fresh, descriptor);
  std::vector<uint8_t> bytes = Flat(&source, &source.descriptor);
  const size_t size = bytes.size();
  // Three extra bytes follow the encoding. The flat read must stop at the original size, and the
  // rope read must leave exactly those three bytes unread.
  bytes.insert(bytes.end(), {1, 2, 3});
  uint32_t consumed = 0;
  ASSERT_EQ(ReadFlat(bytes, &target, &target.descriptor, &consumed), 0);
  EXPECT_EQ(consumed, size);

  Rope rope;
  WriteRope(&source, &source.descriptor, rope);
  qor::blob_t extra{1, 2, 3};
  ASSERT_EQ(rope.AddNodeWithData(std::move(extra), stream_ids::RequestData), 0);
  uint64_t left = 0;
  ASSERT_EQ(ReadRope(rope, &target, &target.descriptor, &left), 0);
  EXPECT_EQ(left, 3u);
}

// One held structure as a whole argument block.
struct HolderBlock {
  // `pointer` points at this object's own `holder`, because the field below is read through a
  // pointer. For that reason a `HolderBlock` is never copied.
  qor::any_struct_t holder;
  qor::any_struct_t* pointer = &holder;
};

const FieldDescriptor holder_fields[] = {
    {codes::any_struct, "", flags::any_struct_field | qor::argument_flags::through_pointer,
     offsetof(HolderBlock, pointer), sizeof(void*), 0, 0, nullptr, 0},
    qor::terminator_field};
const StructDescriptor holder_block{0, nullptr, 0, holder_fields, nullptr};

// A held SettingsInfo {id 7, one profile {"ab", "t", true, false}} as its bytes.
std::vector<uint8_t> SettingsInfoBytes() {
  // The first four bytes are 0xE89D6C5B little-endian, the serId that `Find` is given in the
  // encoding test.
  return {0x5B, 0x6C, 0x9D, 0xE8, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 't', 1, 0};
}

TEST_F(RemotingSerializer, EncodingIsLittleEndianFieldByField) {
  HolderBlock block;
  dremo_settings_compatibility::SettingsInfo info;
  info.id = 7;
  info.dependentProfiles.emplace_back(qor::string8_t("ab"), qor::string8_t("t"), true, false);
  block.holder = qor::any_struct_t(Find(0xE89D6C5B), allocator());
  *static_cast<dremo_settings_compatibility::SettingsInfo*>(block.holder.object()) = std::move(info);
  EXPECT_EQ(Flat(&block, &holder_block), SettingsInfoBytes());
  HolderBlock empty;
  // An empty holder encodes as four zero bytes.
  EXPECT_EQ(Flat(&empty, &holder_block), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(RemotingSerializer, CorruptedInputFailsWithItsReason) {
  struct Case {
    size_t at;
    std::vector<uint8_t> bytes;
    qor::result_t expected;
  };
  const Case cases[] = {
      {0, {0xEF, 0xBE, 0xAD, 0xDE}, meta_info_not_found},  // a serId the provider does not know
      {8, {0xFF, 0xFF, 0xFF, 0xFF}, invalid_size},          // more profiles than bytes
      {12, {0xE8, 0x03, 0, 0}, invalid_size},               // a name longer than the data
      {23, {2}, invalid_type},                              // a bool that is neither 0 nor 1
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = SettingsInfoBytes();
    // Each case overwrites the good bytes starting at offset `at`.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
    HolderBlock block;
    uint32_t consumed = 0;
    EXPECT_EQ(ReadFlat(bytes, &block, &holder_block, &consumed), c.expected) << c.at;
    // A failed read leaves the holder empty and frees every block.
    EXPECT_TRUE(block.holder.empty());
    EXPECT_EQ(host.allocator->live_blocks(), 0);
  }
}

TEST_F(RemotingSerializer, AnyCorruptionOfAByteFailsCleanlyOrReadsIt) {
  const std::vector<uint8_t> good = SettingsInfoBytes();
  // Each byte is set in turn to each of five values. The read must either fail, leaving the holder
  // empty and no block alive, or succeed without consuming beyond the input.
  for (size_t at = 0; at < good.size(); ++at) {
    for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] = value;
      HolderBlock block;
      uint32_t consumed = 0;
      const qor::result_t answer = ReadFlat(bytes, &block, &holder_block, &consumed);
      if (qor::failed(answer)) {
        EXPECT_TRUE(block.holder.empty()) << at << " " << int{value};
        EXPECT_EQ(host.allocator->live_blocks(), 0);
      } else {
        EXPECT_LE(consumed, bytes.size());
      }
    }
  }
}

TEST_F(RemotingSerializer, HeldStructuresNestSixteenDeepAtMost) {
  using Envelope = dremo_settings_compatibility::Task::Settings;
  const StructDescriptor* const envelope = Find(schema::ser_id_v<Envelope>);
  for (const uint32_t depth : {16u, 17u}) {
    HolderBlock block;
    qor::any_struct_t* innermost = &block.holder;
    // Each envelope holds the next one in `settings`, and the innermost envelope's `settings`
    // stays empty. A depth of 16 is read, while 17 fails with `invalid_argument` and leaves the
    // target empty.
    for (uint32_t i = 0; i < depth; ++i) {
      *innermost = qor::any_struct_t(envelope, allocator());
      innermost = &static_cast<Envelope*>(innermost->object())->settings;
    }
    const std::vector<uint8_t> bytes = Flat(&block, &holder_block);
    HolderBlock target;
    uint32_t consumed = 0;
    EXPECT_EQ(ReadFlat(bytes, &target, &holder_block, &consumed), depth == 16 ? 0 : invalid_argument) << depth;
    EXPECT_EQ(target.holder.empty(), depth == 17);
  }
}

TEST_F(RemotingSerializer, BlobsAboveTheChosenSizeGoToTheSecondaryStream) {
  // Only blobs longer than 3 bytes go to the secondary stream. The 3-byte blob therefore stays in
  // the request data, and the 4-byte blob is what the secondary stream holds.
  host.serializer->secondary_stream_above(3);
  struct BlobBlock {
    qor::blob_t small{1, 2, 3};
    qor::blob_t large{4, 5, 6, 7};
    qor::blob_t* small_pointer = &small;
    qor::blob_t* large_pointer = &large;
  } block;
  const FieldDescriptor fields[] = {
      {codes::uint8, "", flags::vector | qor::argument_flags::through_pointer, offsetof(BlobBlock, small_pointer),
       sizeof(void*), 0, 0, &argument_types::bytes_accessor, 0},
      {codes::uint8, "", flags::vector | qor::argument_flags::through_pointer, offsetof(BlobBlock, large_pointer),
       sizeof(void*), 0, 0, &argument_types::bytes_accessor, 0},
      qor::terminator_field};
  const StructDescriptor descriptor{0, nullptr, 0, fields, nullptr};
  Rope rope;
  WriteRope(&block, &descriptor, rope);
  qor::blob_t secondary;
  ASSERT_EQ(ReadStreamToVector(rope, stream_ids::SecondaryData, &secondary), 0);
  EXPECT_EQ(secondary, block.large);
  qor::blob_t request_data;
  ASSERT_EQ(ReadStreamToVector(rope, stream_ids::RequestData, &request_data), 0);
  EXPECT_EQ(request_data, (qor::blob_t{3, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 1}));

  BlobBlock target;
  target.small.clear();
  target.large.clear();
  uint64_t left = 1;
  ASSERT_EQ(ReadRope(rope, &target, &descriptor, &left), 0);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(target.small, block.small);
  EXPECT_EQ(target.large, block.large);
}

TEST_F(RemotingSerializer, RopeFormCanBeWithheld) {
  void* rope_form = nullptr;
  // A successful `QueryInterface` adds a reference, which is released on the next line.
  ASSERT_EQ(host.serializer->QueryInterface(qor::IRopeSerializer::iid, &rope_form), 0);
  static_cast<qor::IRopeSerializer*>(rope_form)->Release();
  host.serializer->withhold_rope_form(true);
  EXPECT_EQ(host.serializer->QueryInterface(qor::IRopeSerializer::iid, &rope_form), qor::results::no_interface);
  EXPECT_EQ(rope_form, nullptr);
  EXPECT_EQ(host.serializer->Reserved3(), qor::results::not_implemented);
}

TEST_F(RemotingSerializer, OutOfMemoryWhileReadingKeepsNothing) {
  const std::vector<uint8_t> bytes = SettingsInfoBytes();
  const auto read = [&] {
    HolderBlock block;
    uint32_t consumed = 0;
    return ReadFlat(bytes, &block, &holder_block, &consumed);
  };
  // Runs the read with each allocation failing in turn. Every run must leave no block behind, and
  // every failure must carry the result checked below. The sweep's result must report success.
  const auto good = allocation_sweep::FailEachAllocation(
      host.allocator.get(), [] {}, read, [](const allocation_sweep::Point& point, qor::result_t answer) {
        EXPECT_TRUE(point.leaves_no_block());
        if (qor::failed(answer)) {
          EXPECT_EQ(answer, qor::make_result(0x80000041));
        }
      });
  EXPECT_EQ(good.outcome, 0);
}

}  // namespace
