// Argument frames on both sides of a call: marshalled and serialized by one, deserialized and
// demarshalled by the other, in the rope form and the flat form, with and without null flags.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "call_frame.h"
#include "qorhost/ref_counted.h"
#include "remoting_host.h"
#include "schema/structures.h"
#include "stream_reader.h"

namespace {

using namespace qor::remoting;
using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::TaskInfo;

// A minimal interface for the interface-argument tests; its iid is the one the failure traces
// below print in lowercase hex.
struct ITestSink : qor::IObject {
  static constexpr uint32_t iid = 0x1A5B2D65;
  virtual qor::result_t QOR_CALL Notify(uint32_t id) = 0;
};

// Reference counted through qorhost::RefCounted: the destructor is private and befriends that
// base, so the object goes away only through its count, which the tests read with references().
class TestSink final : public qorhost::RefCounted<TestSink, ITestSink> {
 public:
  qor::result_t QOR_CALL Notify(uint32_t) override { return 0; }

 private:
  ~TestSink() override = default;
  friend class qorhost::RefCounted<TestSink, ITestSink>;
};

// Builds a SettingsInfo with one dependent profile that ExpectInfo checks: the given name, type
// "type", required false and installed true, so each side of a transfer can be told apart by its
// id and profile text.
SettingsInfo Info(uint32_t id, const char* profile) {
  SettingsInfo info;
  info.id = id;
  info.dependentProfiles.emplace_back(qor::string8_t(profile), qor::string8_t("type"), false, true);
  return info;
}

void ExpectInfo(const SettingsInfo& info, uint32_t id, const char* profile) {
  EXPECT_EQ(info.id, id);
  ASSERT_EQ(info.dependentProfiles.size(), 1u);
  EXPECT_EQ(info.dependentProfiles[0].name, profile);
  EXPECT_EQ(info.dependentProfiles[0].type, "type");
  EXPECT_FALSE(info.dependentProfiles[0].required);
  EXPECT_TRUE(info.dependentProfiles[0].installed);
}

// Checks by serId that the holder carries a SettingsInfo before casting its object to that type.
const SettingsInfo& HeldInfo(const qor::any_struct_t& holder) {
  EXPECT_FALSE(holder.empty());
  EXPECT_EQ(holder.descriptor()->serId, schema::ser_id_v<SettingsInfo>);
  return *static_cast<const SettingsInfo*>(holder.object());
}

// Fills a marshal context from the host's marshaller, allocator, tracer and provider; only the
// null-flags switch differs between the forms.
MarshalContext ContextOf(const remoting_test::Host& host, bool null_flags) {
  MarshalContext context;
  context.marshaller = host.marshaller.get();
  context.allocator = host.allocator.get();
  context.tracer = host.tracer.get();
  context.provider = host.provider.get();
  context.nullFlags = null_flags;
  return context;
}

struct Form {
  bool rope;
  bool null_flags;
};

// Each test runs in the four forms listed by INSTANTIATE_TEST_SUITE_P below: rope or flat, each
// with null flags on or off.
class CallFrames : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    // The flat form is chosen by withholding the rope form. Values above two bytes go to the
    // secondary stream, so in the structures test the three-byte blob goes there and the two-byte
    // one does not.
    host.serializer->withhold_rope_form(!GetParam().rope);
    host.serializer->secondary_stream_above(2);
  }
  // Every block that the frames, holders and vectors took from the host's allocator must be back
  // by the end of each test.
  void TearDown() override { EXPECT_EQ(host.allocator->live_blocks(), 0); }

  // The context is built anew for each use, so flags set by one Marshal never leak into the next.
  MarshalContext Context() const { return ContextOf(host, GetParam().null_flags); }

  SerializerConnection Connection() const { return {host.serializer.get(), host.allocator.get()}; }

  // The sender's side of `direction` to the receiver, as a rope's stream 1 (and 2).
  void Transfer(CallFrame& sender, CallFrame& receiver, Direction direction) {
    // The sender marshals and serializes into a rope, and the receiver deserializes stream 1 and
    // then demarshals. The size of the secondary stream is kept in secondary_bytes for the test to
    // check.
    MarshalContext sending = Context();
    ASSERT_EQ(sender.Marshal(sending), 0);
    Rope rope;
    ASSERT_EQ(sender.Serialize(Connection(), direction, rope), 0);
    StreamReader secondary;
    ASSERT_EQ(secondary.Assign(rope.view(), stream_ids::SecondaryData), 0);
    secondary_bytes = secondary.total();
    if (!GetParam().rope) {
      EXPECT_EQ(secondary_bytes, 0u) << "only the rope form writes the secondary stream";
    }
    StreamReader reader;
    ASSERT_EQ(reader.Assign(rope.view(), stream_ids::RequestData), 0);
    ASSERT_EQ(receiver.Deserialize(Connection(), direction, reader), 0);
    // The receiver must read exactly the bytes the sender wrote to stream 1, no more and no fewer.
    EXPECT_EQ(reader.remaining(), 0u);
    MarshalContext receiving = Context();
    // With null flags on, the receiver needs the bits that the sender's Marshal set; Transfer
    // copies them across by hand rather than through the rope.
    if (receiving.nullFlags) receiving.flags.bits = sending.flags.bits;
    ASSERT_EQ(receiver.Demarshal(receiving), 0);
  }

  remoting_test::Host host;
  uint64_t secondary_bytes = 0;
};

using kinds::InBool;
using kinds::InOutString16;
using kinds::InString16;
using kinds::InString8;
using kinds::InU32;
using kinds::OutBool;
using kinds::OutU32;

using ValueFrame = ArgumentFrame<InU32, OutU32, InBool, OutBool, InString8, InString16, InOutString16>;

TEST_P(CallFrames, PrimitivesAndStringsTravelTheirDirections) {
  const uint32_t in_u32 = 0xA1B2C3D4;
  uint32_t out_u32 = 0;
  const bool in_bool = true;
  bool out_bool = false;
  const qor::string8_t narrow("narrow text");
  const qor::string16_t wide(u"wide \u00fc\U0001F600");
  qor::string16_t both(u"before");
  // The proxy takes in values by value and out and in-out values by pointer, so the out direction
  // writes straight into out_u32, out_bool and both.
  ValueFrame proxy(Side::proxy, in_u32, &out_u32, in_bool, &out_bool, narrow, wide, &both);
  ValueFrame stub(Side::stub);

  Transfer(proxy, stub, Direction::in);
  EXPECT_EQ(stub.arg<0>().value(), in_u32);
  EXPECT_EQ(stub.arg<2>().value(), true);
  EXPECT_EQ(stub.arg<4>().value(), narrow);
  EXPECT_EQ(stub.arg<5>().value(), wide);
  EXPECT_EQ(stub.arg<6>().value(), u"before");
  EXPECT_EQ(stub.arg<1>().value(), 0u) << "out-only values do not travel in the request";

  // The stub's result travels back with the out direction; changing arg 0 afterwards shows that an
  // in-only value is not sent back.
  stub.result() = qor::make_result(0x8000004C);
  stub.arg<1>().value() = 77;
  stub.arg<3>().value() = true;
  stub.arg<6>().value() = u"after";
  stub.arg<0>().value() = 1;
  Transfer(stub, proxy, Direction::out);
  EXPECT_EQ(proxy.result(), qor::make_result(0x8000004C));
  EXPECT_EQ(out_u32, 77u);
  EXPECT_TRUE(out_bool);
  EXPECT_EQ(both, u"after");
  EXPECT_EQ(in_u32, 0xA1B2C3D4u) << "in-only values do not travel back";
}

using StructureFrame =
    ArgumentFrame<kinds::InAnyStruct, kinds::OutAnyStruct, kinds::InOutAnyStruct, kinds::InOutStruct<TaskInfo>,
                  kinds::InVector<SettingsInfo>, kinds::InOutVector<SettingsInfo>, kinds::InVectorAny, kinds::InBlob,
                  kinds::InOutBlob>;

qor::any_struct_t Hold(qor::IAllocator* allocator, SettingsInfo info) {
  // The holder is made with the schema's default SettingsInfo from the given allocator, and the
  // info is then moved over it.
  qor::any_struct_t holder(FindSchemaDescriptor(schema::ser_id_v<SettingsInfo>), allocator);
  *static_cast<SettingsInfo*>(holder.object()) = std::move(info);
  return holder;
}

TEST_P(CallFrames, StructuresVectorsAndBlobsTravelTheirDirections) {
  qor::IAllocator* const allocator = host.allocator.get();
  {
    const qor::any_struct_t in_any = Hold(allocator, Info(1, "in"));
    qor::any_struct_t out_any = Hold(allocator, Info(0, "stale"));
    qor::any_struct_t both_any = Hold(allocator, Info(3, "both"));
    TaskInfo task;
    task.id = 4;
    task.description = u"task";
    task.createTime = 132000000000000000;
    qor::vector_t<SettingsInfo> in_vector{Info(5, "five"), Info(6, "six")};
    qor::vector_t<SettingsInfo> both_vector{Info(7, "seven")};
    // The vector of holders uses the host's allocator, so its storage is counted too; its second
    // element is an empty holder, which must arrive empty.
    qor::vector_t<qor::any_struct_t> in_anys{qor::abi_v1_allocator(allocator)};
    in_anys.push_back(Hold(allocator, Info(8, "eight")));
    in_anys.emplace_back();
    const qor::blob_t in_blob{1, 2, 3};
    qor::blob_t both_blob{4, 5};

    StructureFrame proxy(Side::proxy, in_any, &out_any, &both_any, &task, in_vector, &both_vector, in_anys, in_blob,
                         &both_blob);
    StructureFrame stub(Side::stub);
    Transfer(proxy, stub, Direction::in);
    // Only in_blob's three bytes exceed the threshold of 2 set in SetUp; both_blob has two, so it
    // stays in stream 1.
    EXPECT_EQ(secondary_bytes, GetParam().rope ? 3u : 0u) << "the one blob above 2 bytes";

    ExpectInfo(HeldInfo(stub.arg<0>().value()), 1, "in");
    // The request names the caller's structure; the stub makes a default one for the target.
    EXPECT_EQ(HeldInfo(stub.arg<1>().value()).id, 0u);
    EXPECT_TRUE(HeldInfo(stub.arg<1>().value()).dependentProfiles.empty());
    ExpectInfo(HeldInfo(stub.arg<2>().value()), 3, "both");
    EXPECT_EQ(stub.arg<3>().value().id, 4u);
    EXPECT_EQ(stub.arg<3>().value().description, u"task");
    EXPECT_EQ(stub.arg<3>().value().createTime, 132000000000000000);
    ASSERT_EQ(stub.arg<4>().value().size(), 2u);
    ExpectInfo(stub.arg<4>().value()[1], 6, "six");
    ASSERT_EQ(stub.arg<5>().value().size(), 1u);
    ASSERT_EQ(stub.arg<6>().value().size(), 2u);
    ExpectInfo(HeldInfo(stub.arg<6>().value()[0]), 8, "eight");
    EXPECT_TRUE(stub.arg<6>().value()[1].empty());
    EXPECT_EQ(stub.arg<7>().value(), in_blob);
    EXPECT_EQ(stub.arg<8>().value(), both_blob);

    // The stub fills the out holder, empties the in-out holder, adds a vector element and replaces
    // the blob; the checks after the transfer see each change on the caller's own variables.
    stub.arg<1>().value() = Hold(allocator, Info(2, "filled"));
    stub.arg<2>().value() = qor::any_struct_t();
    stub.arg<3>().value().progress = 50;
    stub.arg<5>().value().push_back(Info(9, "nine"));
    stub.arg<8>().value() = qor::blob_t{9};
    Transfer(stub, proxy, Direction::out);

    ExpectInfo(HeldInfo(out_any), 2, "filled");
    EXPECT_TRUE(both_any.empty());
    EXPECT_EQ(task.progress, 50u);
    // The in-out task comes back whole, so its unchanged description survives beside the new
    // progress.
    EXPECT_EQ(task.description, u"task");
    ASSERT_EQ(both_vector.size(), 2u);
    ExpectInfo(both_vector[1], 9, "nine");
    EXPECT_EQ(both_blob, qor::blob_t{9});
  }
}

TEST_P(CallFrames, EmptyCallerStructureSendsSerIdZeroAndTheTargetGetsAnEmptyOne) {
  qor::any_struct_t empty;
  ArgumentFrame<kinds::OutAnyStruct> proxy(Side::proxy, &empty);
  ArgumentFrame<kinds::OutAnyStruct> stub(Side::stub);
  Transfer(proxy, stub, Direction::in);
  // A default holder sends serId 0, and the stub then makes no structure for it.
  EXPECT_EQ(stub.arg<0>().serId(), 0u);
  EXPECT_TRUE(stub.arg<0>().value().empty());
}

TEST_P(CallFrames, InterfaceTravelsAsAHandleAndComesBackAsTheSameObject) {
  // The sink's own Ref holds the first reference.
  qorhost::Ref<TestSink> sink = qorhost::Ref<TestSink>::make();
  {
    ArgumentFrame<kinds::InInterface<ITestSink>> proxy(Side::proxy, static_cast<ITestSink*>(sink.get()));
    ArgumentFrame<kinds::InInterface<ITestSink>> stub(Side::stub);
    Transfer(proxy, stub, Direction::in);
    // Marshalling registers the object with the marshaller under a non-zero handle; the stub
    // receives that handle unchanged and resolves it to the same pointer.
    EXPECT_NE(proxy.arg<0>().handle(), 0u);
    EXPECT_EQ(stub.arg<0>().handle(), proxy.arg<0>().handle());
    EXPECT_EQ(stub.arg<0>().value(), sink.get());
    EXPECT_EQ(sink->references(), 3u) << "the marshaller's and the stub frame's";
  }
  // Leaving the scope drops the stub frame's reference; the marshaller's reference stays, beside
  // the sink's own.
  EXPECT_EQ(sink->references(), 2u);
}

TEST_P(CallFrames, NullInterfaceSendsHandleZeroWithItsBit) {
  const uint32_t id = 5;
  // The cast gives the null pointer the interface's type.
  ArgumentFrame<kinds::InU32, kinds::InInterface<ITestSink>> proxy(Side::proxy, id, static_cast<ITestSink*>(nullptr));
  MarshalContext context = Context();
  ASSERT_EQ(proxy.Marshal(context), 0);
  // The null second argument sets bit 2, which gives bits 4; the count is pinned at 3.
  EXPECT_EQ(context.flags.bits, 4u);
  EXPECT_EQ(context.flags.count, 3u);
  ArgumentFrame<kinds::InU32, kinds::InInterface<ITestSink>> stub(Side::stub);
  Transfer(proxy, stub, Direction::in);
  EXPECT_EQ(stub.arg<1>().handle(), 0u);
  EXPECT_EQ(stub.arg<1>().value(), nullptr);
  // A null interface is never registered with the marshaller.
  EXPECT_EQ(host.marshaller->registered(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, CallFrames,
                         ::testing::Values(Form{true, true}, Form{true, false}, Form{false, true}, Form{false, false}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           // Names each instance by its form; for example, Form{true, false} gives
                           // "RopeWithoutNullFlags".
                           return std::string(info.param.rope ? "Rope" : "Flat") +
                                  (info.param.null_flags ? "WithNullFlags" : "WithoutNullFlags");
                         });

// The flat form takes the rest of stream 1 in one piece. A rest spread over several nodes is
// read from a copy; the reader must then stand right after the bytes the arguments took, not
// after the copied ones nor after arguments counted from the stream's start.
TEST(FlatCallFrame, ArgumentsSpreadOverNodesAreReadFromACopy) {
  remoting_test::Host host;
  // Flat form only, with null flags off on both sides, so no flag bits need to be carried over.
  host.serializer->withhold_rope_form(true);
  const SerializerConnection connection{host.serializer.get(), host.allocator.get()};
  const uint32_t in_u32 = 0x0BADF00D;
  uint32_t out_u32 = 0;
  const bool in_bool = true;
  bool out_bool = false;
  const qor::string8_t narrow("a narrow text long enough to be cut");
  const qor::string16_t wide(u"a wide text");
  qor::string16_t both(u"both ways");
  ValueFrame proxy(Side::proxy, in_u32, &out_u32, in_bool, &out_bool, narrow, wide, &both);
  MarshalContext sending = ContextOf(host, false);
  ASSERT_EQ(proxy.Marshal(sending), 0);
  Rope sent;
  ASSERT_EQ(proxy.Serialize(connection, Direction::in, sent), 0);
  StreamReader sent_reader;
  ASSERT_EQ(sent_reader.Assign(sent.view(), stream_ids::RequestData), 0);
  // size is the byte count of the serialized arguments, which are then read whole into
  // `arguments`.
  const auto size = static_cast<uint32_t>(sent_reader.remaining());
  // More than two bytes makes both halves of the cut non-empty.
  ASSERT_GT(size, 2u);
  qor::blob_t arguments;
  arguments.resize(size);
  uint32_t read = 0;
  ASSERT_EQ(sent_reader.Read(arguments.data(), size, &read), 0);
  ASSERT_EQ(read, size);

  // A header already read, the arguments cut in two nodes, and bytes of something after them.
  const uint32_t header = 3;
  // For a size of 60, the nodes hold 3, 30 and 32 bytes. After the seek past the header the reader
  // stands at 3, and it must end at 63 with the 2 trailing bytes left.
  const uint32_t cut = size / 2;
  Rope rope;
  // The header node, which the reader skips with the seek below.
  ASSERT_EQ(rope.AddNodeWithData(qor::blob_t{0xA1, 0xA2, 0xA3}, stream_ids::RequestData), 0);
  qor::blob_t first;
  first.append(arguments.data(), arguments.data() + cut);
  ASSERT_EQ(rope.AddNodeWithData(std::move(first), stream_ids::RequestData), 0);
  qor::blob_t second;
  second.append(arguments.data() + cut, arguments.data() + size);
  // Two bytes after the arguments, which the stub must leave unread.
  second.push_back(0xE1);
  second.push_back(0xE2);
  ASSERT_EQ(rope.AddNodeWithData(std::move(second), stream_ids::RequestData), 0);
  StreamReader reader;
  ASSERT_EQ(reader.Assign(rope.view(), stream_ids::RequestData), 0);
  ASSERT_EQ(reader.Seek(qor::IIO::seek_begin, header, nullptr), 0);

  ValueFrame stub(Side::stub);
  ASSERT_EQ(stub.Deserialize(connection, Direction::in, reader), 0);
  EXPECT_EQ(reader.position(), header + size);
  EXPECT_EQ(reader.remaining(), 2u);
  MarshalContext receiving = ContextOf(host, false);
  ASSERT_EQ(stub.Demarshal(receiving), 0);
  EXPECT_EQ(stub.arg<0>().value(), in_u32);
  EXPECT_EQ(stub.arg<2>().value(), true);
  EXPECT_EQ(stub.arg<4>().value(), narrow);
  EXPECT_EQ(stub.arg<5>().value(), wide);
  EXPECT_EQ(stub.arg<6>().value(), u"both ways");
  // The copy made for the spread-out arguments must be freed as well.
  EXPECT_EQ(host.allocator->live_blocks(), 0);
}

// Feeds hand-written request bytes to a stub's flat deserializer with null flags on, then checks
// Demarshal's result and the texts the tracer recorded.
class Demarshalling : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(host.allocator->live_blocks(), 0); }

  MarshalContext Context() const { return ContextOf(host, true); }

  // The stub's in-direction read from the given request bytes.
  template <typename Frame>
  void Receive(Frame& stub, std::initializer_list<uint8_t> bytes) {
    const qor::blob_t request(bytes);
    uint32_t consumed = 0;
    ASSERT_EQ(stub.DeserializeFlat({host.serializer.get(), host.allocator.get()}, Direction::in,
                                   {request.data(), request.data() + request.size()}, &consumed),
              0);
    // The stub must consume the whole request, so every byte given here is one it read.
    ASSERT_EQ(consumed, request.size());
  }

  std::vector<std::string> Failures() const { return host.tracer->texts(300); }

  remoting_test::Host host;
};

TEST_F(Demarshalling, UnknownSerIdFailsBeforeTheTargetCouldRun) {
  ArgumentFrame<kinds::OutAnyStruct> stub(Side::stub);
  // The four bytes form the serId that the expected trace names, one without a descriptor.
  Receive(stub, {0xEF, 0xBE, 0xAD, 0xDE});
  MarshalContext context = Context();
  // Demarshal fails before any target could see the argument, and the holder stays empty.
  EXPECT_EQ(stub.Demarshal(context), qor::make_result(0x8000004C));
  EXPECT_TRUE(stub.arg<0>().value().empty());
  EXPECT_EQ(Failures(), std::vector<std::string>{"QOR remoting: no metainfo for serid 0xdeadbeef"});
}

TEST_F(Demarshalling, StructureThatCannotBeMadeIsOutOfMemory) {
  ArgumentFrame<kinds::OutAnyStruct> stub(Side::stub);
  Receive(stub, {0x5B, 0x6C, 0x9D, 0xE8});
  // The first allocation fails, so the structure for this serId cannot be made.
  host.allocator->fail_nth_alloc(1);
  MarshalContext context = Context();
  EXPECT_EQ(stub.Demarshal(context), qor::make_result(0x80000041));
  EXPECT_EQ(Failures(),
            std::vector<std::string>{"QOR remoting: cannot create an instance of the structure with serid 0xe89d6c5b"});
}

TEST_F(Demarshalling, ReceivedNullBitEmptiesTheValue) {
  using Frame = ArgumentFrame<kinds::OutAnyStruct, kinds::InBlob>;
  Frame stub(Side::stub);
  // The serId of the previous test, then a count of 2 and two blob bytes; Receive checks that all
  // ten bytes are consumed.
  Receive(stub, {0x5B, 0x6C, 0x9D, 0xE8, 2, 0, 0, 0, 7, 8});
  MarshalContext context = Context();
  // In NullInterfaceSendsHandleZeroWithItsBit a null second argument gave bit 2; here 0b110 sets
  // the bits of both arguments, and each comes out empty even though its bytes were read.
  context.flags.bits = 0b110;
  ASSERT_EQ(stub.Demarshal(context), 0);
  EXPECT_TRUE(stub.arg<0>().value().empty());
  EXPECT_TRUE(stub.arg<1>().value().empty());
}

TEST_F(Demarshalling, InterfaceFailuresAreTraced) {
  qorhost::Ref<TestSink> sink = qorhost::Ref<TestSink>::make();
  // The marshaller fails the proxy's marshal with this result until fail(0) resets it.
  host.marshaller->fail(qor::make_result(0x80020224));
  ArgumentFrame<kinds::InInterface<ITestSink>> proxy(Side::proxy, static_cast<ITestSink*>(sink.get()));
  MarshalContext context = Context();
  EXPECT_EQ(proxy.Marshal(context), qor::make_result(0x80020224));
  host.marshaller->fail(0);

  ArgumentFrame<kinds::InInterface<ITestSink>> stub(Side::stub);
  // Handle 77 was never registered, because the proxy's marshal failed, so re-creating the object
  // fails as well.
  Receive(stub, {77, 0, 0, 0, 0, 0, 0, 0});
  context = Context();
  EXPECT_EQ(stub.Demarshal(context), qor::make_result(0x8000004C));

  const std::vector<std::string> failures = Failures();
  ASSERT_EQ(failures.size(), 2u);
  // The object's address varies between runs, so the first text is checked by its prefix, with the
  // iid part checked on its own.
  EXPECT_EQ(failures[0].rfind("QOR_remoting: Unable to marshal an object @0x", 0), 0u) << failures[0];
  EXPECT_NE(failures[0].find(" with iid 0x1a5b2d65 by value"), std::string::npos) << failures[0];
  EXPECT_EQ(failures[1], "QOR remoting: Unable to re-create an object with iid 0x1a5b2d65 for handle Lc-If-77 by value");
}

TEST(SerializerDescriptor, HoldsOneFieldPerEntryAndRefusesMoreThanTen) {
  // Each entry gives a type record and an offset; the null entry ends the signature.
  const ArgumentEntry signature[] = {{&argument_types::u32_through_pointer, 8},
                                     {&argument_types::blob, 16},
                                     {nullptr, 0}};
  SerializerDescriptor descriptor;
  ASSERT_EQ(descriptor.Build(signature), 0);
  const qor::StructDescriptor* built = descriptor.get();
  // The built descriptor has no serId, name or type operations, and the field's name is the empty
  // text.
  EXPECT_EQ(built->serId, 0u);
  EXPECT_EQ(built->name, nullptr);
  EXPECT_EQ(built->typeOps, nullptr);
  EXPECT_EQ(built->fields[1].code, 0x0Fu);
  EXPECT_EQ(built->fields[1].flags, 0xA000u);
  EXPECT_EQ(built->fields[1].offset, 16u);
  EXPECT_STREQ(built->fields[1].name, "");
  EXPECT_EQ(built->fields[1].typeRecord, &argument_types::bytes_accessor);
  // The terminating entry becomes a field whose flags are all ones.
  EXPECT_EQ(built->fields[2].flags, 0xFFFFFFFFu);

  // Eleven entries before the terminator are more than the ten fields that Build accepts.
  ArgumentEntry too_long[12];
  for (ArgumentEntry& entry : too_long) entry = {&argument_types::u32, 0};
  too_long[11] = {nullptr, 0};
  EXPECT_EQ(descriptor.Build(too_long), qor::make_result(0x80000046));
}

}  // namespace
