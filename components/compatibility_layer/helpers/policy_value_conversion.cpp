/*
 * Bridges cStringObj texts and lists to the qor string types for policy values, throwing on any
 * failed store, and copies blob policy values.
 */
#include "components/compatibility_layer/policy_value_conversion.h"

#include "components/compatibility_layer/product_list.h"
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

void detail::LoadTexts(const cVector<cStringObj>& source, qor::types::vector_t<qor::string16_t>& texts) {
  // Appends to texts rather than replacing them; each source text is loaded into a new element.
  texts.reserve(texts.size() + source.count());
  for (const cStringObj& text : source) LoadText(text, texts.emplace_back());
}

void detail::StoreTexts(const qor::types::vector_t<qor::string16_t>& texts, cVector<cStringObj>& target) {
  // Location handed to BuildProductList for the checks it reports.
  constexpr qor::source_location_t list_check = {"include/components/compatibility_layer/policy_value_conversion", 150};
  BuildProductList(target, texts, [](const qor::string16_t& text, cStringObj& stored) { StoreText(text, stored); },
                   list_check);
}

void AssignPolicyValue(PolicyValue<qor::blob_t>& target, const PolicyValue<qor::blob_t>& source) {
  // Copied first and then swapped in, so a failing copy leaves the target's value as it was.
  qor::blob_t copy(source.QXPOLV_Val);
  target.QXPOLV_Val.swap(copy);
  target.QXPOLV_Mnd = source.QXPOLV_Mnd;
  target.QXPOLV_ValLck = source.QXPOLV_ValLck;
}

}  // namespace dremo_settings_compatibility
