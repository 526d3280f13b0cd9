#pragma once

#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/object.h"
#include "qor/meta/struct_descriptor.h"
#include "qor/types/string.h"

namespace qor {

// A structure with the descriptor that describes it and the allocator that the structures
// it holds come from (may be null).
struct struct_view_t {
  void* object;
  const StructDescriptor* descriptor;
  IAllocator* allocator;
};

// Writes a structure into a document and reads it back, field by field through its
// descriptor. A structure is a JSON object with a member per field; a base part's fields
// stand in the same object; a held structure of any type (`qor::any_struct_t`) is null or
// {"serId": id, "value": {...}}.
struct IStructSerializer : IObject {
  static constexpr uint32_t iid = 0x7cc64bffu;

  // Flags of Write and Read. Write: a field of a kind the serializer does not know fails the
  // call instead of being left out. Read: a member that names no field fails the call
  // instead of being ignored.
  static constexpr uint32_t strict = 1;

  // The structure as the writer's root value. `reserved` must be 0.
  virtual result_t QOR_CALL Write(const struct_view_t* source, IDocumentWriter* writer, uint32_t flags,
                                  uint32_t reserved) = 0;
  // Sets the fields that the document's root object names; the others keep their values.
  // All or nothing: on failure the target is unchanged and `error` (optional) says which
  // member failed and why: 0x8000005D for a value of the wrong JSON type, 0x80000077 for a
  // number out of the field's range, 0x80000076 for a held structure whose serId the
  // metainfo provider does not know, 0x8000004C for an unknown member, 0x80000046 for text
  // or base64 that does not decode.
  virtual result_t QOR_CALL Read(IDocument* document, const struct_view_t* target, uint32_t flags,
                                 string8_t* error) = 0;
};

}  // namespace qor
