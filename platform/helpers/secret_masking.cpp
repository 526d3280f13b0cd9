/*
 * Finds and masks secrets in a structure by walking it through its schema descriptors.
 * sensitive_fields_t holds the schema's (serId, name) pairs sorted by serId, so each look-up is a
 * binary search. SecretWalk works in one of two modes: find stops at the first non-empty sensitive
 * value, while mask zeroes every such value and puts the marker in its place. masked_view_t first
 * runs a find pass over the original. Only when that pass finds something does it copy-construct
 * the structure into aligned memory it owns and run the mask pass on the copy, so the original is
 * never written.
 */
#include "secret_masking.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "qor/any_struct.h"
#include "qor/types/secure_zero.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/sensitive_fields.h"

namespace meta::helpers {

namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

// The same alignment value must be passed to every operator delete that frees a copy.
constexpr std::align_val_t copy_alignment{alignof(std::max_align_t)};

const StructDescriptor* NestedDescriptor(const FieldDescriptor& field) noexcept {
  const qor::NestedTypeRecord* record = field.nested();
  // Null when the field has no nested record, or the record's slot is not set. Callers treat a
  // null descriptor as nothing to walk.
  return record != nullptr && record->slot != nullptr ? *record->slot : nullptr;
}

// Finds the non-empty values of sensitive fields and, when masking, replaces each by the
// marker. Only the schema's data are read: nested structures through their type records,
// vector elements through the accessors, held structures through their own descriptors.
class SecretWalk {
 public:
  enum class Mode { find, mask };

  SecretWalk(const sensitive_fields_t& fields, Mode mode) noexcept : fields_(fields), mode_(mode) {}

  // True when a sensitive field of the structure holds a value; finding stops at the first.
  bool Structure(void* object, const StructDescriptor* descriptor) {
    // A null object or descriptor, such as from an empty holder or a missing nested record, holds
    // no secret.
    if (object == nullptr || descriptor == nullptr) return false;
    // Worked out once per structure, so structures without sensitive fields skip the name search
    // for each field.
    const bool declares = fields_.declares_any(descriptor->serId);
    bool found = false;
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator() && !Done(found); ++field) {
      char* const at = static_cast<char*>(object) + field->offset;
      // A base part lives at the same address as the derived object, so it is walked with `object`
      // and not with `at`.
      if (field->flags == flags::base_entry) {
        found |= Structure(object, NestedDescriptor(*field));
      } else if (declares && fields_.contains(descriptor->serId, field->name)) {
        found |= Secret(at, *field);
      } else {
        // Inside a field that is not sensitive, only the structures it holds are searched, again
        // against the sensitive list.
        found |= Inner(at, *field, &SecretWalk::Structure);
      }
    }
    return found;
  }

 private:
  using StructureVisit = bool (SecretWalk::*)(void* object, const StructDescriptor* descriptor);

  // Mask mode never stops early, so every secret in the structure gets masked, not only the first.
  bool Done(bool found) const noexcept { return found && mode_ == Mode::find; }

  // The structures a field holds, each visited by `visit`.
  bool Inner(char* at, const FieldDescriptor& field, StructureVisit visit) {
    switch (field.flags) {
      case flags::nested_structure:
        // `visit` decides whether a nested structure is checked against the list (Structure) or
        // taken as secret in full (WholeStructure).
        return (this->*visit)(at, NestedDescriptor(field));
      case flags::vector_of_structures: {
        const StructDescriptor* element_descriptor = nullptr;
        // If the element descriptor is not available, the elements are not walked at all.
        if (qor::failed(field.accessor()->ElementDescriptor(&element_descriptor))) return false;
        uint32_t count = 0;
        // `count` starts at 0, so when Size writes nothing, no elements are walked.
        field.accessor()->Size(at, &count);
        bool found = false;
        for (uint32_t i = 0; i < count && !Done(found); ++i) {
          void* element = nullptr;
          // An element whose At call fails is skipped, and the loop moves on to the next one.
          if (qor::succeeded(field.accessor()->At(at, i, &element))) found |= (this->*visit)(element, element_descriptor);
        }
        return found;
      }
      case flags::any_struct_field:
        return Held(*reinterpret_cast<qor::any_struct_t*>(at), visit);
      case flags::vector_of_any_struct: {
        bool found = false;
        for (qor::any_struct_t& held : *reinterpret_cast<qor::types::vector_t<qor::any_struct_t>*>(at)) {
          found |= Held(held, visit);
          if (Done(found)) break;
        }
        return found;
      }
      default:
        return false;
    }
  }

  bool Held(qor::any_struct_t& holder, StructureVisit visit) {
    return holder.empty() ? false : (this->*visit)(holder.object(), holder.descriptor());
  }

  // Every text and byte value inside a sensitive field is the secret.
  bool Secret(char* at, const FieldDescriptor& field) {
    // For a field without flags, only string8 and string16 values are treated as secret; other
    // codes are ignored.
    if (field.flags == 0) {
      if (field.code == codes::string8) return Text(*reinterpret_cast<qor::string8_t*>(at));
      if (field.code == codes::string16) return Text(*reinterpret_cast<qor::string16_t*>(at));
      return false;
    }
    if (field.flags == flags::vector) {
      if (field.code == codes::uint8) return Bytes(*reinterpret_cast<qor::blob_t*>(at));
      if (field.code == codes::string16) {
        bool found = false;
        for (qor::string16_t& text : *reinterpret_cast<qor::types::vector_t<qor::string16_t>*>(at)) {
          found |= Text(text);
          if (Done(found)) break;
        }
        return found;
      }
      return false;
    }
    // Any other flags, such as a nested structure or vector of structures, are walked by
    // WholeStructure, so every text inside counts as secret.
    return Inner(at, field, &SecretWalk::WholeStructure);
  }

  // A structure inside a sensitive field, such as the policy value of a password.
  bool WholeStructure(void* object, const StructDescriptor* descriptor) {
    if (object == nullptr || descriptor == nullptr) return false;
    bool found = false;
    for (const FieldDescriptor* field = descriptor->fields; !field->is_terminator() && !Done(found); ++field) {
      // No list look-up happens here: every field of a structure inside a sensitive field is
      // handled by Secret.
      if (field->flags == flags::base_entry) {
        found |= WholeStructure(object, NestedDescriptor(*field));
      } else {
        found |= Secret(static_cast<char*>(object) + field->offset, *field);
      }
    }
    return found;
  }

  template <typename CharT>
  bool Text(qor::types::basic_string_t<CharT>& text) {
    // An empty secret stays empty and counts as not found, so no marker appears for it.
    if (text.empty()) return false;
    if (mode_ == Mode::mask) {
      // The old characters are zeroed first, since clear() alone need not overwrite the buffer.
      qor::types::secure_zero(text.data(), text.size() * sizeof(CharT));
      text.clear();
      // The marker is widened one character at a time, so "***" becomes three '*' characters in a
      // string16.
      for (const char c : std::string_view(secret_marker)) text.push_back(static_cast<CharT>(c));
    }
    return true;
  }

  bool Bytes(qor::blob_t& bytes) {
    if (bytes.empty()) return false;
    if (mode_ == Mode::mask) {
      qor::types::secure_zero(bytes.data(), bytes.size());
      bytes.clear();
      // `sizeof secret_marker - 1` leaves out the terminating NUL, so the three bytes of "***" are
      // appended.
      bytes.append(secret_marker, secret_marker + sizeof secret_marker - 1);
    }
    return true;
  }

  // This is a reference, so the sensitive_fields_t object must outlive the walk.
  const sensitive_fields_t& fields_;
  Mode mode_;
};

// Compares serIds only, so equal_range gathers every name that one structure declares.
bool BySerId(const schema::SensitiveField& a, const schema::SensitiveField& b) noexcept { return a.serId < b.serId; }

}  // namespace

sensitive_fields_t::sensitive_fields_t(std::span<const schema::SensitiveField* const> groups) {
  // Each group ends with an entry whose name is null. stable_sort keeps the order of the groups
  // among entries that share a serId.
  for (const schema::SensitiveField* group : groups)
    for (const schema::SensitiveField* field = group; field->name != nullptr; ++field) fields_.push_back(*field);
  std::stable_sort(fields_.begin(), fields_.end(), BySerId);
}

const sensitive_fields_t& sensitive_fields_t::of_schema() {
  // Built once on the first call; C++ guarantees that a function-local static is initialized only
  // once, even across threads.
  static const sensitive_fields_t fields(schema::SensitiveFieldGroups());
  return fields;
}

bool sensitive_fields_t::declares_any(uint32_t serId) const noexcept {
  // The probe's null name is never read, because BySerId compares serIds only.
  return std::binary_search(fields_.begin(), fields_.end(), schema::SensitiveField{serId, nullptr}, BySerId);
}

bool sensitive_fields_t::contains(uint32_t serId, const char* field) const noexcept {
  if (field == nullptr) return false;
  const auto [first, last] = std::equal_range(fields_.begin(), fields_.end(), schema::SensitiveField{serId, nullptr}, BySerId);
  // Names are compared only within the range of the given serId.
  return std::any_of(first, last, [field](const schema::SensitiveField& f) { return std::strcmp(f.name, field) == 0; });
}

sensitive_fields_t sensitive_fields_t::without(uint32_t serId, const char* field) const {
  sensitive_fields_t fewer(*this);
  // erase_if keeps the remaining entries in their order, so `fewer` stays sorted for the binary
  // searches.
  std::erase_if(fewer.fields_, [&](const schema::SensitiveField& f) {
    return f.serId == serId && std::strcmp(f.name, field) == 0;
  });
  return fewer;
}

void MaskSecrets(const qor::struct_view_t& copy, const sensitive_fields_t& fields) {
  SecretWalk(fields, SecretWalk::Mode::mask).Structure(copy.object, copy.descriptor);
}

masked_view_t::masked_view_t(const qor::struct_view_t& original, const sensitive_fields_t& fields)
    : view_(original), copy_(nullptr, copy_deleter_t{original.descriptor}) {
  // Without any secret, `view_` stays on the original and nothing is allocated.
  if (!SecretWalk(fields, SecretWalk::Mode::find).Structure(original.object, original.descriptor)) return;
  void* const copy = ::operator new(original.descriptor->size, copy_alignment);
  try {
    // Until construction succeeds, `copy_` does not own the memory, so this handler frees it
    // itself, without running Destroy on an unbuilt object.
    original.descriptor->typeOps->Construct(copy, original.object);
  } catch (...) {
    ::operator delete(copy, copy_alignment);
    throw;
  }
  copy_.reset(copy);
  view_.object = copy;
  // Masking runs only once `view_` points at the copy, so the original is never changed.
  MaskSecrets(view_, fields);
}

void masked_view_t::copy_deleter_t::operator()(void* copy) const noexcept {
  descriptor->typeOps->Destroy(copy);
  ::operator delete(copy, copy_alignment);
}

}  // namespace meta::helpers
