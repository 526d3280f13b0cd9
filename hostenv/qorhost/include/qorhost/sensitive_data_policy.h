#pragma once

#include <cstdint>

#include "components/compatibility_layer/sensitive_data_policy.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's sensitive-data policy: answers a chosen code (0, allowing, until told otherwise)
// and counts the questions, keeping the last one asked.
class SensitiveDataPolicy final : public RefCounted<SensitiveDataPolicy, ISensitiveDataPolicy> {
 public:
  qor::result_t QOR_CALL CheckAccess(uint32_t dataKind, uint32_t flags) override;

  void answer(qor::result_t code) { answer_ = code; }
  unsigned calls() const { return calls_; }
  uint32_t last_kind() const { return last_kind_; }
  uint32_t last_flags() const { return last_flags_; }

 private:
  ~SensitiveDataPolicy() override = default;
  friend class RefCounted<SensitiveDataPolicy, ISensitiveDataPolicy>;

  qor::result_t answer_ = qor::results::ok;
  unsigned calls_ = 0;
  uint32_t last_kind_ = 0;
  uint32_t last_flags_ = 0;
};

}  // namespace qorhost
