/*
 * Checks a default instance against a catalogue that lists only its non-zero scalars and the
 * members that are checked elsewhere. DefaultsWalk goes down the descriptor from the root,
 * following base entries and nested structures, and names each member by its dotted path. Scalars
 * are compared with the catalogue's value or with zero, all other members must be empty, and the
 * flags of a policy value must be clear. Result then reports catalogue paths that the walk never
 * reached. The remaining helpers look up descriptors, fields, table rows and sensitive fields, and
 * count generated names for the tests.
 */
#include "record_defaults.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "instance_walk.h"
#include "qor/any_struct.h"
#include "qor/types/string.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace schema_test {
namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace codes = qor::type_codes;
namespace flags = qor::field_flags;

constexpr std::string_view policy_value_prefix = "dremo_settings_compatibility::PolicyValue<";

bool is_policy_value(const StructDescriptor* d) { return std::string_view(d->name).starts_with(policy_value_prefix); }

// Joins with a dot except at the root, so top-level paths have no leading dot.
std::string join(const std::string& prefix, const char* name) { return prefix.empty() ? name : prefix + "." + name; }

template <typename T>
T read(const char* place) {
  T value;
  std::memcpy(&value, place, sizeof value);
  return value;
}

// Values are widened as signed. A signed uint32 keeps its sign, and any code not listed reads
// eight bytes as int64_t.
int64_t read_scalar(const FieldDescriptor& field, const char* place) {
  const bool is_signed = field.flags == flags::signed_integer;
  switch (field.code) {
    case codes::boolean:
    case codes::uint8:
      return read<uint8_t>(place);
    case codes::uint16:
      return read<uint16_t>(place);
    case codes::uint32:
      return is_signed ? int64_t{read<int32_t>(place)} : int64_t{read<uint32_t>(place)};
    default:
      return read<int64_t>(place);
  }
}

// Walks a default instance member by member and notes every difference from the catalogue.
class DefaultsWalk {
 public:
  // The catalogue's paths go into a map and a set, so each member's path can be looked up when the
  // walk reaches it.
  explicit DefaultsWalk(const RecordDefaults& expected) : elsewhere_(expected.elsewhere.begin(), expected.elsewhere.end()) {
    for (const ScalarDefault& d : expected.nonzero) nonzero_.emplace(d.path, d.value);
  }

  void Structure(const StructDescriptor* d, const char* object, const std::string& prefix, bool policy_value) {
    // policy_value tells whether d itself is a policy value. Base entries are always walked as
    // ordinary structures.
    for (const FieldDescriptor* field = d->fields; !field->is_terminator(); ++field) {
      if (field->flags == flags::base_entry) {
        Structure(*field->nested()->slot, object, prefix, false);
        continue;
      }
      const char* const place = object + field->offset;
      // In a policy value, every member except the value is read as a single byte, and that byte
      // must be zero.
      if (policy_value && std::string_view(field->name) != "QXPOLV_Val") {
        if (read<uint8_t>(place) != 0) problems_ << "\n  " << prefix << ": " << field->name << " is set";
        continue;
      }
      // A policy value's value takes the path of the field that holds it, so the catalogue names
      // it by that path.
      Member(*field, place, policy_value ? prefix : join(prefix, field->name));
    }
  }

  ::testing::AssertionResult Result() {
    // Runs after the walk. A catalogue path that was never seen names a member that does not exist
    // or is not where the catalogue puts it.
    for (const auto& [path, value] : nonzero_) {
      if (!seen_.count(path)) problems_ << "\n  " << path << ": no such scalar";
    }
    for (const std::string& path : elsewhere_) {
      if (!seen_.count(path)) problems_ << "\n  " << path << ": no such member";
    }
    const std::string problems = problems_.str();
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems;
  }

 private:
  void Member(const FieldDescriptor& field, const char* place, const std::string& path) {
    // Members checked elsewhere are marked seen and skipped, whole nested structures included.
    if (elsewhere_.count(path)) {
      seen_.insert(path);
      return;
    }
    if (field.flags == flags::nested_structure) {
      const StructDescriptor* const nested = *field.nested()->slot;
      // A nested structure is walked under its own path, and whether it is a policy value decides
      // how its members are named.
      Structure(nested, place, path, is_policy_value(nested));
      return;
    }
    bool empty = true;
    if (field.flags == flags::any_struct_field) {
      empty = reinterpret_cast<const qor::any_struct_t*>(place)->empty();
    } else if (field.flags & flags::vector) {
      // Starts at 1, so a Size call that writes nothing leaves the vector counted as non-empty.
      uint32_t size = 1;
      field.accessor()->Size(place, &size);
      empty = size == 0;
    } else if (field.code == codes::string8) {
      empty = reinterpret_cast<const qor::string8_t*>(place)->size() == 0;
    } else if (field.code == codes::string16) {
      empty = reinterpret_cast<const qor::string16_t*>(place)->size() == 0;
    } else {
      // Only scalars are marked seen here. A non-zero catalogue path that names a string or a
      // vector is therefore reported as no such scalar.
      seen_.insert(path);
      const auto expected = nonzero_.find(path);
      const int64_t want = expected == nonzero_.end() ? 0 : expected->second;
      const int64_t have = read_scalar(field, place);
      if (have != want) problems_ << "\n  " << path << ": " << have << " where the catalogue gives " << want;
      return;
    }
    // Strings, vectors and holders must all be empty in a default instance.
    if (!empty) problems_ << "\n  " << path << ": not empty";
  }

  std::map<std::string, int64_t> nonzero_;
  std::set<std::string> elsewhere_;
  std::set<std::string> seen_;
  std::ostringstream problems_;
};

size_t count_names(std::string_view prefix) {
  size_t count = 0;
  for (const StructDescriptor* d : schema::AllDescriptors()) count += std::string_view(d->name).starts_with(prefix);
  return count;
}

}  // namespace

::testing::AssertionResult HasDefaults(const RecordDefaults& expected) {
  const StructDescriptor* const d = Find(expected.serId);
  if (d == nullptr) return ::testing::AssertionFailure() << "no descriptor";
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  void* const object = d->typeOps->Create(nullptr, allocator.get());
  if (object == nullptr) return ::testing::AssertionFailure() << "no default instance";
  DefaultsWalk walk(expected);
  // The root itself may be a policy value.
  walk.Structure(d, static_cast<const char*>(object), "", is_policy_value(d));
  d->typeOps->Destroy(object);
  allocator->Free(object);
  // The structure's name is appended to the result's message.
  return walk.Result() << " in " << d->name;
}

const StructDescriptor& DescriptorOf(uint32_t serId) {
  const StructDescriptor* const found = Find(serId);
  // Throws instead of returning null, so callers can use the result directly.
  if (found == nullptr) throw std::invalid_argument("no descriptor of serId " + std::to_string(serId));
  return *found;
}

std::vector<std::string_view> FieldNames(uint32_t serId) {
  std::vector<std::string_view> names;
  for (const FieldDescriptor* f = DescriptorOf(serId).fields; !f->is_terminator(); ++f) {
    names.emplace_back(f->name ? f->name : "(base)");
  }
  return names;
}

const FieldDescriptor& FieldOf(uint32_t serId, std::string_view name) {
  for (const FieldDescriptor* f = DescriptorOf(serId).fields; !f->is_terminator(); ++f) {
    // Base entries have no name and are skipped.
    if (f->name != nullptr && name == f->name) return *f;
  }
  throw std::invalid_argument("no field " + std::string(name));
}

size_t MainTableRows(uint32_t serId) {
  size_t rows = 0;
  // Counts rows, so a serId listed twice gives 2.
  for (const auto& row : schema::MainTable().rows()) rows += row.serId == serId;
  return rows;
}

bool IsSensitive(uint32_t serId, std::string_view field) {
  for (const schema::SensitiveField* group : schema::sensitive_field_groups) {
    // Each group ends at an entry whose name is null.
    for (const schema::SensitiveField* f = group; f->name != nullptr; ++f) {
      if (f->serId == serId && field == f->name) return true;
    }
  }
  return false;
}

size_t RecordsOf(std::string_view component) {
  // A component's records are counted by a flattened name prefix joined with double underscores.
  return count_names("dremo_settings_compatibility__orvo__" + std::string(component) + "__");
}

size_t PolicyValuesOf(std::string_view component) {
  const std::string scope = "dremo_settings_compatibility::orvo::" + std::string(component) + "::";
  // A component's policy values are counted both for single types in its scope and for vectors of
  // them.
  return count_names(std::string(policy_value_prefix) + scope) +
         count_names(std::string(policy_value_prefix) + "qor::vector_t<" + scope);
}

}  // namespace schema_test
