#pragma once

#include <cstdint>

#include "qor/interfaces/io.h"
#include "qor/interfaces/object.h"
#include "qor/types/scalars.h"
#include "qor/types/string.h"

// The host's JSON documents: a writer that a structure serializer fills and that writes the
// finished text into an IO object, and parsed documents that a serializer reads from.
namespace qor {

// How the writer lays the text out; -1 in a word asks for the host's default.
struct json_writer_options_t {
  // Blanks per nesting level; -1 writes everything on one line.
  int32_t indentation;
  // Significant digits of floating-point numbers.
  int32_t precision;
  // 1 writes characters beyond ASCII as UTF-8, 0 as \u escapes.
  uint32_t emit_utf8;
};

// Builds one JSON value, member by member. `name` is the member name inside an object and
// null for an array element or the root; texts are UTF-8 (string8) or UTF-16 (string16).
struct IDocumentWriter : IObject {
  static constexpr uint32_t iid = 0x5c1a7e31u;

  virtual result_t QOR_CALL BeginObject(const char* name) = 0;
  virtual result_t QOR_CALL EndObject() = 0;
  virtual result_t QOR_CALL BeginArray(const char* name) = 0;
  virtual result_t QOR_CALL EndArray() = 0;
  virtual result_t QOR_CALL WriteNull(const char* name) = 0;
  virtual result_t QOR_CALL WriteBool(const char* name, bool_t value) = 0;
  virtual result_t QOR_CALL WriteInt(const char* name, int64_t value) = 0;
  virtual result_t QOR_CALL WriteUInt(const char* name, uint64_t value) = 0;
  virtual result_t QOR_CALL WriteString8(const char* name, const char* text, uint32_t length) = 0;
  virtual result_t QOR_CALL WriteString16(const char* name, const char16_t* text, uint32_t length) = 0;
  // Bytes, written as base64 text.
  virtual result_t QOR_CALL WriteBytes(const char* name, const void* data, uint32_t size) = 0;
  // 100-nanosecond ticks since 1601, written as a number.
  virtual result_t QOR_CALL WriteDateTime(const char* name, int64_t ticks) = 0;
  // Writes the finished document into the writer's IO object; 0x8000006A when a value is
  // still open or nothing was written.
  virtual result_t QOR_CALL Complete() = 0;
};

// A parsed JSON document; only the host's structure serializer reads it.
struct IDocument : IObject {
  static constexpr uint32_t iid = 0x5c1a7e32u;
};

struct IDocumentStorage : IObject {
  static constexpr uint32_t iid = 0x2d52630au;

  // Flags of ParseJson.
  // Strict JSON: one object or array as the root, nothing after it, no comments, no
  // repeated member names.
  static constexpr uint32_t parse_strict = 1;

  // A writer whose Complete writes into `io` (from its current position).
  virtual result_t QOR_CALL CreateJsonWriter(IIO* io, const json_writer_options_t* options,
                                             IDocumentWriter** out) = 0;
  // Reads `io` from its position to its end and parses it. On failure `out` is null and
  // `error` (optional) receives the parser's description; 0x80000310 for text that is no
  // JSON.
  virtual result_t QOR_CALL ParseJson(IIO* io, uint32_t flags, IDocument** out, string8_t* error) = 0;
};

}  // namespace qor
