/*
 * Converts a structure described by a StructDescriptor to and from a JSON-shaped document. Write
 * walks the descriptor's fields, writing the fields of base structures into the same object, and
 * sends each value to an IDocumentWriter; a holder of any structure becomes an object that names
 * the held type's serId. Read builds a copy of the target, fills the copy from a parsed
 * JsonDocument through StructReader, and moves the copy into the target only when the whole read
 * has succeeded. On failure Read returns a result code and, when asked, an error text that names
 * the path to the failing member. Strict mode refuses unknown fields and members instead of
 * skipping them.
 */
#include "qorhost/struct_serializer.h"

#include <json/json.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base64.h"
#include "json_document.h"
#include "qor/any_struct.h"
#include "qor/interfaces/meta_info.h"
#include "qor/objptr.h"
#include "qor/text/conversion.h"
#include "qorhost/text_excerpt.h"
#include "struct_walk.h"

namespace qorhost {

namespace {

using detail::FieldKind;
using qor::FieldDescriptor;
using qor::result_t;
using qor::StructDescriptor;
namespace codes = qor::type_codes;

using detail::invalid_type;
using detail::meta_info_not_found;
// Returned when a number lies outside the range of its field.
constexpr result_t numeric_overflow = qor::make_result(0x80000077);

constexpr char ser_id_member[] = "serId";
constexpr char value_member[] = "value";

// "0x" and the eight lower-case hexadecimal digits of a serId.
std::string SerIdText(uint32_t serId) {
  // Ten characters plus the terminating zero. For example, a serId of 42 becomes "0x0000002a".
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", serId);
  return text;
}

// Writes a structure and everything it holds through a document writer.
class StructWriter {
 public:
  // In strict mode, unknown field kinds and type codes fail with invalid_type; otherwise they are
  // skipped.
  StructWriter(qor::IDocumentWriter* writer, bool strict) : writer_(writer), strict_(strict) {}

  // name is null for the root and for each element of an array.
  result_t Structure(const char* name, const void* object, const StructDescriptor* descriptor) {
    QORHOST_RETURN_IF_FAILED(writer_->BeginObject(name));
    QORHOST_RETURN_IF_FAILED(Fields(object, descriptor));
    return writer_->EndObject();
  }

 private:
  result_t Fields(const void* object, const StructDescriptor* descriptor) {
    // The terminator field ends the list. A base field's own fields are written inline by Field,
    // into the same object.
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field)
      QORHOST_RETURN_IF_FAILED(Field(object, *field));
    return qor::results::ok;
  }

  result_t Field(const void* object, const FieldDescriptor& field) {
    // FieldAddress takes a non-const pointer. The writer only ever reads through at.
    const char* const at = detail::FieldAddress(const_cast<void*>(object), field);
    switch (detail::KindOf(field)) {
      case FieldKind::base: {
        const StructDescriptor* const base = detail::NestedDescriptor(field);
        // A base with no descriptor fails with not_found, even outside strict mode.
        return base ? Fields(object, base) : qor::results::not_found;
      }
      case FieldKind::primitive:
        return Primitive(field, at);
      case FieldKind::primitive_vector:
        return PrimitiveVector(field, at);
      case FieldKind::structure_vector:
        return StructureVector(field, at);
      case FieldKind::nested_structure: {
        const StructDescriptor* const nested = detail::NestedDescriptor(field);
        return nested ? Structure(field.name, at, nested) : qor::results::not_found;
      }
      case FieldKind::holder:
        return Holder(field.name, *reinterpret_cast<const qor::any_struct_t*>(at));
      case FieldKind::holder_vector:
        return HolderVector(field, at);
      case FieldKind::unknown:
        break;
    }
    // Only the unknown kind reaches this point. It is skipped unless strict mode is on.
    return strict_ ? invalid_type : qor::results::ok;
  }

  result_t Primitive(const FieldDescriptor& field, const char* at) {
    const bool is_signed = (field.flags & qor::field_flags::signed_integer) != 0;
    switch (field.code) {
      case codes::boolean: {
        // A switch byte may hold more than 0 or 1 (the product keeps 2 in some): read as a
        // byte, any non-zero value is true.
        uint8_t byte = 0;
        std::memcpy(&byte, at, sizeof byte);
        return writer_->WriteBool(field.name, byte != 0);
      }
      case codes::uint8:
        return writer_->WriteUInt(field.name, *reinterpret_cast<const uint8_t*>(at));
      case codes::uint16:
        return writer_->WriteUInt(field.name, *reinterpret_cast<const uint16_t*>(at));
      case codes::uint32:
        // For the uint32 and uint64 codes, the signed_integer flag decides signedness. For
        // example, a stored 0xFFFFFFFF is written as -1 when signed and as 4294967295 when not.
        return is_signed ? writer_->WriteInt(field.name, *reinterpret_cast<const int32_t*>(at))
                         : writer_->WriteUInt(field.name, *reinterpret_cast<const uint32_t*>(at));
      case codes::uint64:
        return is_signed ? writer_->WriteInt(field.name, *reinterpret_cast<const int64_t*>(at))
                         : writer_->WriteUInt(field.name, *reinterpret_cast<const uint64_t*>(at));
      case codes::datetime:
        // A datetime is written from its raw signed 64-bit value, which Read takes back through
        // the same range.
        return writer_->WriteDateTime(field.name, *reinterpret_cast<const int64_t*>(at));
      case codes::string8: {
        const auto& text = *reinterpret_cast<const qor::string8_t*>(at);
        return writer_->WriteString8(field.name, text.data(), text.size());
      }
      case codes::string16: {
        const auto& text = *reinterpret_cast<const qor::string16_t*>(at);
        return writer_->WriteString16(field.name, text.data(), text.size());
      }
      default:
        return strict_ ? invalid_type : qor::results::ok;
    }
  }

  // The elements of a vector field one after the other, through its accessor.
  template <typename Each>
  result_t Elements(const FieldDescriptor& field, const char* at, Each&& each) {
    const qor::VectorAccessor* const accessor = field.accessor();
    uint32_t count = 0;
    // The size is asked first, then each element by index. The first failure stops the walk
    // partway through the array, and EndArray is not called.
    QORHOST_RETURN_IF_FAILED(accessor->Size(at, &count));
    QORHOST_RETURN_IF_FAILED(writer_->BeginArray(field.name));
    for (uint32_t i = 0; i < count; ++i) {
      void* element = nullptr;
      QORHOST_RETURN_IF_FAILED(accessor->At(const_cast<char*>(at), i, &element));
      QORHOST_RETURN_IF_FAILED(each(element));
    }
    return writer_->EndArray();
  }

  result_t PrimitiveVector(const FieldDescriptor& field, const char* at) {
    switch (field.code) {
      case codes::uint8: {
        uint32_t size = 0;
        void* bytes = nullptr;
        QORHOST_RETURN_IF_FAILED(field.accessor()->Size(at, &size));
        // The bytes are taken as one block starting at element 0. For an empty vector At is not
        // called, so WriteBytes receives null and 0.
        if (size != 0) QORHOST_RETURN_IF_FAILED(field.accessor()->At(const_cast<char*>(at), 0, &bytes));
        return writer_->WriteBytes(field.name, bytes, size);
      }
      case codes::uint32:
        return Elements(field, at, [this](void* element) {
          return writer_->WriteUInt(nullptr, *static_cast<const uint32_t*>(element));
        });
      case codes::string16:
        return Elements(field, at, [this](void* element) {
          const auto& text = *static_cast<const qor::string16_t*>(element);
          return writer_->WriteString16(nullptr, text.data(), text.size());
        });
      default:
        return strict_ ? invalid_type : qor::results::ok;
    }
  }

  result_t StructureVector(const FieldDescriptor& field, const char* at) {
    const StructDescriptor* const element_descriptor = detail::ElementDescriptor(field);
    // An element type with no descriptor fails with not_found, even outside strict mode.
    if (element_descriptor == nullptr) return qor::results::not_found;
    return Elements(field, at,
                    [this, element_descriptor](void* element) { return Structure(nullptr, element, element_descriptor); });
  }

  // Null when empty, else {"serId": "0x...", "value": {...}}.
  result_t Holder(const char* name, const qor::any_struct_t& holder) {
    // A holder that has an object but no descriptor is also written as null.
    if (holder.empty() || holder.descriptor() == nullptr) return writer_->WriteNull(name);
    const std::string id = SerIdText(holder.descriptor()->serId);
    QORHOST_RETURN_IF_FAILED(writer_->BeginObject(name));
    // serId comes first, then value. For example, a held structure with serId 42 becomes {"serId":
    // "0x0000002a", "value": {...}}.
    QORHOST_RETURN_IF_FAILED(writer_->WriteString8(ser_id_member, id.data(), static_cast<uint32_t>(id.size())));
    QORHOST_RETURN_IF_FAILED(Structure(value_member, holder.object(), holder.descriptor()));
    return writer_->EndObject();
  }

  result_t HolderVector(const FieldDescriptor& field, const char* at) {
    return Elements(field, at,
                    [this](void* element) { return Holder(nullptr, *static_cast<const qor::any_struct_t*>(element)); });
  }

  qor::IDocumentWriter* writer_;
  bool strict_;
};

// A read that cannot go on: the result and what failed where.
struct ReadFailure {
  result_t result;
  // The path to the failing member, then a colon and the problem.
  std::string text;
};

// Reads a document value into a structure, failing by ReadFailure at the first member that
// does not fit. The caller reads into a copy, so a failure leaves nothing half-done behind.
class StructReader {
 public:
  StructReader(qor::IServiceLocator* locator, qor::IAllocator* allocator, bool strict)
      : locator_(locator), allocator_(allocator), strict_(strict) {}

  // The path starts at the outermost structure's name, or at its serId text when it has no name.
  // Nested calls find the path already set and leave it alone.
  void Structure(const Json::Value& value, void* object, const StructDescriptor* descriptor) {
    if (path_.empty()) path_ = descriptor->name ? descriptor->name : SerIdText(descriptor->serId);
    if (!value.isObject()) Fail(invalid_type, "expected an object");
    // Strict mode checks every member against the fields of the structure and its bases before any
    // field is read.
    if (strict_) {
      for (auto member = value.begin(); member != value.end(); ++member) {
        const std::string name = member.name();
        if (!HasField(descriptor, name))
          Fail(qor::results::not_found, "member " + Quoted(name) + " names no field of " + StructName(descriptor));
      }
    }
    // A field with no member in the document keeps the value it had in the copy, which means the
    // target's value.
    Fields(value, object, descriptor);
  }

 private:
  // Appends a step to the path for as long as it lives.
  class Step {
   public:
    // The destructor cuts the path back to its earlier length, including while a ReadFailure
    // unwinds. The failure's text has already been built with the full path by then.
    Step(std::string& path, const std::string& step) : path_(path), length_(path.size()) { path_ += step; }
    ~Step() { path_.resize(length_); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    std::string& path_;
    std::size_t length_;
  };

  // The text is the path, then the problem; for example "Settings.items[2].name: expected a
  // string".
  [[noreturn]] void Fail(result_t result, const std::string& problem) const {
    throw ReadFailure{result, path_ + ": " + problem};
  }

  static std::string StructName(const StructDescriptor* descriptor) {
    return descriptor->name ? descriptor->name : SerIdText(descriptor->serId);
  }

  // A member name is compared whole: one with a zero in it names no field, whatever
  // precedes the zero.
  static bool HasField(const StructDescriptor* descriptor, std::string_view name) {
    // Bases are searched recursively. A base with no descriptor is passed over here, and Fields
    // reports it later.
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
      if (detail::KindOf(*field) == FieldKind::base) {
        const StructDescriptor* const base = detail::NestedDescriptor(*field);
        if (base && HasField(base, name)) return true;
      } else if (field->name && name == field->name) {
        return true;
      }
    }
    return false;
  }

  // A member name as a JSON string, so that a zero or a control character in it shows; a
  // long one by its first characters and its size.
  static std::string Quoted(const std::string& name) {
    return Excerpt(name, name_excerpt_limit, Quoting::json);
  }

  void Fields(const Json::Value& value, void* object, const StructDescriptor* descriptor) {
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
      if (detail::KindOf(*field) == FieldKind::base) {
        const StructDescriptor* const base = detail::NestedDescriptor(*field);
        if (base == nullptr) Fail(meta_info_not_found, "the base structure has no descriptor");
        Fields(value, object, base);
        continue;
      }
      // The lookup uses the name's explicit length. A field the document does not mention is
      // skipped.
      const Json::Value* const member = value.find(field->name, field->name + std::strlen(field->name));
      if (member == nullptr) continue;
      // The path grows only for the duration of this field's read.
      Step step(path_, std::string(".") + field->name);
      Field(*member, detail::FieldAddress(object, *field), *field);
    }
  }

  void Field(const Json::Value& value, char* at, const FieldDescriptor& field) {
    switch (detail::KindOf(field)) {
      case FieldKind::primitive:
        return Primitive(value, at, field);
      case FieldKind::primitive_vector:
        return PrimitiveVector(value, at, field);
      case FieldKind::structure_vector: {
        const StructDescriptor* const element_descriptor = detail::ElementDescriptor(field);
        if (element_descriptor == nullptr) Fail(meta_info_not_found, "the elements have no descriptor");
        return Elements(value, at, field, [&](const Json::Value& element, void* place) {
          Structure(element, place, element_descriptor);
        });
      }
      case FieldKind::nested_structure: {
        const StructDescriptor* const nested = detail::NestedDescriptor(field);
        if (nested == nullptr) Fail(meta_info_not_found, "the structure has no descriptor");
        return Structure(value, at, nested);
      }
      case FieldKind::holder:
        return Holder(value, *reinterpret_cast<qor::any_struct_t*>(at));
      case FieldKind::holder_vector:
        return Elements(value, at, field, [&](const Json::Value& element, void* place) {
          Holder(element, *static_cast<qor::any_struct_t*>(place));
        });
      // Unlike the writer, the reader refuses an unknown kind even outside strict mode.
      case FieldKind::base:
      case FieldKind::unknown:
        break;
    }
    Fail(invalid_type, "a field of a kind this serializer does not read");
  }

  static bool IsInteger(const Json::Value& value) {
    // Only JSON integers are accepted, so 3.0 and "3" are refused and no fraction can be cut off
    // silently.
    return value.type() == Json::intValue || value.type() == Json::uintValue;
  }

  uint64_t Unsigned(const Json::Value& value, uint64_t max) const {
    if (!IsInteger(value)) Fail(invalid_type, "expected an integer");
    // For a uint8 field, 255 passes and 256 fails with numeric_overflow. -1 is an integer but not
    // a UInt64, so it also fails with numeric_overflow.
    if (!value.isUInt64() || value.asUInt64() > max) Fail(numeric_overflow, "the number is out of the field's range");
    return value.asUInt64();
  }

  int64_t Signed(const Json::Value& value, int64_t min, int64_t max) const {
    if (!IsInteger(value)) Fail(invalid_type, "expected an integer");
    // For a signed 32-bit field, 2147483648 fails with numeric_overflow. A number above INT64_MAX
    // fails isInt64 and is refused the same way.
    if (!value.isInt64() || value.asInt64() < min || value.asInt64() > max)
      Fail(numeric_overflow, "the number is out of the field's range");
    return value.asInt64();
  }

  std::string_view Text(const Json::Value& value) const {
    if (!value.isString()) Fail(invalid_type, "expected a string");
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    // The length is checked against what a string8_t can hold before any copy is made.
    if (static_cast<std::size_t>(end - begin) > qor::string8_t::max_size) Fail(qor::results::invalid_size, "the text is too long");
    return {begin, static_cast<std::size_t>(end - begin)};
  }

  void String16(const Json::Value& value, qor::string16_t& target) const {
    const std::string_view text = Text(value);
    // Only out_of_memory becomes bad_alloc, which Read reports as out_of_memory. Every other
    // conversion failure is reported as text that is not UTF-8.
    const result_t answer = qor::text::Utf8ToUtf16(text.data(), static_cast<uint32_t>(text.size()), target);
    if (answer == qor::results::out_of_memory) throw std::bad_alloc();
    if (qor::failed(answer)) Fail(qor::results::invalid_argument, "the text is not UTF-8");
  }

  void Primitive(const Json::Value& value, char* at, const FieldDescriptor& field) {
    const bool is_signed = (field.flags & qor::field_flags::signed_integer) != 0;
    switch (field.code) {
      case codes::boolean:
        // Only JSON true and false are accepted; 0 and 1 are refused.
        if (!value.isBool()) Fail(invalid_type, "expected true or false");
        *reinterpret_cast<qor::bool_t*>(at) = value.asBool();
        return;
      case codes::uint8:
        *reinterpret_cast<uint8_t*>(at) = static_cast<uint8_t>(Unsigned(value, UINT8_MAX));
        return;
      case codes::uint16:
        *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(Unsigned(value, UINT16_MAX));
        return;
      case codes::uint32:
        if (is_signed) {
          *reinterpret_cast<int32_t*>(at) = static_cast<int32_t>(Signed(value, INT32_MIN, INT32_MAX));
        } else {
          *reinterpret_cast<uint32_t*>(at) = static_cast<uint32_t>(Unsigned(value, UINT32_MAX));
        }
        return;
      case codes::uint64:
        if (is_signed) {
          *reinterpret_cast<int64_t*>(at) = Signed(value, INT64_MIN, INT64_MAX);
        } else {
          *reinterpret_cast<uint64_t*>(at) = Unsigned(value, UINT64_MAX);
        }
        return;
      case codes::datetime:
        *reinterpret_cast<int64_t*>(at) = Signed(value, INT64_MIN, INT64_MAX);
        return;
      case codes::string8: {
        const std::string_view text = Text(value);
        // The bytes are assigned as they are; they are not checked as UTF-8 here.
        reinterpret_cast<qor::string8_t*>(at)->assign(text.data(), static_cast<uint32_t>(text.size()));
        return;
      }
      case codes::string16:
        return String16(value, *reinterpret_cast<qor::string16_t*>(at));
      default:
        Fail(invalid_type, "a field of a kind this serializer does not read");
    }
  }

  // Turns accessor results into the exceptions that Read maps to out_of_memory, invalid_size, or
  // the accessor's own code. The ReadFailure thrown here carries no path in its text.
  static void Check(result_t answer) {
    if (answer == qor::results::out_of_memory) throw std::bad_alloc();
    if (answer == qor::results::invalid_size) throw std::length_error("vector too long");
    if (qor::failed(answer)) throw ReadFailure{answer, "the vector accessor failed"};
  }

  // The array replaces the vector's elements: they are made afresh, then read one by one.
  template <typename Each>
  void Elements(const Json::Value& value, char* at, const FieldDescriptor& field, Each&& each) {
    if (!value.isArray()) Fail(invalid_type, "expected an array");
    const qor::VectorAccessor* const accessor = field.accessor();
    const uint32_t count = value.size();
    // The vector is resized to 0 and then to the array's size before any element is read.
    Check(accessor->Resize(at, 0));
    Check(accessor->Resize(at, count));
    for (uint32_t i = 0; i < count; ++i) {
      void* place = nullptr;
      Check(accessor->At(at, i, &place));
      Step step(path_, "[" + std::to_string(i) + "]");
      // Each element adds a step such as "[3]", so a failure reads, for example, "Rules.items[3]:
      // expected an object".
      each(value[i], place);
    }
  }

  void PrimitiveVector(const Json::Value& value, char* at, const FieldDescriptor& field) {
    switch (field.code) {
      case codes::uint8: {
        // A uint8 vector is read from a single base64 string, not from an array of numbers.
        const std::optional<std::string> bytes = detail::DecodeBase64(Text(value));
        if (!bytes) Fail(qor::results::invalid_argument, "the text is not base64");
        const qor::VectorAccessor* const accessor = field.accessor();
        // A size above UINT32_MAX is refused before the cast to 32 bits.
        if (bytes->size() > UINT32_MAX) Fail(qor::results::invalid_size, "too many bytes");
        const auto size = static_cast<uint32_t>(bytes->size());
        Check(accessor->Resize(at, size));
        // An empty vector needs no At call and no copy.
        if (size == 0) return;
        void* place = nullptr;
        Check(accessor->At(at, 0, &place));
        // The accessor's storage is taken as one contiguous block from element 0, as the writer
        // does.
        std::memcpy(place, bytes->data(), size);
        return;
      }
      case codes::uint32:
        return Elements(value, at, field, [this](const Json::Value& element, void* place) {
          *static_cast<uint32_t*>(place) = static_cast<uint32_t>(Unsigned(element, UINT32_MAX));
        });
      case codes::string16:
        return Elements(value, at, field, [this](const Json::Value& element, void* place) {
          String16(element, *static_cast<qor::string16_t*>(place));
        });
      default:
        Fail(invalid_type, "a vector of a kind this serializer does not read");
    }
  }

  uint32_t SerId(const Json::Value& value) const {
    const std::string_view text = Text(value);
    // Accepts a lower-case "0x" followed by 1 to 8 hexadecimal digits in either case. For example,
    // "0x2A" gives 42, while "0x" on its own and "0x123456789" are refused; eight digits at most
    // means the id cannot overflow.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || text[1] != 'x')
      Fail(qor::results::invalid_argument, "expected a serId as \"0x\" and hexadecimal digits");
    uint32_t id = 0;
    for (const char c : text.substr(2)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) Fail(qor::results::invalid_argument, "expected a serId as \"0x\" and hexadecimal digits");
      id = id << 4 | static_cast<uint32_t>(digit);
    }
    return id;
  }

  const StructDescriptor* FindDescriptor(uint32_t serId) {
    // The provider is fetched once per reader and reused for every held structure after that.
    if (!provider_) {
      if (qor::failed(locator_->GetInterface(qor::IMetaInfoProvider::iid, 0, provider_.put_void())) || !provider_)
        Fail(meta_info_not_found, "no metainfo provider");
    }
    const StructDescriptor* descriptor = nullptr;
    if (qor::failed(provider_->FindDescriptor(serId, &descriptor)) || descriptor == nullptr)
      Fail(meta_info_not_found, "no structure has the serId " + SerIdText(serId));
    return descriptor;
  }

  // The allocator of a newly held structure: the holder's, the target's, or the host's.
  qor::objptr_t<qor::IAllocator> HolderAllocator(const qor::any_struct_t& holder) {
    // The allocator is chosen in order: the holder's own, then the target's allocator given to
    // Read, then the one the locator supplies.
    if (holder.allocator()) return qor::objptr_t<qor::IAllocator>(holder.allocator());
    if (allocator_) return qor::objptr_t<qor::IAllocator>(allocator_);
    qor::objptr_t<qor::IAllocator> host;
    if (qor::failed(locator_->GetInterface(qor::IAllocator::iid, 0, host.put_void())) || !host)
      Fail(qor::results::out_of_memory, "no allocator for the held structure");
    return host;
  }

  // Null empties the holder; {"serId": "0x...", "value": {...}} holds that structure, read
  // into the one held when it has the same serId.
  void Holder(const Json::Value& value, qor::any_struct_t& holder) {
    if (value.isNull()) {
      // null resets the holder, which drops whatever it held.
      holder = qor::any_struct_t();
      return;
    }
    if (!value.isObject()) Fail(invalid_type, "expected null or an object");
    if (strict_) {
      for (auto member = value.begin(); member != value.end(); ++member) {
        const std::string name = member.name();
        if (name != ser_id_member && name != value_member)
          Fail(qor::results::not_found, "member " + Quoted(name) + " names no part of a held structure");
      }
    }
    // sizeof counts the terminating zero, hence the -1.
    const Json::Value* const id = value.find(ser_id_member, ser_id_member + sizeof ser_id_member - 1);
    if (id == nullptr) Fail(qor::results::not_found, "a held structure needs its serId");
    // The serId step lives only while the id is parsed, so a later failure's path names value
    // instead.
    const uint32_t serId = [&] {
      Step step(path_, std::string(".") + ser_id_member);
      return SerId(*id);
    }();
    // The descriptor is looked up even when value is missing, so an unknown serId always fails.
    const StructDescriptor* const descriptor = FindDescriptor(serId);
    const Json::Value* const content = value.find(value_member, value_member + sizeof value_member - 1);
    Step step(path_, std::string(".") + value_member);
    // When the held structure has the same type, it is read in place, and members the document
    // omits keep their held values.
    if (!holder.empty() && holder.descriptor() == descriptor) {
      if (content) Structure(*content, holder.object(), descriptor);
      return;
    }
    // For another type or an empty holder, a new structure is built and read first, and only then
    // moved into the holder. With no value member, the new structure is kept as built.
    qor::any_struct_t fresh(descriptor, HolderAllocator(holder).get());
    if (content) Structure(*content, fresh.object(), descriptor);
    holder = std::move(fresh);
  }

  qor::IServiceLocator* locator_;
  qor::IAllocator* allocator_;
  bool strict_;
  // Fetched on first use by FindDescriptor.
  qor::objptr_t<qor::IMetaInfoProvider> provider_;
  // Grows and shrinks through Step, and is started by the outermost Structure call.
  std::string path_;
};

// False when the caller asked for the text and memory could not hold it.
bool SetError(qor::string8_t* error, const std::string& text) noexcept {
  if (error == nullptr) return true;
  try {
    error->assign(text.data(), static_cast<uint32_t>(text.size()));
    return true;
  } catch (...) {
    // On failure the caller's text is cleared, so no partial message remains.
    error->clear();
    return false;
  }
}

// Memory for a copy of a structure, aligned for any member.
struct CopyPlace {
  // A zero size still allocates one byte, so a null memory means the allocation failed. nothrow
  // turns that failure into null, and Read checks for it.
  explicit CopyPlace(std::size_t size)
      : memory(::operator new(size ? size : 1, std::align_val_t{alignof(std::max_align_t)}, std::nothrow)) {}
  ~CopyPlace() {
    if (memory) ::operator delete(memory, std::align_val_t{alignof(std::max_align_t)});
  }
  CopyPlace(const CopyPlace&) = delete;
  CopyPlace& operator=(const CopyPlace&) = delete;

  void* memory;
};

}  // namespace

result_t StructSerializer::Write(const qor::struct_view_t* source, qor::IDocumentWriter* writer, uint32_t flags,
                                 uint32_t reserved) {
  // Any null among the source, its object, its descriptor or the writer, or a non-zero reserved,
  // is refused.
  if (source == nullptr || writer == nullptr || source->object == nullptr || source->descriptor == nullptr ||
      reserved != 0)
    return qor::results::invalid_argument;
  // Any value other than ok in write_failure_ makes every Write return it without writing
  // anything.
  if (const result_t failure = write_failure_.load(); failure != qor::results::ok) return failure;
  try {
    // Every exception, whether from the writer or from allocation, becomes a result code, and none
    // leaves Write.
    return StructWriter(writer, (flags & strict) != 0).Structure(nullptr, source->object, source->descriptor);
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (...) {
    return qor::results::unexpected;
  }
}

result_t StructSerializer::Read(qor::IDocument* document, const qor::struct_view_t* target, uint32_t flags,
                                qor::string8_t* error) {
  // Only a detail::JsonDocument can be read. Any other IDocument is refused with invalid_argument.
  const auto* const parsed = dynamic_cast<const detail::JsonDocument*>(document);
  if (parsed == nullptr || target == nullptr || target->object == nullptr || target->descriptor == nullptr)
    return qor::results::invalid_argument;
  const StructDescriptor* const descriptor = target->descriptor;
  const qor::TypeOps* const operations = descriptor->typeOps;
  // The copy gets the descriptor's size, aligned for any member.
  CopyPlace copy(descriptor->size);
  if (copy.memory == nullptr) return qor::results::out_of_memory;
  try {
    // The copy is built from the target, so fields the document omits keep the target's values.
    operations->Construct(copy.memory, target->object);
  } catch (...) {
    // The result of SetError is ignored here: out_of_memory is returned in either case.
    SetError(error, "the target could not be copied");
    return qor::results::out_of_memory;
  }
  result_t answer = qor::results::ok;
  try {
    // The target's allocator becomes the reader's fallback for newly held structures.
    StructReader(locator_, target->allocator, (flags & strict) != 0).Structure(parsed->root(), copy.memory, descriptor);
    // This line is reached only when the whole read has succeeded, and the target changes in one
    // move.
    operations->MoveAssign(copy.memory, target->object);
  } catch (const ReadFailure& failure) {
    // A refusal without its reason would blame the document for nothing a reader can find.
    answer = SetError(error, failure.text) ? failure.result : qor::results::out_of_memory;
  } catch (const std::bad_alloc&) {
    SetError(error, "out of memory");
    answer = qor::results::out_of_memory;
  } catch (const std::length_error&) {
    SetError(error, "a vector or text is too long");
    answer = qor::results::invalid_size;
  } catch (...) {
    SetError(error, "unexpected failure");
    answer = qor::results::unexpected;
  }
  // Runs on every path once the copy has been built. After a successful move, it destroys the
  // moved-from copy.
  operations->Destroy(copy.memory);
  return answer;
}

}  // namespace qorhost
