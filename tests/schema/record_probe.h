#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qor/interfaces/allocator.h"
#include "qor/meta/struct_descriptor.h"

// Reads any schema structure through its descriptor, so that a table of expected values can
// be compared with all that an instance holds.
namespace schema_test {

// Descriptors whose name starts with `prefix`.
size_t CountDescriptors(std::string_view prefix);

// The names of a descriptor's fields in order, "(base)" for a base entry.
std::vector<std::string_view> FieldNames(uint32_t serId);

// Every member that is not zero, false or empty, by path: "a.b" for the member b of the
// structure a holds, "a" for the value of the policy value a and "a.QXPOLV_Mnd" for its
// flag, "a[2]" for an element of a list; a base part's members carry no prefix. Numbers are
// written in decimal, booleans as "true", texts as they read (non-ASCII as \uXXXX), lists
// and blobs as "[n]" with their non-zero elements listed after them, a held structure as
// "held".
std::map<std::string, std::string> NonZeroMembers(const qor::StructDescriptor* descriptor, const void* object);

// The storage blocks of every non-empty string, blob and list in the instance, held
// structures included.
std::set<const void*> Storage(const qor::StructDescriptor* descriptor, const void* object);

// An instance made by its descriptor's type operations (a copy of `source`, or the schema's
// default when it is null) through `allocator`, destroyed and freed at the end of its scope.
class Instance {
 public:
  Instance(uint32_t serId, qor::IAllocator* allocator, const void* source = nullptr);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const qor::StructDescriptor* descriptor() const { return descriptor_; }
  void* get() const { return object_; }
  template <typename T>
  T& as() const {
    return *static_cast<T*>(object_);
  }

 private:
  const qor::StructDescriptor* descriptor_;
  qor::IAllocator* allocator_;
  void* object_;
};

}  // namespace schema_test
