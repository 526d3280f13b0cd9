/*
 * Decides whether two settings structures are equal by walking both schemas in lockstep.
 * Structures are compared by id, then base part, then fields in order. Fields are compared by name
 * and shape: structure vectors and value vectors go element by element, and leaves by their value
 * kind. A path of names and indices is pushed and popped around each step; it picks the fields to
 * skip and names each field in the 800 traces. One comparer object serves one CompareSettings call
 * and stops at the first difference.
 */
#include "settings_comparer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_stream.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace compatibility_layer {

namespace {

namespace flags = qor::field_flags;
namespace codes = qor::type_codes;

constexpr int32_t detail_level = 800;
constexpr const char* trace_prefix = "compatibility_layer::GetLevelBySettings";
constexpr const char* comparer_file = "components/compatibility_layer/orvo_selv/lib/settings_by_level";
constexpr int32_t unknown_kind_line = 120;
// The vector flag plus one further bit. A field with either bit set counts as a container unless
// it holds structures or bytes.
constexpr uint32_t container_bits = flags::vector | 0x4000;

// Constant, so that loading the module allocates nothing that could fail. The two flags of
// every policy value.
constexpr std::string_view kPolicyFlagFieldNames[] = {"QXPOLV_Mnd", "QXPOLV_ValLck"};
// Top-level switches that every level leaves as the user set them.
constexpr std::string_view kLevelIndependentFieldNames[] = {"enabled", "scanAction", "detectBehavior"};

// A linear search, enough for the two short name tables below.
bool Holds(std::span<const std::string_view> names, std::string_view name) noexcept {
  return std::ranges::find(names, name) != names.end();
}

uint32_t SerIdOf(const qor::any_struct_t& holder) noexcept {
  return holder.descriptor() == nullptr ? 0 : holder.get_anyptr().serId;
}

// Both nested-structure bits set; CompareField reads such a field through nested().
bool HoldsByValue(uint32_t f) noexcept { return (f & flags::nested_structure) == flags::nested_structure; }
// Exactly the structure pattern among the nested-structure bits; such a field is either one held
// structure or a vector of structures.
bool HoldsOtherwise(uint32_t f) noexcept { return (f & flags::nested_structure) == flags::structure; }
// The signed-integer flag is cleared before the container test. uint8 containers are excluded, so
// a byte vector counts as one value and is compared whole by SameBytes.
bool IsValueContainer(const qor::FieldDescriptor& field) noexcept {
  const uint32_t shape = field.flags & ~flags::signed_integer & container_bits;
  return shape != 0 && (field.flags & flags::nested_structure) == 0 && field.code != codes::uint8;
}
bool IsValue(const qor::FieldDescriptor& field) noexcept {
  return (field.flags & flags::nested_structure) == 0 && !IsValueContainer(field);
}

// Copying into locals reads each value without assuming the field addresses are aligned for T.
template <typename T>
bool SameAs(const void* x, const void* y) noexcept {
  T a;
  T b;
  std::memcpy(&a, x, sizeof(T));
  std::memcpy(&b, y, sizeof(T));
  return a == b;
}

bool SameBytes(const qor::types::vector_t<uint8_t>& a, const qor::types::vector_t<uint8_t>& b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

bool SettingsComparer::CompareSettings(qor::IServiceLocator* locator, const qor::any_struct_t& a,
                                       const qor::any_struct_t& b) {
  // Holders of different ids differ at once; an empty holder counts as id 0.
  if (SerIdOf(a) != SerIdOf(b)) return false;
  try {
    SettingsComparer comparer(qor::GetInterface<qor::ITracer>(locator));
    auto provider = qor::GetInterface<qor::IMetaInfoProvider>(locator);
    // Here a holds nothing and b has the same id, so there is nothing left to compare.
    if (a.descriptor() == nullptr) return true;
    // The path starts with the schema name, so top-level fields sit at index 1, where Skipped
    // looks for them.
    comparer.path_.emplace_back(a.descriptor()->name);
    return comparer.CompareStructs({provider.get(), a.object(), a.descriptor()},
                                   {provider.get(), b.object(), b.descriptor()});
  } catch (...) {
    // Settings that could not be compared for lack of memory are not known to differ.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, "");
    return false;
  }
}

bool SettingsComparer::CompareStructs(const qor::ser_traversal::struct_cursor_t& x,
                                      const qor::ser_traversal::struct_cursor_t& y) {
  // Two absent structures are equal; one absent and one present are not.
  if (x.descriptor == nullptr || y.descriptor == nullptr) return x.descriptor == y.descriptor;
  if (x.descriptor->serId != y.descriptor->serId) return false;
  if (x.has_base() && !CompareStructs(x.base(), y.base())) return false;
  // Fields advance in step, and if one structure runs out first they differ. Example: 3 fields
  // against 4 fail on the fourth step.
  for (auto f = x.begin(), g = y.begin(); !f.at_end() || !g.at_end(); ++f, ++g) {
    if (f.at_end() || g.at_end()) return false;
    if (!CompareField(f, g)) return false;
  }
  return true;
}

bool SettingsComparer::CompareField(const qor::ser_traversal::field_iterator_t& f,
                                    const qor::ser_traversal::field_iterator_t& g) {
  const qor::FieldDescriptor& a = f.field();
  const qor::FieldDescriptor& b = g.field();
  // Pushed before any check and popped before returning, so path_ ends at the field being compared
  // whenever Skipped or PathText run.
  path_.emplace_back(a.name != nullptr ? a.name : "");
  bool equal = false;
  // Fields whose names differ, or whose shapes match none of the branches below, stay unequal; for
  // example, a structure against a plain value.
  if (a.name == nullptr || b.name == nullptr || std::strcmp(a.name, b.name) != 0)
    equal = false;
  else if (HoldsByValue(a.flags) && HoldsByValue(b.flags))
    equal = CompareStructs(f.nested(), g.nested());
  else if (HoldsOtherwise(a.flags) && HoldsOtherwise(b.flags))
    equal = f.is_holder() && g.is_holder() ? CompareStructs(f.held(), g.held()) : CompareStructVectors(f, g);
  else if (IsValueContainer(a) && IsValueContainer(b))
    equal = CompareValueVectors(f, g);
  else if (IsValue(a) && IsValue(b))
    equal = CompareValues(a, f.address(), b, g.address());
  path_.pop_back();
  return equal;
}

bool SettingsComparer::CompareStructVectors(const qor::ser_traversal::field_iterator_t& f,
                                            const qor::ser_traversal::field_iterator_t& g) {
  // Counts must match before any element is visited; each element's decimal index joins the path
  // while it is compared.
  const uint32_t count = f.struct_element_count();
  if (count != g.struct_element_count()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    path_.push_back(std::to_string(i));
    const bool equal = CompareStructs(f.struct_element(i), g.struct_element(i));
    path_.pop_back();
    if (!equal) return false;
  }
  return true;
}

bool SettingsComparer::CompareValueVectors(const qor::ser_traversal::field_iterator_t& f,
                                           const qor::ser_traversal::field_iterator_t& g) {
  const uint32_t count = f.container_size();
  if (count != g.container_size()) return false;
  // Copies of the descriptors with the container bits cleared describe one element. For example,
  // CompareValues then sees a plain uint32 instead of a uint32 vector and reaches the switch.
  qor::FieldDescriptor xElement = f.field();
  qor::FieldDescriptor yElement = g.field();
  xElement.flags &= ~container_bits;
  yElement.flags &= ~container_bits;
  for (uint32_t i = 0; i < count; ++i) {
    path_.push_back(std::to_string(i));
    const bool equal = CompareValues(xElement, f.container_element(i), yElement, g.container_element(i));
    path_.pop_back();
    if (!equal) return false;
  }
  return true;
}

bool SettingsComparer::Skipped() const {
  // A policy flag is skipped at any depth, but a level-independent name only at the top. Example:
  // Schema.enabled is skipped, while Schema.sub.enabled is compared. Structural checks above a
  // skipped value, such as vector counts, still apply.
  if (!path_.empty() && Holds(kPolicyFlagFieldNames, path_.back())) return true;
  return path_.size() >= 2 && Holds(kLevelIndependentFieldNames, path_[1]);
}

std::string SettingsComparer::PathText() const {
  std::string text;
  // Each element is followed by a dot, giving for example "Schema.items.0.name.".
  for (const std::string& element : path_) text.append(element).append(".");
  return text;
}

bool SettingsComparer::CompareValues(const qor::FieldDescriptor& xField, const void* x,
                                     const qor::FieldDescriptor& yField, const void* y) {
  // Asked once, so the path text is built only when the traces will be written.
  const bool traced = qor::IsTraceLevelEnabled(tracer_.get(), detail_level);
  if (Skipped()) {
    if (traced) qor::trace_parts(tracer_.get(), detail_level, trace_prefix, " skip field: ", PathText().c_str());
    return true;
  }
  const uint32_t kind = xField.code;
  const bool bytes = (xField.flags & flags::vector) != 0;
  bool equal = false;
  // The kinds and the byte-vector flag must both match before either value is read.
  if (kind != yField.code || bytes != ((yField.flags & flags::vector) != 0)) {
    equal = false;
  } else if (kind == codes::uint8 && bytes) {
    equal = SameBytes(*static_cast<const qor::types::vector_t<uint8_t>*>(x),
                      *static_cast<const qor::types::vector_t<uint8_t>*>(y));
  } else {
    switch (kind) {
      case codes::boolean:
        equal = SameAs<qor::bool_t>(x, y);
        break;
      case codes::uint8:
        equal = SameAs<uint8_t>(x, y);
        break;
      case codes::uint16:
        equal = SameAs<uint16_t>(x, y);
        break;
      case codes::uint32:
        equal = SameAs<uint32_t>(x, y);
        break;
      // Date-times are compared as their 64-bit representation.
      case codes::uint64:
      case codes::datetime:
        equal = SameAs<uint64_t>(x, y);
        break;
      case codes::string8:
        equal = *static_cast<const qor::string8_t*>(x) == *static_cast<const qor::string8_t*>(y);
        break;
      case codes::string16:
        equal = *static_cast<const qor::string16_t*>(x) == *static_cast<const qor::string16_t*>(y);
        break;
      // Any other kind throws not_implemented, which ends the whole comparison through
      // CompareSettings' handler.
      default:
        throw qor::CheckResultFailedException(comparer_file, unknown_kind_line, qor::results::not_implemented)
            << "id:flags = " << kind << ":" << xField.flags;
    }
  }
  if (traced)
    qor::trace_parts(tracer_.get(), detail_level, trace_prefix, " field '", PathText().c_str(), "' equal=",
                   static_cast<uint32_t>(equal ? 1 : 0));
  return equal;
}

}  // namespace compatibility_layer
