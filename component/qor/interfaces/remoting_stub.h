#pragma once

// A stub: turns the requests of a connection into calls of one interface of a local object.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/interfaces/remoting_connection.h"
#include "qor/types/vector.h"

namespace qor {

struct IStub : IObject {
  static constexpr uint32_t iid = 0x7B28A942u;

  // A request as flat bytes; the reply's request-data stream comes back in `reply`.
  virtual result_t QOR_CALL InvokeFlat(uint32_t method_id, const uint8_t* request, uint32_t request_size,
                                       blob_t* reply, IStubCallContext* context) = 0;
  // The connection is gone: the stub lets go of what it holds for the other side.
  virtual result_t QOR_CALL Disconnect() = 0;
  virtual result_t QOR_CALL Cleanup() = 0;
};

struct IStubDispatch : IObject {
  static constexpr uint32_t iid = 0x2F49A170u;

  virtual result_t QOR_CALL Dispatch(uint32_t method_word, remoting::Rope* request, remoting::Rope* reply,
                                     IStubCallContext* context) = 0;
  virtual result_t QOR_CALL Disconnect() = 0;
};

}  // namespace qor
