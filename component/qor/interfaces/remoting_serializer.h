#pragma once

#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/object.h"
#include "qor/interfaces/stream_provider.h"
#include "qor/meta/struct_descriptor.h"

namespace qor {

// An argument block's fields are described as schema fields, with these flags of its own.
namespace argument_flags {
// The block holds a pointer to a primitive or string value.
inline constexpr uint32_t pointer_to_value = 0x10;
// The block reaches the value through a pointer.
inline constexpr uint32_t through_pointer = 0x8000;
// The block holds a struct_ref_t (or, with through_pointer, a pointer to one). Held
// structures carry this bit among others; only alone it marks a reference.
inline constexpr uint32_t structure_reference = 0x20000;
// Placeholder's flags.
inline constexpr uint32_t nothing = 0x0F;
}  // namespace argument_flags

// Type code of the placeholder of an argument that carries nothing in a direction.
inline constexpr uint32_t placeholder_code = 0x25;

// A structure passed by reference: the structure, its serId, and an object the serializer
// may set for the call, which the caller releases after it.
struct struct_ref_t {
  void* object;
  uint32_t serId;
  IObject* keeper;
};

// The argument block of one remote call with the descriptor that lays it out.
struct remoting_args_t {
  void* block;
  const StructDescriptor* descriptor;
};

// The same, with the allocator that values made while reading come from.
struct remoting_args_in_t {
  void* block;
  const StructDescriptor* descriptor;
  IAllocator* allocator;
};

// Bytes [begin, end) handed to the flat Deserialize.
struct remoting_data_t {
  const uint8_t* begin;
  const uint8_t* end;
};

// The host's byte encoding of argument values. The flat form works on one buffer; the rope
// form (IRopeSerializer, through QueryInterface) on the streams of a rope.
struct IRemotingSerializer : IObject {
  static constexpr uint32_t iid = 0x239FC1DBu;

  // Flag word of the flat Deserialize as the remoting frames pass it.
  static constexpr uint32_t flat_deserialize_flags = 0x10000;

  // Not implemented (0x80000043).
  virtual result_t QOR_CALL Reserved3() = 0;
  // The encoding in a buffer from `allocator`, which the caller frees; an encoding of no bytes
  // may leave the buffer null.
  virtual result_t QOR_CALL Serialize(const void* block, const StructDescriptor* descriptor, IAllocator* allocator,
                                      uint8_t** buffer, uint32_t* size) = 0;
  // Reads the values from the data and tells how many bytes it read.
  virtual result_t QOR_CALL Deserialize(const remoting_data_t* data, const remoting_args_t* args,
                                        uint32_t* consumed, uint32_t flags) = 0;
};

// The rope form: reads and writes through the streams a provider hands out. `scratch`
// receives an object the caller releases after the call when it is not null.
struct IRopeSerializer : IObject {
  static constexpr uint32_t iid = 0xDF1379A5u;

  virtual result_t QOR_CALL Serialize(const remoting_args_t* args, IObject** scratch, IStreamProvider* streams,
                                      uint32_t reserved) = 0;
  virtual result_t QOR_CALL Deserialize(const remoting_args_in_t* args, IObject** scratch, IStreamProvider* streams,
                                        uint32_t reserved) = 0;
};

}  // namespace qor
