#pragma once

// What a remoting connection of the host offers the proxies and stubs: the channel that
// carries requests, the remoting service, the call context a stub is called with, and the
// caller's call scope.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/vector.h"

namespace qor::remoting {
class Rope;
}

namespace qor {

// The host's remoting service; the proxies and stubs only hold it.
struct IRemotingService : IObject {
  static constexpr uint32_t iid = 0x7FC56A0Au;
};

// The connection object through which a proxy's requests travel, as flat bytes (stream 1).
struct IChannel : IObject {
  static constexpr uint32_t iid = 0;

  // Not implemented (0x80000043).
  virtual result_t QOR_CALL Reserved3() = 0;
  virtual result_t QOR_CALL Reserved4() = 0;
  virtual result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                        uint32_t request_size, const uint8_t* request, blob_t* reply) = 0;
};

// A channel that carries whole ropes (QueryInterface of the channel).
struct IRopeChannel : IObject {
  static constexpr uint32_t iid = 0x31FAA9D8u;

  virtual result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                        remoting::Rope* request, remoting::Rope* reply) = 0;
};

// The context a stub is called in: it answers the connection's IObjectMarshaller and, when
// the caller has one, its ICallScope.
struct IStubCallContext : IObject {
  static constexpr uint32_t iid = 0xCB53CC21u;
};

// Brackets the target's method on the stub side.
struct ICallScope : IObject {
  static constexpr uint32_t iid = 0xE4B9137Du;

  virtual result_t QOR_CALL Enter() = 0;
  virtual result_t QOR_CALL Leave() = 0;
};

}  // namespace qor
