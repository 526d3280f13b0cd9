#pragma once

// Product lists built from compatibility vectors: reserved to the vector's size, each element
// converted in order, then put in place of the product member, so that the member holds
// exactly the converted elements. A list that cannot grow throws std::bad_alloc, never a
// shorter list; the member keeps its elements on every failure.
#include <new>
#include <utility>

#include "components/compatibility_layer/tollen/vector.h"
#include "qor/exception/exception.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

namespace detail {
// std::bad_alloc for a list that cannot grow, qor::CheckResultFailedException at `check`
// for any other failure.
inline void CheckListResult(qor::result_t result, const qor::source_location_t& check) {
  if (result == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(result)) throw qor::CheckResultFailedException(check.file, check.line, result);
}
}  // namespace detail

// A copy of a converted element at the end of a list being built, for lists that pass over
// the elements that do not convert.
template <typename T>
void AppendProductElement(cVector<T>& list, const T& element, const qor::source_location_t& check) {
  detail::CheckListResult(list.push_back(element), check);
}

// `convert(element, target)` fills one default product element from one compatibility element.
template <typename Target, typename Source, typename Convert>
void BuildProductList(cVector<Target>& member, const qor::types::vector_t<Source>& source, Convert&& convert,
                      const qor::source_location_t& check) {
  cVector<Target> built;
  detail::CheckListResult(built.reserve(source.size()), check);
  for (const Source& element : source) {
    Target* const target = built.append();
    if (target == nullptr) throw std::bad_alloc();
    convert(element, *target);
  }
  // Taking the built storage cannot fail, where copying it element by element could stop
  // half-way when the heap runs out and leave a list of partial elements.
  member = std::move(built);
}

template <typename Target, typename Source, typename Convert>
void BuildProductList(qor::types::vector_t<Target>& member, const qor::types::vector_t<Source>& source,
                      Convert&& convert) {
  qor::types::vector_t<Target> built(member.get_allocator(), source.size());
  for (const Source& element : source) convert(element, built.emplace_back());
  member = built;
}

// The other way: `convert(element, target)` fills one default compatibility element from one
// product element, in the product's order.
template <typename Target, typename Source, typename Convert>
void ReadProductList(qor::types::vector_t<Target>& out, const cVector<Source>& member, Convert&& convert) {
  out.reserve(member.count());
  for (const Source& element : member) convert(element, out.emplace_back());
}

}  // namespace dremo_settings_compatibility
