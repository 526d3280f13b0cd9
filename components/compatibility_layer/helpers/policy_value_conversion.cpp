#include "components/compatibility_layer/policy_value_conversion.h"

#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"

namespace dremo_settings_compatibility {

void detail::StoreText(const qor::string16_t& text, cStringObj& target) {
  tq::ThrowIfFailed(tq_qor::ToTollenString(text, target));
}

void detail::StoreText(const qor::string8_t& text, cStringObj& target) {
  tq::ThrowIfFailed(tq_qor::AssignTollenString(text, target));
}

void detail::LoadText(const cStringObj& source, qor::string16_t& text) { tq_qor::ToQorString(source, text); }

void AssignPolicyValue(PolicyValue<qor::blob_t>& target, const PolicyValue<qor::blob_t>& source) {
  qor::blob_t copy(source.QXPOLV_Val);
  target.QXPOLV_Val.swap(copy);
  target.QXPOLV_Mnd = source.QXPOLV_Mnd;
  target.QXPOLV_ValLck = source.QXPOLV_ValLck;
}

}  // namespace dremo_settings_compatibility
