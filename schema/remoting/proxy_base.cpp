/*
 * Carries a proxy's calls to the other side. SyncMethodProxy5 marshals and serializes a call frame
 * into a request rope and may append a null-flags word and a priority word. It then sends the
 * request through DoSendReceiveWithRopes and reads, deserializes and demarshals the reply back
 * into the same frame. InternalQueryInterface sends the queried interface id as the special method
 * and turns the reply's remote result and facet handle into a new proxy through the marshaller.
 * The proxy's lifetime rests on an atomic count that starts at 1, and its memory goes back to the
 * connection's allocator.
 */
#include "proxy_base.h"

#include <utility>

#include "qor/module_objects.h"
#include "remoting_trace.h"
#include "stream_reader.h"
#include "trace_texts.h"

namespace qor::remoting {

namespace {

// Interfaces a proxy never asks the other side for: the remoting's own and the host's
// allocator and tracer.
constexpr uint32_t locally_refused[] = {0x1EBC8213u, 0x2F49A170u, 0x3D9008F7u, 0x6EF3329Bu, 0x7B28A942u, 0x9CCA5603u};

// The query reply is read as three 32-bit words: the remote result at offset 0, then the facet
// handle's low and high words at offsets 4 and 8.
constexpr uint32_t query_reply_size = 12;

// A transport failure of the remoting facility reaches the caller unchanged.
result_t TransportFailure(result_t failure) noexcept {
  // A code of any other facility becomes request_failed, so callers see either a remoting code or
  // the generic failure.
  return result_facility(failure) == codes::remoting_facility ? failure : codes::request_failed;
}

}  // namespace

// Each service is taken from the creation context into a member of its own. The proxy counts as a
// live module object until its destructor runs.
ProxyBase::ProxyBase(const ProxyStubCreationContext& context, RemoteHandle handle) noexcept
    : allocator_(context.allocator),
      serializer_(context.serializer),
      service_(context.service),
      channel_(context.channel),
      marshaller_(context.marshaller),
      tracer_(context.tracer),
      provider_(context.provider),
      handle_(handle),
      flags_(context.flags) {
  module_object_count_increment();
}

ProxyBase::~ProxyBase() {
  // The members are reset one by one before the module count drops, with the allocator last.
  provider_.reset();
  tracer_.reset();
  marshaller_.reset();
  channel_.reset();
  service_.reset();
  serializer_.reset();
  allocator_.reset();
  module_object_count_decrement();
}

uint32_t ProxyBase::ReleaseProxy() noexcept {
  // The decrement is atomic, so only the caller that brings the count to 0 goes on to the
  // teardown.
  const uint32_t left = --references_;
  if (left != 0) return left;
  // The marshaller gets the handle's two words and may keep the proxy. A nonzero answer leaves the
  // object alive and reports 1.
  if (marshaller_ && marshaller_->KeepProxy(HandleLow(handle_), HandleHigh(handle_)) != 0) return 1;
  // The allocator must outlive the destructor, which releases the proxy's own reference.
  const objptr_t<IAllocator> allocator = allocator_;
  // Gives the address of the complete object, which differs from this when ProxyBase is not the
  // first base, as in ProxyOf<I>.
  void* const memory = dynamic_cast<void*>(this);
  // The destructor is called by hand rather than through delete, because the memory is freed
  // through the local copy of the allocator made above.
  this->~ProxyBase();
  allocator->Free(memory);
  return 0;
}

void ProxyBase::TraceCall(const char* text, result_t error, const MethodDescriptor& method) const noexcept {
  // Used by each failing step of SyncMethodProxy5 to trace which step failed, its error, and the
  // method and handle.
  TraceAt(tracer_.get(), texts::detail_level, [&](trace_stream_t& stream) {
    stream << text << ErrorText(error) << CallText{&method, &handle_};
  });
}

result_t ProxyBase::SyncMethodProxy5(const MethodDescriptor& method, CallFrame& frame) noexcept {
  // The null_flags creation flag adds an extra word in both directions, carrying flag bits
  // gathered while marshalling.
  const bool null_flags = (flags_ & ProxyStubCreationContext::null_flags) != 0;
  MarshalContext context{marshaller_.get(), allocator_.get(), tracer_.get(), provider_.get(), {}, null_flags};
  const SerializerConnection connection{serializer_.get(), allocator_.get()};

  // A marshalling failure is traced with its own code but reported as request_failed.
  if (const result_t marshalled = frame.Marshal(context); failed(marshalled)) {
    TraceCall(texts::proxy_marshal_in, marshalled, method);
    return codes::request_failed;
  }
  Rope request;
  if (const result_t serialized = frame.Serialize(connection, Direction::in, request); failed(serialized)) {
    TraceCall(texts::proxy_serialize_in, serialized, method);
    return codes::request_failed;
  }
  if (null_flags) {
    const result_t appended =
        context.flags.Overflowed() ? codes::request_failed : request.AppendWord(context.flags.bits);
    if (failed(appended)) {
      TraceCall(texts::proxy_append_null_flags, appended, method);
      return codes::request_failed;
    }
  }
  uint16_t lowered = 0;
  const CallPriority priority = CallPriority::Compute(method.staticAttr, &lowered);
  if (lowered != 0) {
    TraceAt(tracer_.get(), texts::detail_level,
            [&](trace_stream_t& stream) { stream << texts::proxy_priority << CallText{&method, &handle_}; });
    if (const result_t appended = request.AppendWord(priority.ToWord()); failed(appended)) return codes::request_failed;
  }

  Rope reply;
  if (const result_t sent = DoSendReceiveWithRopes(MethodWord(method.methodId, lowered != 0), request, reply);
      failed(sent)) {
    TraceCall(texts::proxy_send_receive, sent, method);
    // Send failures pass through TransportFailure; decoding failures below use reply_failed or the
    // reader's own code.
    return TransportFailure(sent);
  }
  StreamReader reader;
  // The reply is opened on its primary stream; on failure the reader's code is returned unchanged.
  if (const result_t opened = reader.Assign(reply.view(), stream_ids::RequestData); failed(opened)) {
    TraceAt(tracer_.get(), texts::failure_level, [&](trace_stream_t& stream) {
      stream << detail::check_result_site_t{texts::proxy_source, texts::proxy_reader_line,
                                            texts::reader_assign_expression, texts::result_check}
             << texts::result_label << ErrorText(opened) << texts::proxy_cannot_process_reply;
    });
    return opened;
  }
  // An empty primary stream is treated as a failed reply before any trailer or frame data is read.
  if (reader.total() == 0) {
    TraceAt(tracer_.get(), texts::detail_level,
            [&](trace_stream_t& stream) { stream << texts::proxy_empty_reply << CallText{&method, &handle_}; });
    return codes::reply_failed;
  }
  // The flags are cleared so that demarshalling sees only the bits read back from the reply, not
  // the ones sent out.
  context.flags.Reset();
  if (null_flags) {
    if (const result_t read = ReadTrailerWord(reader, TrailerWord::null_flags, &context.flags.bits); failed(read)) {
      TraceCall(texts::proxy_reply_null_flags, read, method);
      return codes::request_failed;
    }
  }
  if (const result_t read = frame.Deserialize(connection, Direction::out, reader); failed(read)) {
    TraceCall(texts::proxy_deserialize_out, read, method);
    return codes::reply_failed;
  }
  // Every reply byte must be consumed. For example, a 40-byte reply of which the frame reads 36
  // fails with reply_failed and is traced as 36 of 40.
  if (reader.remaining() != 0) {
    TraceAt(tracer_.get(), texts::detail_level, [&](trace_stream_t& stream) {
      stream << texts::proxy_consumed << static_cast<uint32_t>(reader.position()) << texts::proxy_consumed_middle
             << static_cast<uint32_t>(reader.total()) << texts::proxy_consumed_end << CallText{&method, &handle_};
    });
    return codes::reply_failed;
  }
  if (const result_t demarshalled = frame.Demarshal(context); failed(demarshalled)) {
    TraceCall(texts::proxy_demarshal_out, demarshalled, method);
    return codes::reply_failed;
  }
  return results::ok;
}

result_t ProxyBase::InternalQueryInterface(uint32_t iid, void** out) noexcept {
  // out is nulled first, so every failure after this check leaves it null.
  if (out == nullptr) return results::invalid_argument;
  *out = nullptr;
  // The listed interfaces are refused locally with not_supported, without a round trip.
  for (const uint32_t refused : locally_refused)
    if (iid == refused) return results::not_supported;

  const auto trace = [&](const char* text, result_t error, const RemoteHandle* facet) {
    TraceAt(tracer_.get(), texts::detail_level, [&](trace_stream_t& stream) {
      stream << text << ErrorText(error) << texts::handle_label << FormatHandle(handle_).text
             << texts::queried_interface_label << text::hex_id_t(iid);
      if (facet) stream << texts::facet_handle_label << FormatHandle(*facet).text;
    });
  };
  Rope request;
  Rope reply;
  result_t sent = request.AppendWord(iid);
  // A failed append skips the send, and both failures reach the same trace.
  if (succeeded(sent)) sent = DoSendReceiveWithRopes(method_words::special_method, request, reply);
  if (failed(sent)) {
    trace(texts::query_send, sent, nullptr);
    return TransportFailure(sent);
  }
  StreamReader reader;
  if (const result_t opened = reader.Assign(reply.view(), stream_ids::RequestData); failed(opened)) {
    TraceAt(tracer_.get(), texts::failure_level, [&](trace_stream_t& stream) {
      stream << detail::check_result_site_t{texts::proxy_source, texts::query_reader_line,
                                            texts::reader_assign_expression, texts::result_check}
             << texts::result_label << ErrorText(opened) << texts::query_cannot_process_reply;
    });
    return opened;
  }
  // Fewer than 12 bytes cannot hold the result and the handle. Extra bytes beyond 12 are accepted
  // and not read.
  if (reader.total() < query_reply_size) {
    TraceAt(tracer_.get(), texts::detail_level, [&](trace_stream_t& stream) {
      stream << texts::query_reply_short << static_cast<uint32_t>(reader.total()) << texts::query_reply_short_of
             << query_reply_size << texts::query_reply_short_end << texts::handle_label << FormatHandle(handle_).text
             << texts::queried_interface_label << text::hex_id_t(iid);
    });
    return codes::reply_failed;
  }
  uint8_t bytes[query_reply_size];
  uint32_t read = 0;
  // A failed or short read of the 12 bytes is reported as not_found.
  if (failed(reader.Read(bytes, query_reply_size, &read)) || read != query_reply_size) return results::not_found;
  const auto remote = static_cast<result_t>(GetWord(bytes));
  const RemoteHandle facet = MakeHandle(GetWord(bytes + 4), GetWord(bytes + 8));
  if (failed(remote)) {
    // A remote not_found is passed back without a trace; any other remote failure is traced first.
    if (remote != results::not_found) trace(texts::query_remote_failure, remote, nullptr);
    return remote;
  }
  // The facet handle from the reply names the remote object behind the new proxy. Without a
  // marshaller, creation fails with no_interface.
  const result_t made = marshaller_ ? marshaller_->CreateProxy(HandleLow(facet), HandleHigh(facet), iid, out)
                                    : results::no_interface;
  if (failed(made)) {
    trace(texts::query_no_proxy, made, &facet);
    // A proxy-creation failure shows its own code only in the trace; the caller gets reply_failed.
    return codes::reply_failed;
  }
  return results::ok;
}

result_t ProxyBase::DoSendReceiveWithRopes(uint32_t method_word, Rope& request, Rope& reply) noexcept {
  objptr_t<IRopeChannel> rope_channel;
  // A failed query resets the pointer, so the flat path below is taken.
  if (failed(channel_->QueryInterface(IRopeChannel::iid, rope_channel.put_void()))) rope_channel.reset();
  if (rope_channel)
    return rope_channel->SendReceive(HandleLow(handle_), HandleHigh(handle_), method_word, &request, &reply);

  // A flat channel carries stream 1 only: a request with secondary data cannot go whole.
  StreamReader secondary;
  if (const result_t opened = secondary.Assign(request.view(), stream_ids::SecondaryData); failed(opened))
    return opened;
  // The flat path sends only the primary stream. Any secondary data fails the request instead of
  // being dropped.
  if (secondary.total() != 0) return codes::request_failed;
  const auto failure_trace = [&](int32_t line, const char* expression, result_t error, const char* text) {
    TraceAt(tracer_.get(), texts::failure_level, [&](trace_stream_t& stream) {
      stream << detail::check_result_site_t{texts::proxy_source, line, expression, texts::result_check}
             << texts::result_label << ErrorText(error) << text;
    });
  };
  blob_t out_data;
  if (const result_t flattened = ReadStreamToVector(request, stream_ids::RequestData, &out_data); failed(flattened)) {
    failure_trace(texts::flatten_request_line, texts::flatten_request_expression, flattened, texts::flatten_request);
    return flattened;
  }
  blob_t in_data;
  auto* const channel = static_cast<IChannel*>(channel_.get());
  // The flat send's failure is returned untraced; the callers apply TransportFailure to it.
  if (const result_t sent = channel->SendReceive(HandleLow(handle_), HandleHigh(handle_), method_word, out_data.size(),
                                                 out_data.data(), &in_data);
      failed(sent))
    return sent;
  // The flat reply becomes one RequestData node of reply, so callers read it with StreamReader
  // just as they read a rope reply.
  if (const result_t added = reply.AddNodeWithData(std::move(in_data), stream_ids::RequestData); failed(added)) {
    failure_trace(texts::unwrap_reply_line, texts::unwrap_reply_expression, added, texts::unwrap_reply);
    return added;
  }
  return results::ok;
}

}  // namespace qor::remoting
