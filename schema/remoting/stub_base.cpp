/*
 * Serves incoming calls for one target object. Dispatch takes the method id out of the method word
 * and sends the special id to InvokeSpecialMethod4, which answers a remote QueryInterface with a
 * stub handle; every other id goes to the derived class's InvokeMethod. InvokeAbstractedMethod6
 * runs one method's call given its frame: it reads the priority and null flags, deserializes and
 * demarshals the in-arguments, calls the target, then marshals and serializes the out-arguments
 * into the reply rope. InvokeFlat wraps a flat buffer in a rope, runs Dispatch and flattens the
 * reply. The last Release destroys the stub and frees its memory.
 */
#include "stub_base.h"

#include <utility>

#include "qor/module_objects.h"
#include "remoting_trace.h"
#include "stream_reader.h"
#include "trace_texts.h"

namespace qor::remoting {

namespace {

// The special reply is three 4-byte words: the result, then the low and the high word of the stub
// handle.
constexpr uint32_t special_reply_size = 12;

}  // namespace

// Takes a counted reference to each service of the creation context; references_ starts at 1, so
// the creator owns the first Release.
StubBase::StubBase(const ProxyStubCreationContext& context, IObject* target) noexcept
    : locator_(context.locator),
      allocator_(context.allocator),
      tracer_(context.tracer),
      serializer_(context.serializer),
      service_(context.service),
      provider_(context.provider),
      flags_(context.flags),
      target_(target) {
  // Counted once per live stub and taken back only in the destructor, after every held reference
  // is dropped.
  module_object_count_increment();
}

StubBase::~StubBase() {
  // The target goes first and the locator last, all before the module count falls.
  target_.reset();
  provider_.reset();
  service_.reset();
  serializer_.reset();
  tracer_.reset();
  allocator_.reset();
  locator_.reset();
  module_object_count_decrement();
}

// At zero the allocator is copied out first, because destroying the object drops allocator_ while
// its memory must still be freed through it.
uint32_t StubBase::Release() {
  const uint32_t left = --references_;
  if (left != 0) return left;
  const objptr_t<IAllocator> allocator = allocator_;
  Cleanup();
  // dynamic_cast to void* gives the start of the most derived object even though this is a base
  // subobject, which is the address to hand back to Free.
  void* const memory = dynamic_cast<void*>(this);
  this->~StubBase();
  allocator->Free(memory);
  return 0;
}

// IObject and IStub both answer with the IStub base pointer, IStubDispatch with its own; each
// success adds a reference the caller must release.
result_t StubBase::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return results::invalid_argument;
  if (iid == IObject::iid || iid == IStub::iid) {
    *out = static_cast<IStub*>(this);
  } else if (iid == IStubDispatch::iid) {
    *out = static_cast<IStubDispatch*>(this);
  } else {
    *out = nullptr;
    // A failed query clears *out, so the caller is not left with a stale pointer.
    return results::no_interface;
  }
  AddRef();
  return results::ok;
}

result_t StubBase::InvokeFlat(uint32_t method_id, const uint8_t* request, uint32_t request_size, blob_t* reply,
                              IStubCallContext* context) {
  // An empty request may come as null with size 0; a null reply or a null request with a non-zero
  // size is rejected.
  if (reply == nullptr || (request == nullptr && request_size != 0)) return results::invalid_argument;
  Rope in;
  // The same bytes are added twice, as the request-data stream and as the whole-packet stream, so
  // a method may read either.
  if (const result_t wrapped = in.AddReference({request, request + request_size}, stream_ids::RequestData);
      failed(wrapped))
    return wrapped;
  if (const result_t wrapped = in.AddReference({request, request + request_size}, stream_ids::WholePacket);
      failed(wrapped))
    return wrapped;
  Rope out;
  // A failure of Dispatch is returned as it is, and `reply` is left untouched.
  if (const result_t dispatched = Dispatch(method_id, &in, &out, context); failed(dispatched)) return dispatched;
  // The caller takes stream 1 only: a reply with secondary data cannot go whole.
  StreamReader secondary;
  if (const result_t opened = secondary.Assign(out.view(), stream_ids::SecondaryData); failed(opened)) return opened;
  if (secondary.total() != 0) return codes::reply_failed;
  // Only here is `reply` written, with the whole request-data stream of the reply rope.
  return ReadStreamToVector(out, stream_ids::RequestData, reply);
}

result_t StubBase::Dispatch(uint32_t method_word, Rope* request, Rope* reply, IStubCallContext* context) {
  if (request == nullptr || reply == nullptr) return results::invalid_argument;
  // The full method word still goes to InvokeMethod, because HasPriority later reads the priority
  // flag from it.
  const uint16_t methodId = MethodIdOf(method_word);
  // The special id is served for every interface, with a descriptor built from the stub's own
  // interface id and static attributes of 0.
  if (methodId == method_words::special_method)
    return InvokeSpecialMethod4({interface_id(), methodId, 0}, *request, *reply, context);
  return InvokeMethod(methodId, method_word, *request, *reply, context);
}

// The default only runs the call; a derived stub overrides it to act around the call.
result_t StubBase::CallTarget(uint16_t, CallFrame&, const Invocation& call) { return call(); }

objptr_t<ICallScope> StubBase::ScopeOf(IStubCallContext* context) noexcept {
  objptr_t<ICallScope> scope;
  // An empty result means either no context or no ICallScope on it.
  if (context == nullptr || failed(context->QueryInterface(ICallScope::iid, scope.put_void()))) scope.reset();
  return scope;
}

void StubBase::TraceCall(const char* text, result_t error, const MethodDescriptor& method,
                         int32_t level) const noexcept {
  // Writes the text, the error's text and the method description at the given level.
  TraceAt(tracer_.get(), level,
          [&](trace_stream_t& stream) { stream << text << ErrorText(error) << CallText{&method, nullptr}; });
}

void StubBase::TraceCall(const char* text, const MethodDescriptor& method) const noexcept {
  TraceAt(tracer_.get(), texts::detail_level,
          [&](trace_stream_t& stream) { stream << text << CallText{&method, nullptr}; });
}

result_t StubBase::InvokeAbstractedMethod6(const MethodDescriptor& method, CallFrame& frame, uint32_t method_word,
                                           Rope& request, Rope& reply, IStubCallContext* context) {
  // Without an IObjectMarshaller on the context the request fails before any byte is read.
  if (context == nullptr) return codes::request_failed;
  objptr_t<IObjectMarshaller> marshaller;
  if (failed(context->QueryInterface(IObjectMarshaller::iid, marshaller.put_void())) || !marshaller)
    return codes::request_failed;

  // Traces a failed check at failure level, with a prefix naming the stub source, the given line
  // constant and the expression text.
  const auto check_failure = [&](int32_t line, const char* expression, result_t error, const char* text) {
    TraceAt(tracer_.get(), texts::failure_level, [&](trace_stream_t& stream) {
      stream << detail::check_result_site_t{texts::stub_source, line, expression, texts::result_check}
             << texts::result_label << ErrorText(error) << text;
    });
  };
  StreamReader reader;
  // Arguments are read only from the request-data stream of the request rope.
  if (const result_t opened = reader.Assign(request.view(), stream_ids::RequestData); failed(opened)) {
    check_failure(texts::stub_reader_line, texts::reader_assign_expression, opened, texts::stub_cannot_process_request);
    return opened;
  }
  CallPriority received;
  // With the priority flag set, a priority word is read before any argument; without it the
  // thread's priority is not changed.
  const bool with_priority = HasPriority(method_word);
  if (with_priority) {
    uint32_t word = 0;
    if (const result_t read = ReadTrailerWord(reader, TrailerWord::priority, &word); failed(read)) {
      check_failure(texts::stub_priority_line, texts::priority_expression, read, texts::stub_cannot_read_priority);
      return read;
    }
    received = CallPriority::FromWord(word);
    TraceCall(texts::stub_priority, method);
  }
  // Lives until return, so a received lowering covers the target's call and the building of the
  // reply; its destructor restores only what it changed.
  const PriorityScope priority(method.staticAttr, with_priority ? &received : nullptr);

  // With null flags enabled for this stub, a flags word is read before the in-arguments and
  // another is appended after the out-arguments.
  const bool null_flags = (flags_ & ProxyStubCreationContext::null_flags) != 0;
  MarshalContext marshal{marshaller.get(), allocator_.get(), tracer_.get(), provider_.get(), {}, null_flags};
  const SerializerConnection connection{serializer_.get(), allocator_.get()};
  if (null_flags) {
    if (const result_t read = ReadTrailerWord(reader, TrailerWord::null_flags, &marshal.flags.bits); failed(read)) {
      TraceCall(texts::stub_null_flags, read, method, texts::failure_level);
      return codes::request_failed;
    }
  }
  // Failures before the target runs give request_failed, failures after it give reply_failed,
  // whatever error the step reported.
  if (const result_t read = frame.Deserialize(connection, Direction::in, reader); failed(read)) {
    TraceCall(texts::stub_deserialize_in, read, method);
    return codes::request_failed;
  }
  // Every byte of the request data must be used: a total of 24 with position 20 leaves 4 and fails
  // with reply_failed before the target runs.
  if (reader.remaining() != 0) {
    TraceAt(tracer_.get(), texts::detail_level, [&](trace_stream_t& stream) {
      stream << texts::stub_consumed << static_cast<uint32_t>(reader.position()) << texts::stub_consumed_middle
             << static_cast<uint32_t>(reader.total()) << texts::proxy_consumed_end << CallText{&method, nullptr};
    });
    return codes::reply_failed;
  }
  if (const result_t demarshalled = frame.Demarshal(marshal); failed(demarshalled)) {
    TraceCall(texts::stub_demarshal_in, demarshalled, method);
    return codes::request_failed;
  }
  // An exception of the target is traced; it propagates only with rethrow_exceptions set,
  // otherwise it becomes request_failed.
  try {
    frame.Invoke(target_.get());
  } catch (...) {
    TraceCall(texts::stub_thrown, method);
    if ((flags_ & ProxyStubCreationContext::rethrow_exceptions) != 0) throw;
    return codes::request_failed;
  }
  // Clearing the in-side flags means the word appended to the reply holds only what the out-side
  // marshal sets.
  marshal.flags.Reset();
  if (const result_t marshalled = frame.Marshal(marshal); failed(marshalled)) {
    TraceCall(texts::stub_marshal_out, marshalled, method);
    return codes::reply_failed;
  }
  if (const result_t serialized = frame.Serialize(connection, Direction::out, reply); failed(serialized)) {
    TraceCall(texts::stub_serialize_out, serialized, method);
    return codes::reply_failed;
  }
  if (null_flags) {
    // The flags word goes last, after the serialized out-arguments.
    if (const result_t appended = reply.AppendWord(marshal.flags.bits); failed(appended)) {
      TraceCall(texts::stub_append_null_flags, appended, method);
      return codes::reply_failed;
    }
  }
  return results::ok;
}

result_t StubBase::InvokeSpecialMethod4(const MethodDescriptor& method, Rope& request, Rope& reply,
                                        IStubCallContext* context) noexcept {
  // The context is needed to find the marshaller that registers the new stub.
  if (context == nullptr) return results::invalid_argument;
  // Traces the given text at detail level, then the method id in decimal and the interface id in
  // hex, without static attributes.
  const auto trace_query = [&](auto&& write) {
    TraceAt(tracer_.get(), texts::detail_level, [&](trace_stream_t& stream) {
      write(stream);
      const uint32_t iid = method.iid;
      stream << texts::method_id_label << uint32_t{method.methodId} << texts::interface_label << text::hex_id_t(iid);
    });
  };
  // Dispatch only passes the special id here; this guards any other caller.
  if (method.methodId != method_words::special_method) {
    trace_query([](trace_stream_t& stream) { stream << texts::special_unknown_method; });
    return codes::method_not_found;
  }
  // The 12-byte answer is put into the reply before the request is read, prefilled with
  // request_failed and a zero handle, so every early return after this point leaves a reply
  // reporting failure; on success the same bytes are overwritten in place.
  uint8_t* const answer = reply.AllocateNode(special_reply_size);
  if (answer == nullptr) return results::out_of_memory;
  PutWord(answer, static_cast<uint32_t>(codes::request_failed));
  PutWord(answer + 4, 0);
  PutWord(answer + 8, 0);
  if (const result_t appended = reply.AppendOwnedNode(stream_ids::RequestData); failed(appended)) return appended;

  StreamReader reader;
  if (const result_t opened = reader.Assign(request.view(), stream_ids::RequestData); failed(opened)) return opened;
  // The request must hold at least the 4-byte interface id; any bytes after it are not read.
  if (reader.total() < 4) {
    trace_query([&](trace_stream_t& stream) {
      stream << texts::special_request_size << static_cast<uint32_t>(reader.total());
    });
    return codes::request_failed;
  }
  uint8_t bytes[4];
  uint32_t read = 0;
  if (failed(reader.Read(bytes, 4, &read)) || read != 4) return results::not_found;
  // Read least significant byte first: bytes 01 00 00 00 give interface id 1.
  const uint32_t requested = GetWord(bytes);

  objptr_t<IObjectMarshaller> marshaller;
  if (const result_t found = context->QueryInterface(IObjectMarshaller::iid, marshaller.put_void()); failed(found))
    return found;
  objptr_t<IStubCallContext> call_context;
  if (const result_t found = context->QueryInterface(IStubCallContext::iid, call_context.put_void()); failed(found))
    return found;
  objptr_t<IObject> facet;
  // The target itself answers the query; its failure result is returned unchanged.
  if (const result_t queried = target_->QueryInterface(requested, facet.put_void()); failed(queried)) {
    trace_query([&](trace_stream_t& stream) {
      stream << texts::special_query_failed << text::hex_id_t(requested) << texts::special_query_failed_end
             << ErrorText(queried);
    });
    return queried;
  }
  RemoteHandle handle = 0;
  // The marshaller keeps its own reference; the one the query added goes with `facet`.
  const result_t registered = marshaller->CreateStubHandle(requested, facet.get(), &handle);
  if (failed(registered)) {
    trace_query([&](trace_stream_t& stream) {
      stream << texts::special_no_stub_handle << text::hex_id_t(requested) << texts::special_no_stub_handle_end
             << ErrorText(registered);
    });
    return registered;
  }
  // The result of CreateStubHandle replaces the prefilled failure, followed by the handle's low
  // and high words.
  PutWord(answer, static_cast<uint32_t>(registered));
  PutWord(answer + 4, HandleLow(handle));
  PutWord(answer + 8, HandleHigh(handle));
  return results::ok;
}

}  // namespace qor::remoting
