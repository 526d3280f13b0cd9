/*
 * Serializes argument blocks for remoting in two forms: into a flat buffer from a caller's
 * allocator and back from a byte range, or into request and secondary streams and back. All four
 * paths look up the meta-info provider through the service locator on each call and pass it to
 * EncodeBlock or DecodeBlock. Deserializing also looks up an allocator for held structures.
 * QueryInterface can withhold IRopeSerializer.
 */
#include "qorhost/remoting_serializer.h"

#include <cstring>

#include "qor/interfaces/meta_info.h"
#include "qor/objptr.h"
#include "remoting/byte_channels.h"
#include "remoting/value_codec.h"

namespace qorhost {

namespace {

template <typename I>
qor::objptr_t<I> Service(qor::IServiceLocator* locator) {
  qor::objptr_t<I> service;
  // A failed or impossible lookup leaves the pointer empty, and callers pass null on. With a null
  // provider, every serId lookup in the codec fails.
  if (locator == nullptr || qor::failed(locator->GetInterface(I::iid, 0, service.put_void()))) service.reset();
  return service;
}

qor::IIO* Stream(qor::IStreamProvider* streams, uint32_t key) {
  void* stream = nullptr;
  // A stream the provider cannot give comes back as null.
  if (qor::failed(streams->GetStream(key, &stream))) return nullptr;
  return static_cast<qor::IIO*>(stream);
}

}  // namespace

qor::result_t RemotingSerializer::QueryInterface(uint32_t iid, void** out) {
  // While rope_withheld_ is set, IRopeSerializer is refused and all other interfaces go to the
  // base class.
  if (iid == qor::IRopeSerializer::iid && rope_withheld_) {
    if (out) *out = nullptr;
    return qor::results::no_interface;
  }
  return RefCounted::QueryInterface(iid, out);
}

qor::result_t RemotingSerializer::Serialize(const void* block, const qor::StructDescriptor* descriptor,
                                            qor::IAllocator* allocator, uint8_t** buffer, uint32_t* size) {
  if (block == nullptr || descriptor == nullptr || allocator == nullptr || buffer == nullptr || size == nullptr)
    return qor::results::invalid_argument;
  *buffer = nullptr;
  *size = 0;
  detail::FlatSink sink;
  const auto provider = Service<qor::IMetaInfoProvider>(locator_);
  // On failure nothing is allocated, and the outputs stay null and 0.
  if (const qor::result_t encoded = detail::EncodeBlock(block, descriptor, provider.get(), sink); qor::failed(encoded))
    return encoded;
  const std::vector<uint8_t>& bytes = sink.bytes();
  // Empty output succeeds with a null buffer and size 0, and the allocator is not called.
  if (bytes.empty()) return qor::results::ok;
  // The buffer comes from the caller's allocator, so the caller frees it through that allocator; a
  // null result becomes out_of_memory.
  auto* const copy = static_cast<uint8_t*>(allocator->Alloc(static_cast<uint32_t>(bytes.size())));
  if (copy == nullptr) return qor::results::out_of_memory;
  std::memcpy(copy, bytes.data(), bytes.size());
  *buffer = copy;
  *size = static_cast<uint32_t>(bytes.size());
  return qor::results::ok;
}

qor::result_t RemotingSerializer::Deserialize(const qor::remoting_data_t* data, const qor::remoting_args_t* args,
                                              uint32_t* consumed, uint32_t /*flags*/) {
  // A range ending before it begins, or one with a null begin but a non-null end, is rejected; two
  // nulls make an empty range.
  if (data == nullptr || args == nullptr || args->block == nullptr || args->descriptor == nullptr ||
      consumed == nullptr || data->end < data->begin || (data->begin == nullptr && data->end != nullptr))
    return qor::results::invalid_argument;
  *consumed = 0;
  detail::FlatSource source(data->begin, data->end);
  const auto provider = Service<qor::IMetaInfoProvider>(locator_);
  const auto allocator = Service<qor::IAllocator>(locator_);
  const qor::result_t decoded =
      detail::DecodeBlock(args->block, args->descriptor, provider.get(), allocator.get(), max_holder_depth, source);
  // consumed is set only on success and stays 0 otherwise.
  if (qor::succeeded(decoded)) *consumed = source.consumed();
  return decoded;
}

qor::result_t RemotingSerializer::Serialize(const qor::remoting_args_t* args, qor::IObject** scratch,
                                            qor::IStreamProvider* streams, uint32_t /*reserved*/) {
  if (scratch) *scratch = nullptr;
  if (args == nullptr || args->block == nullptr || args->descriptor == nullptr || streams == nullptr)
    return qor::results::invalid_argument;
  qor::IIO* const request_data = Stream(streams, qor::IStreamProvider::request_data);
  if (request_data == nullptr) return qor::results::invalid_argument;
  // The secondary stream may be null; the sink is given secondary_above_ as well.
  detail::StreamSink sink(request_data, Stream(streams, qor::IStreamProvider::secondary_data), secondary_above_);
  const auto provider = Service<qor::IMetaInfoProvider>(locator_);
  return detail::EncodeBlock(args->block, args->descriptor, provider.get(), sink);
}

qor::result_t RemotingSerializer::Deserialize(const qor::remoting_args_in_t* args, qor::IObject** scratch,
                                              qor::IStreamProvider* streams, uint32_t /*reserved*/) {
  if (scratch) *scratch = nullptr;
  if (args == nullptr || args->block == nullptr || args->descriptor == nullptr || streams == nullptr)
    return qor::results::invalid_argument;
  qor::IIO* const request_data = Stream(streams, qor::IStreamProvider::request_data);
  if (request_data == nullptr) return qor::results::invalid_argument;
  detail::StreamSource source;
  if (const qor::result_t opened =
          detail::StreamSource::Open(request_data, Stream(streams, qor::IStreamProvider::secondary_data), source);
      qor::failed(opened))
    return opened;
  const auto provider = Service<qor::IMetaInfoProvider>(locator_);
  // The allocator in args is preferred; the locator's is used only when none is given.
  qor::objptr_t<qor::IAllocator> allocator(args->allocator);
  if (!allocator) allocator = Service<qor::IAllocator>(locator_);
  return detail::DecodeBlock(args->block, args->descriptor, provider.get(), allocator.get(), max_holder_depth, source);
}

}  // namespace qorhost
