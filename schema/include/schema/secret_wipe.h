#pragma once

// What the destructors of records with secret fields call on each of them.
#include "qor/types/secure_zero.h"
#include "schema/policy_value.h"

namespace schema {

template <typename Container>
void wipe_secret(Container& secret) noexcept {
  qor::types::secure_zero_container(secret);
}

template <typename T>
void wipe_secret(dremo_settings_compatibility::PolicyValue<T>& secret) noexcept {
  wipe_secret(secret.QXPOLV_Val);
}

}  // namespace schema
