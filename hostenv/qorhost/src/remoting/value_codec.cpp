/*
 * Turns argument blocks into a little-endian byte stream and back, field by field, as their
 * structure descriptors direct. Resolve maps each argument field, whether held directly, through a
 * pointer or as a structure reference, to a schema field and the address of its value. Encoder
 * then writes primitives, length-prefixed strings and vectors, nested structures and holders (a
 * serId followed by the structure). Decoder reads the same layout. DecodeBlock runs it twice over
 * the same source: first with null targets, to check lengths, counts, serIds and holder depth;
 * then, after a rewind, to store the values. Exceptions in either direction become result codes.
 */
#include "value_codec.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "../struct_walk.h"
#include "qor/any_struct.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/types/string.h"

namespace qorhost::detail {

namespace {

using qor::FieldDescriptor;
using qor::result_t;
using qor::StructDescriptor;
namespace codes = qor::type_codes;


// Bytes of a primitive's fixed part: its value, or the length word of a text; 0 for a code
// that is no primitive.
uint32_t PrimitiveSize(uint32_t code) {
  // A 0 from here makes Decoder::Value reject a primitive vector of that element code with
  // invalid_type. A text counts only its 4-byte length word because the text itself may be empty.
  switch (code) {
    case codes::boolean:
    case codes::uint8:
      return 1;
    case codes::uint16:
      return 2;
    case codes::uint32:
    case codes::string8:
    case codes::string16:
      return 4;
    case codes::uint64:
    case codes::datetime:
      return 8;
    default:
      return 0;
  }
}

// The fewest bytes that a structure takes: what bounds the element count a peer may claim.
uint64_t MinimumSize(const StructDescriptor* descriptor) {
  // Vectors and holders count only their 4-byte count or serId word, since they may be empty; base
  // and nested structures recurse, and unknown fields add nothing. Example: a uint32, a string8
  // and a structure vector take at least 4 + 4 + 4 = 12 bytes.
  uint64_t size = 0;
  // The loop stops at the terminator entry, so every descriptor's field list must end with one.
  for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    switch (KindOf(*field)) {
      case FieldKind::primitive:
        size += PrimitiveSize(field->code);
        break;
      case FieldKind::base:
      case FieldKind::nested_structure:
        if (const StructDescriptor* const nested = NestedDescriptor(*field)) size += MinimumSize(nested);
        break;
      case FieldKind::primitive_vector:
      case FieldKind::structure_vector:
      case FieldKind::holder:
      case FieldKind::holder_vector:
        size += 4;
        break;
      case FieldKind::unknown:
        break;
    }
  }
  return size;
}

// An argument block's field as a schema field and the address of its value.
struct ResolvedArgument {
  // nothing is a placeholder that carries no data; value is coded by its schema field; reference
  // is a struct_ref_t whose structure type the provider finds by the field's code.
  enum class Form { nothing, value, reference } form;
  // A copy of the argument field with its pointer flags cleared, so that KindOf sees the plain
  // value kind.
  FieldDescriptor field;
  // The address of the value itself, after following any pointer; a null here makes Resolve fail.
  char* at;
};

// The member sits at block plus the field's offset. A pointer_to_value field is followed and loses
// all its flags. A structure_reference, read in place or through a pointer, yields the referenced
// object. Any other field is followed only if through_pointer is set.
result_t Resolve(const FieldDescriptor& field, void* block, ResolvedArgument& out) {
  namespace flags = qor::argument_flags;
  char* const member = static_cast<char*>(block) + field.offset;
  out.field = field;
  out.at = member;
  // The placeholder returns before the null check, so its address is never used.
  if (field.code == qor::placeholder_code && field.flags == flags::nothing) {
    out.form = ResolvedArgument::Form::nothing;
    return qor::results::ok;
  }
  if (field.flags == flags::pointer_to_value) {
    out.form = ResolvedArgument::Form::value;
    // Clearing every flag leaves KindOf only the field's code to classify it by.
    out.field.flags = 0;
    out.at = *reinterpret_cast<char**>(member);
  } else if ((field.flags & ~flags::through_pointer) == flags::structure_reference) {
    out.form = ResolvedArgument::Form::reference;
    const auto* const reference = (field.flags & flags::through_pointer) != 0
                                      ? *reinterpret_cast<qor::struct_ref_t**>(member)
                                      : reinterpret_cast<qor::struct_ref_t*>(member);
    // A null reference leaves at null, and the final check turns that into invalid_argument.
    out.at = reference ? static_cast<char*>(reference->object) : nullptr;
  } else {
    out.form = ResolvedArgument::Form::value;
    if ((field.flags & flags::through_pointer) != 0) {
      out.field.flags &= ~flags::through_pointer;
      out.at = *reinterpret_cast<char**>(member);
    }
  }
  // A null pointer reached through any of the forms fails here, before the caller reads or writes
  // through it.
  return out.at != nullptr ? qor::results::ok : qor::results::invalid_argument;
}

// A null provider and a failed lookup both come back as null; callers report either as
// meta_info_not_found.
const StructDescriptor* Find(qor::IMetaInfoProvider* provider, uint32_t serId) {
  const StructDescriptor* descriptor = nullptr;
  if (provider == nullptr || qor::failed(provider->FindDescriptor(serId, &descriptor))) return nullptr;
  return descriptor;
}

class Encoder {
 public:
  Encoder(qor::IMetaInfoProvider* provider, ByteSink& sink) : provider_(provider), sink_(sink) {}

  // The order of fields here must match Decoder::Block, because the stream carries no field tags
  // or names, only values in descriptor order.
  result_t Block(const void* block, const StructDescriptor* descriptor) {
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
      ResolvedArgument argument{};
      QORHOST_RETURN_IF_FAILED(Resolve(*field, const_cast<void*>(block), argument));
      switch (argument.form) {
        case ResolvedArgument::Form::nothing:
          break;
        case ResolvedArgument::Form::value:
          QORHOST_RETURN_IF_FAILED(Value(argument.field, argument.at));
          break;
        case ResolvedArgument::Form::reference: {
          // The original field's code serves as the serId of the referenced structure's
          // descriptor.
          const StructDescriptor* const referenced = Find(provider_, field->code);
          if (referenced == nullptr) return meta_info_not_found;
          QORHOST_RETURN_IF_FAILED(Structure(argument.at, referenced));
          break;
        }
      }
    }
    return qor::results::ok;
  }

 private:
  result_t Structure(const char* object, const StructDescriptor* descriptor) {
    // Each field's value lies at the object's address plus the field's offset.
    return ForEachField(descriptor, [&](const FieldDescriptor& field) { return Value(field, object + field.offset); });
  }

  // Base and unknown kinds fall through to invalid_type; base fields are counted only by
  // MinimumSize.
  result_t Value(const FieldDescriptor& field, const char* at) {
    switch (KindOf(field)) {
      case FieldKind::primitive:
        return Primitive(field.code, at);
      case FieldKind::primitive_vector:
        // Byte vectors are written as a single blob through PutBlob, not one Bytes call per
        // element.
        if (field.code == codes::uint8) return Blob(field, at);
        return Elements(field, at, [&](const char* element) { return Primitive(field.code, element); });
      case FieldKind::structure_vector: {
        const StructDescriptor* const element_descriptor = ElementDescriptor(field);
        if (element_descriptor == nullptr) return qor::results::not_found;
        return Elements(field, at, [&](const char* element) { return Structure(element, element_descriptor); });
      }
      case FieldKind::nested_structure: {
        const StructDescriptor* const nested = NestedDescriptor(field);
        return nested ? Structure(at, nested) : qor::results::not_found;
      }
      case FieldKind::holder:
        return Holder(*reinterpret_cast<const qor::any_struct_t*>(at));
      case FieldKind::holder_vector:
        return Elements(field, at,
                        [&](const char* element) { return Holder(*reinterpret_cast<const qor::any_struct_t*>(element)); });
      case FieldKind::base:
      case FieldKind::unknown:
        break;
    }
    return invalid_type;
  }

  // Writes the low n bytes of value, lowest first; n is at most 8. Example: 0x1234 with n 2 gives
  // 0x34, 0x12.
  result_t Bytes(uint64_t value, uint32_t n) {
    uint8_t bytes[8];
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return sink_.Put(bytes, n);
  }

  result_t Primitive(uint32_t code, const char* at) {
    switch (code) {
      case codes::boolean:
        // Any non-zero bool is written as 1, and Decoder rejects bytes above 1.
        return Bytes(*reinterpret_cast<const qor::bool_t*>(at) ? 1 : 0, 1);
      case codes::uint8:
        return Bytes(*reinterpret_cast<const uint8_t*>(at), 1);
      case codes::uint16:
        return Bytes(*reinterpret_cast<const uint16_t*>(at), 2);
      case codes::uint32:
        return Bytes(*reinterpret_cast<const uint32_t*>(at), 4);
      case codes::uint64:
      case codes::datetime:
        return Bytes(*reinterpret_cast<const uint64_t*>(at), 8);
      case codes::string8: {
        const auto& text = *reinterpret_cast<const qor::string8_t*>(at);
        // The length word counts bytes for string8.
        QORHOST_RETURN_IF_FAILED(Bytes(text.size(), 4));
        return sink_.Put(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      }
      case codes::string16: {
        const auto& text = *reinterpret_cast<const qor::string16_t*>(at);
        QORHOST_RETURN_IF_FAILED(Bytes(text.size(), 4));
        // For string16 the length word counts 16-bit units, and each unit goes low byte first.
        // Example: "ab" gives 02 00 00 00 61 00 62 00.
        for (const char16_t unit : text) QORHOST_RETURN_IF_FAILED(Bytes(unit, 2));
        return qor::results::ok;
      }
      default:
        return invalid_type;
    }
  }

  // The length word is written only after Size and At succeed, so a failing accessor leaves
  // nothing half-written. An empty vector skips At and hands PutBlob a null pointer with size 0.
  result_t Blob(const FieldDescriptor& field, const char* at) {
    uint32_t size = 0;
    void* bytes = nullptr;
    QORHOST_RETURN_IF_FAILED(field.accessor()->Size(at, &size));
    if (size != 0) QORHOST_RETURN_IF_FAILED(field.accessor()->At(const_cast<char*>(at), 0, &bytes));
    QORHOST_RETURN_IF_FAILED(Bytes(size, 4));
    return sink_.PutBlob(static_cast<const uint8_t*>(bytes), size);
  }

  // Writes the count word, then each element as the accessor returns it for indexes 0 to count -
  // 1.
  template <typename Each>
  result_t Elements(const FieldDescriptor& field, const char* at, Each&& each) {
    const qor::VectorAccessor* const accessor = field.accessor();
    uint32_t count = 0;
    QORHOST_RETURN_IF_FAILED(accessor->Size(at, &count));
    QORHOST_RETURN_IF_FAILED(Bytes(count, 4));
    for (uint32_t i = 0; i < count; ++i) {
      void* element = nullptr;
      QORHOST_RETURN_IF_FAILED(accessor->At(const_cast<char*>(at), i, &element));
      QORHOST_RETURN_IF_FAILED(each(static_cast<const char*>(element)));
    }
    return qor::results::ok;
  }

  // serId (0 for an empty holder), then the structure.
  result_t Holder(const qor::any_struct_t& holder) {
    // An empty holder and a holder without a descriptor both come out as serId 0. Decoder::Holder
    // reads 0 back as an empty holder, so no structure can use serId 0.
    if (holder.empty() || holder.descriptor() == nullptr) return Bytes(0, 4);
    QORHOST_RETURN_IF_FAILED(Bytes(holder.descriptor()->serId, 4));
    return Structure(static_cast<const char*>(holder.object()), holder.descriptor());
  }

  qor::IMetaInfoProvider* provider_;
  ByteSink& sink_;
};

// Reads values. Checking only (`apply` false), it writes nothing and every target is null;
// applying, it sets the values of input that was checked before.
class Decoder {
 public:
  // apply false selects the checking pass; max_depth bounds how deeply held structures may nest.
  Decoder(qor::IMetaInfoProvider* provider, qor::IAllocator* allocator, uint32_t max_depth, ByteSource& source,
          bool apply)
      : provider_(provider), allocator_(allocator), max_depth_(max_depth), source_(source), apply_(apply) {}

  // Resolve runs in both passes. A null argument pointer therefore fails in the checking pass,
  // before anything is stored.
  result_t Block(void* block, const StructDescriptor* descriptor) {
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
      ResolvedArgument argument{};
      QORHOST_RETURN_IF_FAILED(Resolve(*field, block, argument));
      // In the checking pass every target is null, so the calls below only consume and validate
      // bytes.
      char* const at = apply_ ? argument.at : nullptr;
      switch (argument.form) {
        case ResolvedArgument::Form::nothing:
          break;
        case ResolvedArgument::Form::value:
          QORHOST_RETURN_IF_FAILED(Value(argument.field, at));
          break;
        case ResolvedArgument::Form::reference: {
          const StructDescriptor* const referenced = Find(provider_, field->code);
          if (referenced == nullptr) return meta_info_not_found;
          // A structure reference is decoded into the referenced object in place.
          QORHOST_RETURN_IF_FAILED(Structure(at, referenced));
          break;
        }
      }
    }
    return qor::results::ok;
  }

 private:
  // A null object is checked only.
  result_t Structure(char* object, const StructDescriptor* descriptor) {
    // The offset is added only to a real object, so a null object stays null for every one of its
    // fields.
    return ForEachField(descriptor, [&](const FieldDescriptor& field) {
      return Value(field, object ? object + field.offset : nullptr);
    });
  }

  // Each vector kind passes Elements the least number of bytes one element takes. That is
  // PrimitiveSize for primitives, MinimumSize for structures and 4 for holders, whose serId word
  // is always present.
  result_t Value(const FieldDescriptor& field, char* at) {
    switch (KindOf(field)) {
      case FieldKind::primitive:
        return Primitive(field.code, at);
      case FieldKind::primitive_vector: {
        if (field.code == codes::uint8) return Blob(field, at);
        const uint32_t size = PrimitiveSize(field.code);
        if (size == 0) return invalid_type;
        return Elements(field, at, size, [&](char* element) { return Primitive(field.code, element); });
      }
      case FieldKind::structure_vector: {
        const StructDescriptor* const element_descriptor = ElementDescriptor(field);
        if (element_descriptor == nullptr) return qor::results::not_found;
        return Elements(field, at, MinimumSize(element_descriptor),
                        [&](char* element) { return Structure(element, element_descriptor); });
      }
      case FieldKind::nested_structure: {
        const StructDescriptor* const nested = NestedDescriptor(field);
        return nested ? Structure(at, nested) : qor::results::not_found;
      }
      case FieldKind::holder:
        return Holder(reinterpret_cast<qor::any_struct_t*>(at));
      case FieldKind::holder_vector:
        // A holder element takes at least its 4-byte serId word.
        return Elements(field, at, 4, [&](char* element) { return Holder(reinterpret_cast<qor::any_struct_t*>(element)); });
      case FieldKind::base:
      case FieldKind::unknown:
        break;
    }
    return invalid_type;
  }

  // Reads n bytes, lowest first, into value. value is set only after Get succeeds. Example: bytes
  // 0x34, 0x12 with n 2 give 0x1234.
  result_t Bytes(uint32_t n, uint64_t& value) {
    uint8_t bytes[8] = {};
    QORHOST_RETURN_IF_FAILED(source_.Get(bytes, n));
    value = 0;
    for (uint32_t i = 0; i < n; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return qor::results::ok;
  }

  result_t Word(uint32_t& word) {
    uint64_t value = 0;
    QORHOST_RETURN_IF_FAILED(Bytes(4, value));
    word = static_cast<uint32_t>(value);
    return qor::results::ok;
  }

  // The bytes are read even when at is null, so the checking pass moves through the stream exactly
  // as the applying pass will.
  template <typename T>
  result_t Scalar(uint32_t n, char* at) {
    uint64_t value = 0;
    QORHOST_RETURN_IF_FAILED(Bytes(n, value));
    if (at) *reinterpret_cast<T*>(at) = static_cast<T>(value);
    return qor::results::ok;
  }

  result_t Primitive(uint32_t code, char* at) {
    switch (code) {
      case codes::boolean: {
        uint64_t value = 0;
        QORHOST_RETURN_IF_FAILED(Bytes(1, value));
        // Only 0 and 1 are valid bool bytes, matching what Encoder writes.
        if (value > 1) return invalid_type;
        if (at) *reinterpret_cast<qor::bool_t*>(at) = value != 0;
        return qor::results::ok;
      }
      case codes::uint8:
        return Scalar<uint8_t>(1, at);
      case codes::uint16:
        return Scalar<uint16_t>(2, at);
      case codes::uint32:
        return Scalar<uint32_t>(4, at);
      case codes::uint64:
      case codes::datetime:
        return Scalar<uint64_t>(8, at);
      case codes::string8:
        return String8(at);
      case codes::string16:
        return String16(at);
      default:
        return invalid_type;
    }
  }

  result_t String8(char* at) {
    uint32_t length = 0;
    QORHOST_RETURN_IF_FAILED(Word(length));
    // Checking the claimed length against the bytes left comes before any allocation, so an
    // oversized length fails without allocating. The string type's max_size is enforced as well.
    if (length > source_.Left() || length > qor::string8_t::max_size) return qor::results::invalid_size;
    // The checking pass skips the text through Get(nullptr, length) without copying it.
    if (at == nullptr) return source_.Get(nullptr, length);
    std::string text(length, '\0');
    QORHOST_RETURN_IF_FAILED(source_.Get(reinterpret_cast<uint8_t*>(text.data()), length));
    reinterpret_cast<qor::string8_t*>(at)->assign(text.data(), length);
    return qor::results::ok;
  }

  result_t String16(char* at) {
    uint32_t length = 0;
    QORHOST_RETURN_IF_FAILED(Word(length));
    // The length counts 16-bit units, so it is compared with half the bytes left. Example: 7 bytes
    // left allow at most 3 units.
    if (length > source_.Left() / 2 || length > qor::string16_t::max_size) return qor::results::invalid_size;
    if (at == nullptr) return source_.Get(nullptr, length * 2);
    std::vector<uint8_t> bytes(size_t{length} * 2);
    QORHOST_RETURN_IF_FAILED(source_.Get(bytes.data(), length * 2));
    std::u16string text(length, u'\0');
    // Each unit is rebuilt from two bytes, low byte first, as Encoder wrote it.
    for (uint32_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    reinterpret_cast<qor::string16_t*>(at)->assign(text.data(), length);
    return qor::results::ok;
  }

  // In the checking pass GetBlob gets a null target and size bytes to skip. When applying, the
  // vector is resized first, so that its storage holds size bytes for GetBlob to fill; an empty
  // blob passes null with size 0.
  result_t Blob(const FieldDescriptor& field, char* at) {
    uint32_t size = 0;
    QORHOST_RETURN_IF_FAILED(Word(size));
    if (at == nullptr) return source_.GetBlob(nullptr, size);
    const qor::VectorAccessor* const accessor = field.accessor();
    QORHOST_RETURN_IF_FAILED(accessor->Resize(at, size));
    void* bytes = nullptr;
    if (size != 0) QORHOST_RETURN_IF_FAILED(accessor->At(at, 0, &bytes));
    return source_.GetBlob(static_cast<uint8_t*>(bytes), size);
  }

  // The count, checked against what the elements take at least, then the elements, made
  // afresh in the target.
  template <typename Each>
  result_t Elements(const FieldDescriptor& field, char* at, uint64_t minimum_size, Each&& each) {
    uint32_t count = 0;
    QORHOST_RETURN_IF_FAILED(Word(count));
    // The count may be at most the bytes left divided by the element's least size. Example: 10
    // bytes left and 4-byte elements allow at most 2. std::max keeps a least size of 0 from
    // dividing by zero, and such elements are then bounded by the bytes left.
    if (count > source_.Left() / std::max<uint64_t>(minimum_size, 1)) return qor::results::invalid_size;
    const qor::VectorAccessor* const accessor = field.accessor();
    if (at) {
      // Shrinking to 0 before growing is what makes every element fresh. Resizing straight to
      // count would keep the first old elements and their values.
      QORHOST_RETURN_IF_FAILED(accessor->Resize(at, 0));
      QORHOST_RETURN_IF_FAILED(accessor->Resize(at, count));
    }
    for (uint32_t i = 0; i < count; ++i) {
      void* element = nullptr;
      // In the checking pass element stays null, so each callback only checks.
      if (at) QORHOST_RETURN_IF_FAILED(accessor->At(at, i, &element));
      QORHOST_RETURN_IF_FAILED(each(static_cast<char*>(element)));
    }
    return qor::results::ok;
  }

  // A structure that a peer's serId names, made anew unless the holder has one of that kind.
  result_t Holder(qor::any_struct_t* holder) {
    uint32_t serId = 0;
    QORHOST_RETURN_IF_FAILED(Word(serId));
    // serId 0 means an empty holder; when applying, the holder is cleared.
    if (serId == 0) {
      if (holder) *holder = qor::any_struct_t();
      return qor::results::ok;
    }
    const StructDescriptor* const descriptor = Find(provider_, serId);
    if (descriptor == nullptr) return meta_info_not_found;
    // depth_ counts the holders open on the current path. Example: with max_depth_ 2, a holder
    // inside a holder is read, but a third level fails with invalid_argument; with 0, any
    // non-empty holder fails.
    if (depth_ == max_depth_) return qor::results::invalid_argument;
    ++depth_;
    // depth_ is restored whether the held structure succeeds or fails.
    const result_t answer = HeldStructure(holder, descriptor);
    --depth_;
    return answer;
  }

  result_t HeldStructure(qor::any_struct_t* holder, const StructDescriptor* descriptor) {
    // A null holder means the checking pass, so the structure is only checked.
    if (holder == nullptr) return Structure(nullptr, descriptor);
    // A holder already holding this descriptor is decoded in place, and its object is reused.
    if (!holder->empty() && holder->descriptor() == descriptor)
      return Structure(static_cast<char*>(holder->object()), descriptor);
    // A new object uses the holder's allocator if it has one, else the decoder's. It replaces the
    // holder only after decoding into it succeeds.
    qor::any_struct_t fresh(descriptor, holder->allocator() ? holder->allocator() : allocator_);
    QORHOST_RETURN_IF_FAILED(Structure(static_cast<char*>(fresh.object()), descriptor));
    *holder = std::move(fresh);
    return qor::results::ok;
  }

  qor::IMetaInfoProvider* provider_;
  qor::IAllocator* allocator_;
  uint32_t max_depth_;
  ByteSource& source_;
  bool apply_;
  // Each DecodeBlock pass builds its own Decoder, so the count starts at 0 in both passes.
  uint32_t depth_ = 0;
};

// The result of the exception being handled.
result_t CurrentExceptionResult() noexcept {
  try {
    // Rethrows the exception being handled in order to sort it, so this may only be called from
    // inside a catch block.
    throw;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  } catch (const std::length_error&) {
    return qor::results::invalid_size;
  } catch (...) {
    return qor::results::unexpected;
  }
}

}  // namespace

result_t EncodeBlock(const void* block, const StructDescriptor* descriptor, qor::IMetaInfoProvider* provider,
                     ByteSink& sink) {
  try {
    // Any exception thrown while encoding comes back as a result code through
    // CurrentExceptionResult.
    return Encoder(provider, sink).Block(block, descriptor);
  } catch (...) {
    return CurrentExceptionResult();
  }
}

result_t DecodeBlock(void* block, const StructDescriptor* descriptor, qor::IMetaInfoProvider* provider,
                     qor::IAllocator* allocator, uint32_t max_holder_depth, ByteSource& source) {
  try {
    // The checking pass reads everything and stores nothing, so bad input fails here and leaves
    // the block unchanged.
    QORHOST_RETURN_IF_FAILED(Decoder(provider, allocator, max_holder_depth, source, false).Block(block, descriptor));
    // The applying pass must read the same bytes from the start, so the source is put back first.
    QORHOST_RETURN_IF_FAILED(source.Rewind());
    return Decoder(provider, allocator, max_holder_depth, source, true).Block(block, descriptor);
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace qorhost::detail
