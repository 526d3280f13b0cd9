/*
 * Counts access checks, keeps the kind and flags of the last one, and answers each check with the
 * preset answer_.
 */
#include "qorhost/sensitive_data_policy.h"

namespace qorhost {

qor::result_t SensitiveDataPolicy::CheckAccess(uint32_t dataKind, uint32_t flags) {
  ++calls_;
  last_kind_ = dataKind;
  last_flags_ = flags;
  return answer_;
}

}  // namespace qorhost
