// A request from a peer: bytes in stream 1 (and stream 2) of a rope, read by a stream reader,
// the null-flags trailer taken off, and the stub side of a frame with several argument kinds
// deserialized through the host's remoting serializer, flat or as a rope, then demarshalled.
// Any input either reads or fails, and leaves no allocation behind.
//
// Input: byte 0 holds the form (bit 0: rope form, bit 1: a null-flags trailer ends stream 1)
// and in bits 2-7 the share of the remaining bytes, in 64ths, that forms stream 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "call_frame.h"
#include "remoting_host.h"
#include "rope.h"
#include "schema/structures.h"
#include "stream_reader.h"
#include "wire_format.h"

namespace {

using namespace qor::remoting;

struct ISink : qor::IObject {
  static constexpr uint32_t iid = 0x1A5B2D65;
};

using RequestFrame =
    ArgumentFrame<kinds::InU32, kinds::InString16, kinds::InAnyStruct, kinds::OutAnyStruct,
                  kinds::InOutStruct<dremo_settings_compatibility::TaskInfo>,
                  kinds::InVector<dremo_settings_compatibility::SettingsInfo>, kinds::InVectorAny, kinds::InBlob,
                  kinds::InInterface<ISink>>;

void Receive(remoting_test::Host& host, const uint8_t* data, size_t size) {
  const uint8_t mode = data[0];
  const uint8_t* const begin = data + 1;
  const size_t length = size - 1;
  const size_t secondary = length * (mode >> 2) / 64;
  const size_t request = length - secondary;
  host.serializer->withhold_rope_form((mode & 1) == 0);

  // Stream 1 in two nodes, so reads cross a node boundary.
  Rope rope;
  if (qor::failed(rope.AddReference({begin, begin + request / 2}, stream_ids::RequestData)) ||
      qor::failed(rope.AddReference({begin + request / 2, begin + request}, stream_ids::RequestData)) ||
      qor::failed(rope.AddReference({begin + request, begin + length}, stream_ids::SecondaryData)))
    return;
  StreamReader reader;
  if (qor::failed(reader.Assign(rope.view(), stream_ids::RequestData))) return;

  MarshalContext context;
  context.marshaller = host.marshaller.get();
  context.allocator = host.allocator.get();
  context.tracer = host.tracer.get();
  context.provider = host.provider.get();
  context.nullFlags = (mode & 2) != 0;
  if (context.nullFlags && qor::failed(ReadTrailerWord(reader, TrailerWord::null_flags, &context.flags.bits))) return;

  RequestFrame frame(Side::stub);
  if (qor::failed(frame.Deserialize({host.serializer.get(), host.allocator.get()}, Direction::in, reader))) return;
  if (reader.remaining() != 0) return;
  frame.Demarshal(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static remoting_test::Host host;
  if (size == 0) return 0;
  Receive(host, data, size);
  if (host.allocator->live_blocks() != 0) std::abort();
  host.tracer->clear();
  return 0;
}
