#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"

namespace qor {

// The object marshaller of a remoting connection: turns interface pointers into handles that
// name them on the other side, and handles back into pointers.
struct IObjectMarshaller : IObject {
  static constexpr uint32_t iid = 0xE361F249u;

  // Registers `object` as a stub target and yields its facet handle.
  virtual result_t QOR_CALL CreateStubHandle(uint32_t iid, IObject* object, uint64_t* handle) = 0;
  // The handle under which `object` travels by value.
  virtual result_t QOR_CALL MarshalObject(uint32_t iid, IObject* object, uint64_t* handle) = 0;
  // Not implemented (0x80000043).
  virtual result_t QOR_CALL Reserved5() = 0;
  virtual result_t QOR_CALL Reserved6() = 0;
  // A proxy for the facet handle; the caller owns the reference.
  virtual result_t QOR_CALL CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) = 0;
  // The object a handle names (referenced for the caller).
  virtual result_t QOR_CALL UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) = 0;
  virtual result_t QOR_CALL Reserved9() = 0;
  // Whether the proxy of the handle must stay although its last reference went: not 0 keeps it.
  virtual uint32_t QOR_CALL KeepProxy(uint32_t handle_low, uint32_t handle_high) = 0;
};

}  // namespace qor
