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
};

// Property of the system interface that answers the host's service locator.
constexpr uint32_t property_service_locator = 0x20C000E7u;

struct SystemTable {
  const void* unused_0_51[52];
  error_t (*Allocate)(SystemInterface* system, void** block, uint32_t bytes);
  // *block receives a block of `bytes` holding the contents of `old` (null: a new block);
  // on failure `old` stays valid and *block is untouched.
  error_t (*Reallocate)(SystemInterface* system, void** block, void* old, uint32_t bytes);
  error_t (*Free)(SystemInterface* system, void* block);
  const void* unused_55_61[7];
  // A pointer the root keeps, by property id; null when it has none. No reference is added.
  void* (*GetPointerProperty)(SystemInterface* system, uint32_t property);
};

struct SystemInterface {
  const SystemTable* table;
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
