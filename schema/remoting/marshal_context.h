#pragma once

#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/interfaces/tracer.h"
#include "wire_format.h"

namespace qor::remoting {

// Direction of the arguments that travel: 1 the request's, 0 the reply's.
enum class Direction : uint32_t { out = 0, in = 1 };

// What marshalling needs of the connection, for one call and side. Nothing is held: the
// proxy or stub that builds it holds every service for the call.
struct MarshalContext {
  IObjectMarshaller* marshaller = nullptr;
  IAllocator* allocator = nullptr;
  ITracer* tracer = nullptr;
  IMetaInfoProvider* provider = nullptr;
  NullFlags flags;
  // The connection sends null flags.
  bool nullFlags = false;
};

// The serializer of a connection and the allocator of its buffers.
struct SerializerConnection {
  IRemotingSerializer* serializer = nullptr;
  IAllocator* allocator = nullptr;
};

// Failure traces of marshalling, at level 300.
void TraceMarshalObjectFailure(ITracer* tracer, const void* object, uint32_t iid) noexcept;
void TraceUnmarshalObjectFailure(ITracer* tracer, uint32_t iid, RemoteHandle handle) noexcept;
// One of the texts about a held structure's serId.
void TraceSerIdFailure(ITracer* tracer, const char* text, uint32_t serId) noexcept;

}  // namespace qor::remoting
