#pragma once

// How one element or member of a product structure takes the value of another: plain values
// by copy, strings as whole text, owned structures by deep copy through the root, structure
// classes by their member copy. Each answers a result code.
#include <type_traits>

#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/result.h"

class cSerStruct;

namespace tq {

template <typename T>
qor::result_t AssignElement(T& target, const T& source) noexcept {
  if constexpr (std::is_trivially_copyable_v<T>) {
    target = source;
    return qor::results::ok;
  } else if constexpr (std::is_same_v<T, cStringObj>) {
    return target.assign(source);
  } else if constexpr (std::is_base_of_v<cSerStruct, T>) {
    return target.AssignMembers(source);
  } else {
    return target.copy_from(source);
  }
}

// Keeps the first failure of a run of copies.
inline void KeepFirstFailure(qor::result_t& kept, qor::result_t result) noexcept {
  if (qor::succeeded(kept) && qor::failed(result)) kept = result;
}

}  // namespace tq
