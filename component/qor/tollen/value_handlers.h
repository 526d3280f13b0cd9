#pragma once

// The older framework's value-type handlers as its serializer calls them: a table of nine
// entries per value type that a serializable descriptor refers to, and the serializer
// operations that the handlers reach. Every entry answers an error code of the older
// framework (negative on failure).
#include <cstdint>

template <typename T>
class cVector;

namespace tollen {

using error_t = int32_t;

struct Serializer;

// The serializer's own operations. The first four take the arguments that the first four
// entries of a handler table hand on unchanged.
struct SerializerTable {
  error_t (*BeginValue)(Serializer* serializer, const void* descriptor, void* value);
  error_t (*EndValue)(Serializer* serializer, const void* descriptor, void* value);
  error_t (*SkipValue)(Serializer* serializer, const void* descriptor, void* value);
  error_t (*CompareValue)(Serializer* serializer, const void* descriptor, void* value);
  // Writes a string member of the current record.
  error_t (*WriteString)(Serializer* serializer, const char* member, const char* text);
  // Reads a string member of the current record into `buffer` (0-terminated, at most `size`
  // bytes); *needed receives the text's length plus one, also when the buffer is too small,
  // which answers 0x80000044.
  error_t (*ReadString)(Serializer* serializer, const char* member, char* buffer, uint32_t size, uint32_t* needed);
};

struct Serializer {
  const SerializerTable* table;
};

// The binary form being read: bytes consumed from `position` on.
struct BinaryReader {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

using ForwardingEntry = error_t (*)(Serializer* serializer, const void* descriptor, void* value);

struct ValueHandlerTable {
  ForwardingEntry BeginValue;
  ForwardingEntry EndValue;
  ForwardingEntry SkipValue;
  ForwardingEntry CompareValue;
  // Answers 2: the value type has no such operation.
  ForwardingEntry Unsupported;
  error_t (*ReadBinary)(BinaryReader* reader, void* value);
  // Replaces the blob's content with the value's binary form.
  error_t (*WriteBinary)(const void* value, cVector<uint8_t>* blob);
  error_t (*ReadText)(Serializer* serializer, void* value);
  error_t (*WriteText)(Serializer* serializer, const void* value);
};

}  // namespace tollen
