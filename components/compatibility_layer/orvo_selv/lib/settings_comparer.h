#pragma once

// Whether settings match a level's preset: the same structure with the same values, apart
// from the policy flags and the top-level fields that do not depend on the level.
#include <string>
#include <vector>

#include "helpers/qor_ser_traversal.h"
#include "qor/any_struct.h"
#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"

namespace compatibility_layer {

// The names from the compared structure down to the current field: the structure's schema
// name, one field name per level, a vector element's index in decimal.
using FieldPath = std::vector<std::string>;

// One comparison of two settings structures; the first difference ends it.
class SettingsComparer {
 public:
  // Equal holders of the same id. Any failure while comparing (an unknown value kind, a
  // schema walk that fails, no tracer) is traced at 300 and makes them unequal; running out
  // of memory throws std::bad_alloc.
  static bool CompareSettings(qor::IServiceLocator* locator, const qor::any_struct_t& a, const qor::any_struct_t& b);

 private:
  explicit SettingsComparer(qor::objptr_t<qor::ITracer> tracer) noexcept : tracer_(std::move(tracer)) {}

  bool CompareStructs(const qor::ser_traversal::struct_cursor_t& x, const qor::ser_traversal::struct_cursor_t& y);
  bool CompareField(const qor::ser_traversal::field_iterator_t& f, const qor::ser_traversal::field_iterator_t& g);
  bool CompareStructVectors(const qor::ser_traversal::field_iterator_t& f,
                            const qor::ser_traversal::field_iterator_t& g);
  bool CompareValueVectors(const qor::ser_traversal::field_iterator_t& f,
                           const qor::ser_traversal::field_iterator_t& g);
  bool CompareValues(const qor::FieldDescriptor& xField, const void* x, const qor::FieldDescriptor& yField,
                     const void* y);
  bool Skipped() const;
  std::string PathText() const;

  qor::objptr_t<qor::ITracer> tracer_;
  FieldPath path_;
};

}  // namespace compatibility_layer
