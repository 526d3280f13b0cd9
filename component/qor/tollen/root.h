#pragma once

// The older framework's root object as the system sees it: a record of two table pointers.
// Operations of the primary table take the root itself, those of the system interface take
// the address of the record's second word. Every operation answers an error code of the
// older framework (negative on failure) unless stated otherwise.
#include <cstdint>

#include "qor/result.h"
#include "qor/meta/struct_descriptor.h"

class cSerStruct;
class cStringObj;

namespace tollen {

using error_t = int32_t;

struct Root;
struct SystemInterface;
struct Object;
// A profile's storage of the task manager: structures kept by value name.
struct Storage;

// Arguments of the primary table's function look-up.
constexpr uint32_t text_function_kind = 38;

struct PrimaryTable {
  const void* unused_0_13[14];
  // A function of the framework by id (`kind` is always text_function_kind); a failure for
  // an unknown id.
  error_t (*GetFunction)(Root* root, void** function, uint32_t kind, uint32_t id, uint32_t reserved);
  const void* unused_15_28[14];
  // The serializable descriptor of a product structure; a failure and null for an unknown
  // id.
  error_t (*GetDescriptor)(Root* root, const qor::StructDescriptor** descriptor, uint32_t serId);
  // A default-constructed structure of the id in *holder; whatever *holder held before is
  // destroyed first.
  error_t (*CreateStructure)(Root* root, uint32_t serId, cSerStruct** holder);
  // Destroys and frees a structure the root created; null is accepted.
  error_t (*DestroyStructure)(Root* root, cSerStruct* structure);
  // *holder becomes a copy of `source`: assigned in place when it holds a structure of the
  // same id, else a new structure that replaces what it held.
  error_t (*CopyStructure)(Root* root, cSerStruct** holder, const cSerStruct* source);
  // The structure's bytes (serId any_ser_id: its own id) into `buffer`; *needed receives
  // their count. A null buffer only asks for the count; a smaller one answers 0x80000044.
  error_t (*Serialize)(Root* root, const cSerStruct* object, uint32_t serId, void* buffer, uint32_t size,
                       uint32_t* needed, uint32_t flags);
  // The structure of the bytes: into *object when it holds one of the same id, else a new
  // structure in *object. Truncated or corrupt bytes are refused and change nothing.
  error_t (*Deserialize)(Root* root, cSerStruct** object, const void* buffer, uint32_t size, uint32_t flags);
  // A copy of the structure that the root owns, handed back through FreeSerializable.
  error_t (*CopySerializable)(Root* root, cSerStruct** handle, const cSerStruct* object);
  error_t (*FreeSerializable)(Root* root, cSerStruct* handle);
  // Keeps the structure in the storage under the value name, replacing what was there.
  error_t (*StoreToStorage)(Root* root, const cSerStruct* handle, uint32_t serId, Storage* storage,
                            const char* valueName);
  // The value of the storage into *holder (a new structure when it holds none); it must be
  // based on serId. A missing value answers 0x8000004C, a holder or value of another type
  // 0x80000046.
  error_t (*LoadFromStorage)(Root* root, cSerStruct** holder, Storage* storage, const char* valueName,
                             uint32_t serId);
};

// serId of Serialize and StoreToStorage: the structure's own id.
constexpr uint32_t any_ser_id = 0xFFFFFFFFu;
// Flags of Serialize as the system passes them.
constexpr uint32_t serialize_flags = 3;

// Property of the system interface that answers the host's service locator.
constexpr uint32_t property_service_locator = 0x20C000E7u;

// Kinds of objects the root creates as its children.
constexpr uint32_t object_kind_message_receiver = 9;

// Properties of a message receiver: the receive procedure and the pointer it is given back
// through GetPointerProperty.
constexpr uint32_t property_receive_procedure = 0x21F01000u;
constexpr uint32_t property_receiver_context = 0x20C01001u;

// Delivers one message to a receiver. `parametersSize` size_of_structure means that
// `parameters` points to a structure of the older framework.
using ReceiveProcedure = error_t (*)(Object* receiver, uint32_t msgClass, uint32_t msgId, void* object, void* context,
                                     void* receivePoint, void* parameters, uint32_t parametersSize);
constexpr uint32_t size_of_structure = 0xFFFFFFFFu;

// The system interface: of the root, and of every object the root creates.
struct SystemTable {
  const void* unused_0_1[2];
  // A child object of the kind, to be finished with CompleteCreation.
  error_t (*CreateChildObject)(SystemInterface* system, Object** object, uint32_t kind, uint32_t reserved1,
                               uint32_t reserved2);
  error_t (*CompleteCreation)(SystemInterface* system);
  // Closes and frees the object.
  error_t (*CloseObject)(SystemInterface* system);
  const void* unused_5_51[47];
  error_t (*Allocate)(SystemInterface* system, void** block, uint32_t bytes);
  // *block receives a block of `bytes` holding the contents of `old` (null: a new block);
  // on failure `old` stays valid and *block is untouched.
  error_t (*Reallocate)(SystemInterface* system, void** block, void* old, uint32_t bytes);
  error_t (*Free)(SystemInterface* system, void* block);
  const void* unused_55_61[7];
  // A pointer the object keeps, by property id; null when it has none. No reference is added.
  void* (*GetPointerProperty)(SystemInterface* system, uint32_t property);
  error_t (*SetPointerProperty)(SystemInterface* system, uint32_t property, void* value);
  // A message receiver takes the messages of the class sent to `treeTop`; 0x800000D1 when
  // it has that class registered already.
  error_t (*RegisterMessageHandler)(SystemInterface* system, uint32_t msgClass, uint32_t flags, void* treeTop,
                                    uint32_t reserved1, uint32_t reserved2, uint32_t reserved3, uint32_t reserved4);
};

struct SystemInterface {
  const SystemTable* table;
};

// An object the root created: no primary operations of its own, then its system interface.
struct Object {
  const void* primary;
  SystemInterface system;
};

struct Root {
  const PrimaryTable* primary;
  SystemInterface system;
};

// The framework's text functions, fetched through PrimaryTable::GetFunction.
namespace text_functions {

constexpr uint32_t compare_id = 0xcb15477bu;
constexpr uint32_t import_id = 0x0a02700bu;
constexpr uint32_t export_id = 0x10a92e27u;
constexpr uint32_t find_id = 0x7ca05251u;

// Positions and counts in characters; `count` whole_text runs to the end of the string.
// `textLength` 0 means the text runs to its terminator.
constexpr uint32_t whole_text = 0xFFFF;

// Compares [position, position + count) of the string with the text. With `order` the
// answer is 0 and *order is negative, 0 or positive; without it, the answer is 0 for equal
// texts and a failure otherwise.
using Compare = error_t (*)(const cStringObj* string, uint32_t position, uint32_t count, const void* text,
                            uint32_t textLength, uint32_t codePage, uint32_t flags, int32_t* order);
// Replaces [position, position + count) of the string with the text.
using Import = error_t (*)(cStringObj* string, uint32_t position, uint32_t count, const void* text,
                           uint32_t textLength, uint32_t codePage);
// Converts `byteCount` bytes of text into `buffer`; *length receives the bytes the converted
// text needs (terminator included) and the answer is 0x80000044 when they exceed
// `bufferSize`.
using Export = error_t (*)(void* buffer, uint32_t bufferSize, uint32_t targetCodePage, const void* text,
                           uint32_t byteCount, uint32_t sourceCodePage, uint32_t flags, uint32_t* length);
// Looks for the text in [start, start + count) of the string, front to back when
// `direction` is search_forward, else back to front; *position receives the match or
// not_found_position.
using Find = error_t (*)(const cStringObj* string, uint32_t start, uint32_t count, const void* text,
                         uint32_t textLength, uint32_t codePage, uint32_t flags, uint32_t direction,
                         uint32_t* position);

constexpr uint32_t search_forward = 1;
constexpr uint32_t not_found_position = 0xFFFE;

// Compare and find flags: letters match whatever their case.
constexpr uint32_t ignore_case = 0x06000000u;
// Export flag: the converted text is terminated.
constexpr uint32_t terminate = 0x10000u;

}  // namespace text_functions

// Code pages of the text functions. Both narrow code pages stand for UTF-8 here.
namespace code_pages {
constexpr uint32_t utf16 = 1200;
constexpr uint32_t narrow_text = 0xFFFFFFF4u;
constexpr uint32_t string8 = 0xFFFFFFF2u;
}  // namespace code_pages

}  // namespace tollen
