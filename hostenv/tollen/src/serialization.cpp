/*
 * Converts registered structures to and from a flat little-endian byte stream, driven by the field
 * rows of each structure's descriptor in the type registry. Writer walks a structure's rows and
 * appends a 4-byte serId, then each field in row order; Reader walks the same rows in the same
 * order to rebuild a new structure from those bytes. Every count and length is a 4-byte prefix,
 * and a null structure pointer is four zero bytes. Reader checks each count against the bytes left
 * before allocating, and it builds vector storage so that destroying a half-read structure frees
 * everything already made.
 */
#include "serialization.h"

#include <cstring>
#include <new>

#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/ser_obj_ptr.h"
#include "components/compatibility_layer/tollen/ser_struct.h"
#include "components/compatibility_layer/tollen/string_obj.h"
#include "components/compatibility_layer/tollen/vector.h"
#include "errors.h"
#include "heap.h"
#include "qor/meta/struct_descriptor.h"
#include "qor/scheduler/schedule.h"
#include "qor/tollen/product_fields.h"
#include "tollenhost/type_registry.h"

namespace tollenhost {
namespace {

// Rows with a code above this and one of the flags below are a base part or a structure held
// by value, whose rows are stored in place (an opaque one too, though its fields have no bits).
constexpr uint32_t last_primitive_code = 0x42;
// A row flag; together with the opaque flag it marks rows that is_in_place walks as nested rows at
// the same address.
constexpr uint32_t walked_in_place = 0x80;

// True for a structure held by value: its own descriptor's rows are walked with offsets relative
// to this field's place, and no serId is written for it.
bool is_in_place(const qor::FieldDescriptor& row) {
  return row.code > last_primitive_code && (row.flags & (walked_in_place | tollen::field_flags::opaque)) != 0;
}

bool is_vector(const qor::FieldDescriptor& row) { return (row.flags & qor::field_flags::vector) != 0; }
bool is_structure(const qor::FieldDescriptor& row) { return (row.flags & qor::field_flags::structure) != 0; }
bool is_pointer(const qor::FieldDescriptor& row) { return (row.flags & tollen::field_flags::pointer) != 0; }

// Framework vectors and the older framework's vectors of scalars share their rows; only
// their sizes tell them apart.
bool is_framework_vector(const qor::FieldDescriptor& row) { return row.size != sizeof(cVector<uint8_t>); }

// Byte widths of the unsigned scalar codes; 0 means the code is not a plain scalar and is handled
// case by case.
uint32_t scalar_size(uint32_t code) {
  switch (code) {
    case qor::type_codes::uint8: return 1;
    case qor::type_codes::uint16: return 2;
    case qor::type_codes::uint32: return 4;
    case qor::type_codes::uint64: return 8;
    default: return 0;
  }
}

// The members of an older-framework vector, read and written as bytes: the vector's
// element type is known only at run time.
struct VectorParts {
  void* data;
  uint32_t bytes;
  uint32_t capacity;
};
// VectorParts stands in for an older vector of any element type, so the layouts must match in size
// and in the offset of the byte count.
static_assert(sizeof(cVector<uint8_t>) == sizeof(VectorParts));
static_assert(offsetof(cVector<uint8_t>, m_size) == offsetof(VectorParts, bytes));

// Copied with memcpy because the vector's real element type is not known here.
VectorParts vector_parts(const void* vector) {
  VectorParts parts;
  std::memcpy(&parts, vector, sizeof parts);
  return parts;
}

class Writer {
 public:
  Writer(const TypeRegistry& types, std::vector<uint8_t>& bytes) : types_(types), bytes_(bytes) {}

  // Writes the serId as 4 bytes and then the fields; an unregistered serId is not_found before
  // anything is appended.
  tollen::error_t structure(const cSerStruct& object) {
    const qor::StructDescriptor* descriptor = types_.find(object.GetSerId());
    if (descriptor == nullptr) return errors::not_found;
    number(object.GetSerId(), 4);
    return fields(descriptor->fields, reinterpret_cast<const char*>(&object));
  }

 private:
  // Little-endian: for example, 0x0102 with size 2 appends 02 then 01.
  void number(uint64_t value, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

  uint64_t scalar_at(const char* place, uint32_t size) {
    uint64_t value = 0;
    switch (size) {
      case 1: value = *reinterpret_cast<const uint8_t*>(place); break;
      case 2: value = *reinterpret_cast<const uint16_t*>(place); break;
      case 4: value = *reinterpret_cast<const uint32_t*>(place); break;
      // Any size other than 1, 2 or 4 is read as 8 bytes; scalar_size yields only these four
      // widths.
      default: value = *reinterpret_cast<const uint64_t*>(place); break;
    }
    return value;
  }

  // UTF-16 text as a 4-byte unit count and then 2 bytes per unit; for example, a two-unit text
  // takes 8 bytes.
  void units(const char16_t* text, uint32_t count) {
    number(count, 4);
    for (uint32_t i = 0; i < count; ++i) number(text[i], 2);
  }

  tollen::error_t pointer(const cSerStruct* object) {
    if (object == nullptr) {
      // Four zero bytes stand for a null pointer; Reader::pointer looks for exactly this.
      number(0, 4);
      return errors::ok;
    }
    return structure(*object);
  }

  tollen::error_t fields(const qor::FieldDescriptor* rows, const char* object) {
    // The rows end at the row whose flags equal the terminator; any other row is written, and the
    // first negative error stops the walk.
    for (const qor::FieldDescriptor* row = rows; row->flags != tollen::field_flags::terminator; ++row) {
      const tollen::error_t written = field(*row, object + row->offset);
      if (written < 0) return written;
    }
    return errors::ok;
  }

  tollen::error_t field(const qor::FieldDescriptor& row, const char* place) {
    if (is_in_place(row)) {
      const qor::StructDescriptor* nested = types_.find(row.code);
      return nested != nullptr ? fields(nested->fields, place) : errors::not_found;
    }
    if (is_vector(row)) return vector(row, place);
    if (is_structure(row)) return pointer(reinterpret_cast<const cSerObjPtr<>*>(place)->raw());
    // row.size is the field's total bytes, so a fixed array is written element by element; for
    // example, row.size 12 with a uint32 code writes three 4-byte numbers.
    if (const uint32_t size = scalar_size(row.code); size != 0) {
      for (uint32_t at = 0; at < row.size; at += size) number(scalar_at(place + at, size), size);
      return errors::ok;
    }
    switch (row.code) {
      case tollen::type_codes::string: {
        const auto& text = *reinterpret_cast<const cStringObj*>(place);
        units(text.c_str(), text.length());
        return errors::ok;
      }
      case tollen::type_codes::policy_bits:
        // Policy bits are written as 4-byte words over the field's size.
        for (uint32_t at = 0; at < row.size; at += 4) number(scalar_at(place + at, 4), 4);
        return errors::ok;
      case qor::type_codes::string8: {
        const auto& text = *reinterpret_cast<const qor::string8_t*>(place);
        // 8-bit text has a byte count and then its bytes as they are.
        number(text.size(), 4);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return errors::ok;
      }
      case qor::type_codes::string16: {
        const auto& text = *reinterpret_cast<const qor::string16_t*>(place);
        units(text.data(), text.size());
        return errors::ok;
      }
      case tollen::type_codes::framework_schedule:
        return schedule(*reinterpret_cast<const qor::scheduler::Schedule*>(place));
      default:
        return errors::not_implemented;
    }
  }

  tollen::error_t schedule(const qor::scheduler::Schedule& record) {
    // Only schedules whose mainCondition, holder16, timeout and holder40 are all empty can be
    // written; any other schedule is not_implemented.
    if (!record.mainCondition.empty() || !record.holder16.empty() || !record.timeout.empty() ||
        !record.holder40.empty())
      return errors::not_implemented;
    // Four 4-byte words, two texts and the length-prefixed user data, in the same order as
    // Reader::schedule.
    for (uint32_t word : {record.state, record.word52, record.word56, record.word60}) number(word, 4);
    units(record.text64.data(), record.text64.size());
    units(record.text96.data(), record.text96.size());
    number(record.userData.size(), 4);
    bytes_.insert(bytes_.end(), record.userData.begin(), record.userData.end());
    return errors::ok;
  }

  tollen::error_t vector(const qor::FieldDescriptor& row, const char* place) {
    // Of framework vectors, only vectors of UTF-16 texts and of bytes are supported.
    if (is_framework_vector(row)) {
      if (row.code == qor::type_codes::string16) {
        const auto& texts = *reinterpret_cast<const qor::types::vector_t<qor::string16_t>*>(place);
        number(texts.size(), 4);
        for (const qor::string16_t& text : texts) units(text.data(), static_cast<uint32_t>(text.size()));
        return errors::ok;
      }
      const uint32_t size = scalar_size(row.code);
      if (size != 1) return errors::not_implemented;
      const auto& bytes = *reinterpret_cast<const qor::blob_t*>(place);
      number(bytes.size(), 4);
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      return errors::ok;
    }
    // In an older vector, `bytes` is the size in bytes of its elements, so each count is derived
    // by dividing it by the element size.
    const VectorParts parts = vector_parts(place);
    const char* data = static_cast<const char*>(parts.data);
    if (is_structure(row) && is_pointer(row)) {
      // Each pointer element is a full structure or four zero bytes, behind one shared count.
      const uint32_t count = parts.bytes / sizeof(cSerObjPtr<>);
      number(count, 4);
      for (uint32_t i = 0; i < count; ++i) {
        const tollen::error_t written = pointer(reinterpret_cast<const cSerObjPtr<>*>(data)[i].raw());
        if (written < 0) return written;
      }
      return errors::ok;
    }
    if (is_structure(row)) {
      const qor::StructDescriptor* element = types_.find(row.code);
      if (element == nullptr) return errors::not_found;
      // For example, 48 bytes of elements whose descriptor size is 16 gives a count of 3, each
      // written as its rows with no serId of its own.
      const uint32_t count = parts.bytes / element->size;
      number(count, 4);
      for (uint32_t i = 0; i < count; ++i) {
        const tollen::error_t written = fields(element->fields, data + uint64_t{i} * element->size);
        if (written < 0) return written;
      }
      return errors::ok;
    }
    if (row.code == tollen::type_codes::string) {
      const uint32_t count = parts.bytes / sizeof(cStringObj);
      number(count, 4);
      for (uint32_t i = 0; i < count; ++i) {
        const cStringObj& text = reinterpret_cast<const cStringObj*>(data)[i];
        units(text.c_str(), text.length());
      }
      return errors::ok;
    }
    const uint32_t size = scalar_size(row.code);
    if (size == 0) return errors::not_implemented;
    // For example, 12 bytes of uint16 elements gives a count of 6.
    number(parts.bytes / size, 4);
    for (uint32_t at = 0; at < parts.bytes; at += size) number(scalar_at(data + at, size), size);
    return errors::ok;
  }

  const TypeRegistry& types_;
  std::vector<uint8_t>& bytes_;
};

class Reader {
 public:
  Reader(const TypeRegistry& types, const uint8_t* data, uint32_t size)
      : types_(types), position_(data), end_(data + size) {}

  bool at_end() const { return position_ == end_; }

  // A new structure in *made; null and a failure for corrupt bytes.
  tollen::error_t structure(cSerStruct** made) {
    uint64_t serId = 0;
    if (!number(serId, 4)) return errors::invalid_argument;
    const qor::StructDescriptor* descriptor = types_.find(static_cast<uint32_t>(serId));
    if (descriptor == nullptr) return errors::not_found;
    cSerStruct* created = nullptr;
    // The structure is created from its registered serId, so its fields start from their
    // constructed state before they are read.
    const tollen::error_t allocated = tq::CreateStructure(descriptor->serId, &created);
    if (qor::failed(allocated)) return errors::out_of_memory;
    tollen::error_t read = errors::out_of_memory;
    // Only an exception is caught here, and only to destroy the structure before rethrowing;
    // DeserializeStructure turns bad_alloc into out_of_memory.
    try {
      read = fields(descriptor->fields, reinterpret_cast<char*>(created));
    } catch (...) {
      // Memory running out half-way must not leave the structure behind.
      tq::DestroyStructure(created);
      throw;
    }
    if (read < 0) {
      tq::DestroyStructure(created);
      return read;
    }
    *made = created;
    return errors::ok;
  }

 private:
  uint32_t left() const { return static_cast<uint32_t>(end_ - position_); }

  bool number(uint64_t& value, uint32_t size) {
    // Fails without moving the position when fewer than `size` bytes are left.
    if (left() < size) return false;
    value = 0;
    for (uint32_t i = 0; i < size; ++i) value |= uint64_t{position_[i]} << (8 * i);
    position_ += size;
    return true;
  }

  // An element count whose elements take at least `least` bytes each.
  bool count(uint32_t& value, uint32_t least) {
    uint64_t read = 0;
    if (!number(read, 4) || read * least > left()) return false;
    value = static_cast<uint32_t>(read);
    return true;
  }

  bool scalar_at(char* place, uint32_t size) {
    uint64_t value = 0;
    if (!number(value, size)) return false;
    switch (size) {
      case 1: *reinterpret_cast<uint8_t*>(place) = static_cast<uint8_t>(value); break;
      case 2: *reinterpret_cast<uint16_t*>(place) = static_cast<uint16_t>(value); break;
      case 4: *reinterpret_cast<uint32_t*>(place) = static_cast<uint32_t>(value); break;
      default: *reinterpret_cast<uint64_t*>(place) = value; break;
    }
    return true;
  }

  template <typename Text>
  bool units(Text& text) {
    uint32_t n = 0;
    // count has already ensured 2 bytes for each unit, so the reads in the loop cannot run short
    // and their results are not checked.
    if (!count(n, 2)) return false;
    text.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t unit = 0;
      number(unit, 2);
      text.data()[i] = static_cast<char16_t>(unit);
    }
    return true;
  }

  tollen::error_t text(cStringObj& target) {
    qor::string16_t read;
    if (!units(read)) return errors::invalid_argument;
    // A negative result from assign is reported as out_of_memory.
    return target.assign(read.c_str(), tollen::code_pages::utf16) < 0 ? errors::out_of_memory : errors::ok;
  }

  tollen::error_t pointer(cSerObjPtr<>& target) {
    // Looks ahead without consuming: four zero bytes are a null pointer, and anything else is read
    // by structure, which consumes the serId itself.
    if (left() >= 4 && position_[0] == 0 && position_[1] == 0 && position_[2] == 0 && position_[3] == 0) {
      position_ += 4;
      return errors::ok;
    }
    return structure(&target.m_ptr);
  }

  tollen::error_t fields(const qor::FieldDescriptor* rows, char* object) {
    for (const qor::FieldDescriptor* row = rows; row->flags != tollen::field_flags::terminator; ++row) {
      const tollen::error_t read = field(*row, object + row->offset);
      if (read < 0) return read;
    }
    return errors::ok;
  }

  tollen::error_t field(const qor::FieldDescriptor& row, char* place) {
    if (is_in_place(row)) {
      const qor::StructDescriptor* nested = types_.find(row.code);
      return nested != nullptr ? fields(nested->fields, place) : errors::not_found;
    }
    if (is_vector(row)) return vector(row, place);
    if (is_structure(row)) return pointer(*reinterpret_cast<cSerObjPtr<>*>(place));
    if (const uint32_t size = scalar_size(row.code); size != 0) {
      for (uint32_t at = 0; at < row.size; at += size)
        if (!scalar_at(place + at, size)) return errors::invalid_argument;
      return errors::ok;
    }
    switch (row.code) {
      case tollen::type_codes::string:
        return text(*reinterpret_cast<cStringObj*>(place));
      case tollen::type_codes::policy_bits:
        for (uint32_t at = 0; at < row.size; at += 4)
          if (!scalar_at(place + at, 4)) return errors::invalid_argument;
        return errors::ok;
      case qor::type_codes::string8: {
        uint32_t n = 0;
        if (!count(n, 1)) return errors::invalid_argument;
        // count guarantees that n bytes remain, so they are copied straight from the input.
        reinterpret_cast<qor::string8_t*>(place)->assign(reinterpret_cast<const char*>(position_), n);
        position_ += n;
        return errors::ok;
      }
      case qor::type_codes::string16:
        return units(*reinterpret_cast<qor::string16_t*>(place)) ? errors::ok : errors::invalid_argument;
      case tollen::type_codes::framework_schedule:
        return schedule(*reinterpret_cast<qor::scheduler::Schedule*>(place));
      default:
        return errors::not_implemented;
    }
  }

  // Each text takes at least its own count.
  tollen::error_t texts(qor::types::vector_t<qor::string16_t>& target) {
    uint32_t n = 0;
    // A text takes at least its own 4-byte count, which bounds the number of texts.
    if (!count(n, 4)) return errors::invalid_argument;
    target.clear();
    for (uint32_t i = 0; i < n; ++i) {
      qor::string16_t text;
      if (!units(text)) return errors::invalid_argument;
      target.push_back(std::move(text));
    }
    return errors::ok;
  }

  bool bytes(qor::blob_t& target) {
    uint32_t n = 0;
    if (!count(n, 1)) return false;
    target.clear();
    target.append(position_, position_ + n);
    position_ += n;
    return true;
  }

  tollen::error_t schedule(qor::scheduler::Schedule& record) {
    for (uint32_t* word : {&record.state, &record.word52, &record.word56, &record.word60})
      if (!scalar_at(reinterpret_cast<char*>(word), 4)) return errors::invalid_argument;
    if (!units(record.text64) || !units(record.text96) || !bytes(record.userData)) return errors::invalid_argument;
    return errors::ok;
  }

  // Default elements in new storage that the vector owns at once, so that the structure's
  // destruction frees them whatever happens while they are read.
  template <typename Construct>
  tollen::error_t elements(char* place, uint32_t n, uint32_t size, Construct construct) {
    if (n == 0) return errors::ok;
    const uint64_t total = uint64_t{n} * size;
    // The storage size must fit the vector's 32-bit fields.
    if (total > UINT32_MAX) return errors::invalid_argument;
    void* storage = nullptr;
    if (qor::failed(tq::AllocateMemory(&storage, static_cast<uint32_t>(total)))) return errors::out_of_memory;
    VectorParts parts{storage, 0, static_cast<uint32_t>(total)};
    for (uint32_t i = 0; i < n; ++i) {
      if (!construct(static_cast<char*>(storage) + uint64_t{i} * size)) {
        std::memcpy(place, &parts, sizeof parts);
        return errors::out_of_memory;
      }
      parts.bytes += size;
    }
    std::memcpy(place, &parts, sizeof parts);
    return errors::ok;
  }

  tollen::error_t vector(const qor::FieldDescriptor& row, char* place) {
    if (is_framework_vector(row)) {
      if (row.code == qor::type_codes::string16)
        return texts(*reinterpret_cast<qor::types::vector_t<qor::string16_t>*>(place));
      if (scalar_size(row.code) != 1) return errors::not_implemented;
      return bytes(*reinterpret_cast<qor::blob_t*>(place)) ? errors::ok : errors::invalid_argument;
    }
    if (is_structure(row) && is_pointer(row)) {
      uint32_t n = 0;
      // Each pointer takes at least 4 bytes, its serId or the null marker.
      if (!count(n, 4)) return errors::invalid_argument;
      const tollen::error_t made = elements(place, n, sizeof(cSerObjPtr<>), [](char* at) {
        new (at) cSerObjPtr<>();
        return true;
      });
      if (made < 0) return made;
      // Elements are read only after all of them are default-constructed, so a read failure part
      // way still leaves every element destructible.
      auto* data = static_cast<cSerObjPtr<>*>(vector_parts(place).data);
      for (uint32_t i = 0; i < n; ++i)
        if (const tollen::error_t read = pointer(data[i]); read < 0) return read;
      return errors::ok;
    }
    if (is_structure(row)) {
      const qor::StructDescriptor* element = types_.find(row.code);
      if (element == nullptr) return errors::not_found;
      uint32_t n = 0;
      // An element may read as few as one byte, so the count check is only loose here.
      if (!count(n, 1)) return errors::invalid_argument;
      const tollen::error_t made = elements(place, n, element->size, [element](char* at) {
        try {
          // A throwing constructor is reported as a failed construction, so elements stops and
          // installs only the elements already made.
          element->typeOps->Construct(at, nullptr);
          return true;
        } catch (...) {
          return false;
        }
      });
      if (made < 0) return made;
      char* data = static_cast<char*>(vector_parts(place).data);
      for (uint32_t i = 0; i < n; ++i)
        if (const tollen::error_t read = fields(element->fields, data + uint64_t{i} * element->size); read < 0)
          return read;
      return errors::ok;
    }
    if (row.code == tollen::type_codes::string) {
      uint32_t n = 0;
      if (!count(n, 4)) return errors::invalid_argument;
      const tollen::error_t made = elements(place, n, sizeof(cStringObj), [](char* at) {
        new (at) cStringObj();
        return true;
      });
      if (made < 0) return made;
      auto* data = static_cast<cStringObj*>(vector_parts(place).data);
      for (uint32_t i = 0; i < n; ++i)
        if (const tollen::error_t read = text(data[i]); read < 0) return read;
      return errors::ok;
    }
    const uint32_t size = scalar_size(row.code);
    if (size == 0) return errors::not_implemented;
    uint32_t n = 0;
    // count has already ensured n times size bytes, so the scalar reads below cannot run short.
    if (!count(n, size)) return errors::invalid_argument;
    const tollen::error_t made = elements(place, n, size, [size](char* at) {
      std::memset(at, 0, size);
      return true;
    });
    if (made < 0) return made;
    char* data = static_cast<char*>(vector_parts(place).data);
    for (uint32_t at = 0; at < uint64_t{n} * size; at += size) scalar_at(data + at, size);
    return errors::ok;
  }

  const TypeRegistry& types_;
  const uint8_t* position_;
  const uint8_t* end_;
};

}  // namespace

tollen::error_t SerializeStructure(const TypeRegistry& types, const cSerStruct& object, std::vector<uint8_t>& bytes) {
  try {
    // Bytes are appended to the caller's vector, which is not cleared first; bytes written before
    // a failure remain in it.
    return Writer(types, bytes).structure(object);
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

tollen::error_t DeserializeStructure(const TypeRegistry& types, const uint8_t* data, uint32_t size,
                                     cSerStruct** object) {
  try {
    Reader reader(types, data, size);
    cSerStruct* made = nullptr;
    const tollen::error_t read = reader.structure(&made);
    if (read < 0) return read;
    // The input must be exactly one structure: trailing bytes destroy the new structure and return
    // invalid_argument.
    if (!reader.at_end()) {
      tq::DestroyStructure(made);
      return errors::invalid_argument;
    }
    *object = made;
    return errors::ok;
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

}  // namespace tollenhost
