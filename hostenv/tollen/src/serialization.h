#pragma once

// The older framework's byte form of a product structure, written and read field by field
// through the structure's serializable descriptor, little-endian:
//   structure:  u32 structure id, then its fields in descriptor order (bases and records
//               held by value in place)
//   scalars:    their bytes; fixed arrays element by element
//   texts:      u32 count of code units, then the units (UTF-16 units as u16)
//   vectors:    u32 element count, then the elements
//   pointers:   u32 structure id (0 for none), then that structure's fields
//   schedule:   the state word, its three words, its two texts and its user data; condition
//               holders are not written, and a schedule holding one is refused
#include <cstdint>
#include <vector>

#include "qor/tollen/root.h"

class cSerStruct;

namespace tollenhost {

class TypeRegistry;

// The structure's bytes into `bytes`; 0x80000043 for a field the form does not cover,
// 0x800000C5 for a structure the registry does not know.
tollen::error_t SerializeStructure(const TypeRegistry& types, const cSerStruct& object, std::vector<uint8_t>& bytes);

// A new structure from exactly `size` bytes into *object; 0x80000046 for truncated or
// corrupt bytes (nothing is read past the end), 0x800000C5 for an unknown structure id,
// 0x80000041 without memory. *object is set only on success.
tollen::error_t DeserializeStructure(const TypeRegistry& types, const uint8_t* data, uint32_t size,
                                     cSerStruct** object);

}  // namespace tollenhost
