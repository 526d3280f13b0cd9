#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "qor/types/scalars.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

namespace detail {
// Enumerations of the compatibility format travel as their 32-bit values; the enumeration
// type only tells the policy-value instances apart.
template <typename T, typename = void>
struct policy_value_storage {
  using type = T;
};
template <typename T>
struct policy_value_storage<T, std::enable_if_t<std::is_enum_v<T>>> {
  using type = uint32_t;
};
template <typename T>
struct policy_value_storage<qor::types::vector_t<T>> {
  using type = qor::types::vector_t<typename policy_value_storage<T>::type>;
};
}  // namespace detail

template <typename T>
using policy_value_storage_t = typename detail::policy_value_storage<T>::type;

// A settings value with the two flags the management server sets per field: mandatory and
// locked. Copies carry both flags; a move moves the value and copies the flags.
template <typename T>
struct PolicyValue {
  policy_value_storage_t<T> QXPOLV_Val{};
  qor::bool_t QXPOLV_Mnd = false;
  qor::bool_t QXPOLV_ValLck = false;
};

// The UTF-16 policy value, whose constructors the converters call directly: an empty text
// with the default allocator and both flags false, or a text taken over with its flags.
template <>
struct PolicyValue<qor::string16_t> {
  PolicyValue() noexcept : QXPOLV_Mnd(false), QXPOLV_ValLck(false) {}
  PolicyValue(qor::string16_t value, qor::bool_t mandatory = false, qor::bool_t locked = false) noexcept
      : QXPOLV_Val(std::move(value)), QXPOLV_Mnd(mandatory), QXPOLV_ValLck(locked) {}

  qor::string16_t QXPOLV_Val;
  qor::bool_t QXPOLV_Mnd;
  qor::bool_t QXPOLV_ValLck;
};

}  // namespace dremo_settings_compatibility
