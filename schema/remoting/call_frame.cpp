/*
 * Runs the host's remoting serializer over an argument block that a signature describes, in one of
 * two forms. In the flat form the serializer returns or reads one contiguous buffer; in the rope
 * form it writes to and reads from streams 1 and 2 of a rope. SerializeBlock and DeserializeBlock
 * query the serializer for the rope interface and fall back to the flat helpers when it is absent.
 * Each step builds a fresh SerializerDescriptor on the stack, so a signature with too many entries
 * fails before the serializer is called.
 */
#include "call_frame.h"

#include <algorithm>

#include "qor/objptr.h"
#include "stream_provider.h"
#include "stream_writer.h"

namespace qor::remoting {

namespace {

// The object a rope serializer hands back for the call, released when the call's step ends.
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  // Releases whatever the serializer stored through put(); while the pointer stays null there is
  // nothing to release.
  ~Scratch() {
    if (object_) object_->Release();
  }
  IObject** put() noexcept { return &object_; }

 private:
  IObject* object_ = nullptr;
};

// A failed query resets the pointer, so a non-null result comes only from a successful query.
objptr_t<IRopeSerializer> RopeForm(IRemotingSerializer* serializer) noexcept {
  objptr_t<IRopeSerializer> rope_form;
  if (failed(serializer->QueryInterface(IRopeSerializer::iid, rope_form.put_void()))) rope_form.reset();
  return rope_form;
}

}  // namespace

result_t CallFrame::SerializeFlatBlock(const SerializerConnection& connection, const ArgumentEntry* signature,
                                       void* block, uint8_t** buffer, uint32_t* size) noexcept {
  if (connection.serializer == nullptr || buffer == nullptr || size == nullptr) return results::invalid_argument;
  SerializerDescriptor descriptor;
  if (const result_t built = descriptor.Build(signature); failed(built)) return built;
  return connection.serializer->Serialize(block, descriptor.get(), connection.allocator, buffer, size);
}

result_t CallFrame::DeserializeFlatBlock(const SerializerConnection& connection, const ArgumentEntry* signature,
                                         void* block, const remoting_data_t& data, uint32_t* consumed) noexcept {
  if (connection.serializer == nullptr || consumed == nullptr) return results::invalid_argument;
  SerializerDescriptor descriptor;
  if (const result_t built = descriptor.Build(signature); failed(built)) return built;
  const remoting_args_t args{block, descriptor.get()};
  return connection.serializer->Deserialize(&data, &args, consumed, IRemotingSerializer::flat_deserialize_flags);
}

result_t CallFrame::SerializeBlock(const SerializerConnection& connection, Direction direction,
                                   const ArgumentEntry* signature, void* block, Rope& rope) noexcept {
  if (connection.serializer == nullptr) return results::invalid_argument;
  if (const objptr_t<IRopeSerializer> rope_form = RopeForm(connection.serializer)) {
    SerializerDescriptor descriptor;
    if (const result_t built = descriptor.Build(signature); failed(built)) return built;
    // Only the in direction writes with zero_copy set, on both streams alike.
    const bool zero_copy = direction == Direction::in;
    StreamWriter request_data(rope, stream_ids::RequestData, zero_copy);
    StreamWriter secondary_data(rope, stream_ids::SecondaryData, zero_copy);
    StreamProvider streams(&request_data, &secondary_data);
    const remoting_args_t args{block, descriptor.get()};
    // Lives until this branch returns, so the serializer's object outlasts the flushes below.
    Scratch scratch;
    if (const result_t written = rope_form->Serialize(&args, scratch.put(), &streams, 0); failed(written))
      return written;
    // Stream 1 is flushed first; if it fails, stream 2 is left unflushed.
    if (const result_t flushed = request_data.Flush(); failed(flushed)) return flushed;
    return secondary_data.Flush();
  }

  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  result_t answer = SerializeFlatBlock(connection, signature, block, &buffer, &size);
  // A null or empty buffer adds no node. The buffer is then freed through the connection's
  // allocator even when adding the node failed.
  if (succeeded(answer) && buffer != nullptr && size != 0) answer = rope.AddNodeCopy({buffer, buffer + size});
  if (buffer != nullptr && connection.allocator != nullptr) connection.allocator->Free(buffer);
  return answer;
}

result_t CallFrame::DeserializeBlock(const SerializerConnection& connection, Direction direction,
                                     const ArgumentEntry* signature, void* block, StreamReader& reader) noexcept {
  if (connection.serializer == nullptr) return results::invalid_argument;
  if (const objptr_t<IRopeSerializer> rope_form = RopeForm(connection.serializer)) {
    SerializerDescriptor descriptor;
    if (const result_t built = descriptor.Build(signature); failed(built)) return built;
    StreamReader secondary_data;
    // Stream 2 is opened on the reader's own rope, so both streams come from the same message.
    if (const result_t opened = secondary_data.Assign(reader.rope(), stream_ids::SecondaryData); failed(opened))
      return opened;
    // The setting is made on the caller's reader too and stays in force after return.
    const bool direct_access = direction == Direction::in;
    reader.set_direct_access(direct_access);
    secondary_data.set_direct_access(direct_access);
    StreamProvider streams(&reader, &secondary_data);
    const remoting_args_in_t args{block, descriptor.get(), connection.allocator};
    Scratch scratch;
    return rope_form->Deserialize(&args, scratch.put(), &streams, 0);
  }

  // The flat form needs the rest of stream 1 in one piece: the current range when it holds
  // all of it, else a copy.
  const uint64_t left = reader.remaining();
  // The flat serializer takes a 32-bit size, so more than UINT32_MAX bytes left cannot be handed
  // over.
  if (left > UINT32_MAX) return results::invalid_size;
  const auto size = static_cast<uint32_t>(left);
  byte_range_t piece{nullptr, nullptr};
  reader.PeekChunk(size, &piece);
  blob_t copy;
  // When the peeked piece is shorter than what is left, e.g. 60 of 100 bytes, all 100 are read
  // into a copy instead.
  if (static_cast<uint64_t>(piece.end - piece.begin) != left) {
    try {
      copy.resize(size);
    } catch (...) {
      return results::out_of_memory;
    }
    const uint64_t start = reader.position();
    uint32_t read = 0;
    reader.Read(copy.data(), size, &read);
    // Reading moved the reader. Seeking back to start lets the final seek advance only by what the
    // serializer consumed.
    reader.Seek(IIO::seek_begin, static_cast<int64_t>(start), nullptr);
    piece = {copy.data(), copy.data() + read};
  }
  uint32_t consumed = 0;
  if (const result_t read = DeserializeFlatBlock(connection, signature, block, {piece.begin, piece.end}, &consumed);
      failed(read))
    return read;
  // consumed is capped at size, so the reader never moves past the data it handed over; 40
  // consumed of 100 leaves 60 for the next read.
  return reader.Seek(IIO::seek_current, static_cast<int64_t>(std::min<uint32_t>(consumed, size)), nullptr);
}

}  // namespace qor::remoting
