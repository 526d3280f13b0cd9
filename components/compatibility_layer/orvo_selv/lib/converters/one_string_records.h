#pragma once

// Product lists of records made of an enabled word and one text (the anti-cryptor's folders,
// the exploit prevention's processes) against compatibility vectors of {enabled, text}.
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

// The records in order, each enabled when its word is not 0; a record without text reads an
// empty one. The flags are those of the list member.
template <typename S, typename Record, typename Element>
void ReadOneStringRecords(PolicyValue<qor::types::vector_t<Element>>& out,
                          const tq_qor::FieldRef<S, cVector<Record>>& field, qor::string16_t Element::*text) {
  const cVector<Record>& records = field.value();
  qor::types::vector_t<Element> elements(out.QXPOLV_Val.get_allocator(), records.count());
  for (const Record& record : records) {
    Element& element = elements.emplace_back();
    element.enabled = record.m_enabled != 0;
    detail::LoadText(record.m_text, element.*text);
  }
  out.QXPOLV_Val.swap(elements);
  detail::ReadPolicyFlags(out, field);
}

// The list member holds exactly the elements, in order (enabled as 1 or 0); then every field
// inside the member takes the value's flags.
template <typename S, typename Record, typename Element>
void WriteOneStringRecords(const tq_qor::FieldRef<S, cVector<Record>>& field,
                           const PolicyValue<qor::types::vector_t<Element>>& value, qor::string16_t Element::*text,
                           const qor::source_location_t& check) {
  BuildProductList(
      field.value(), value.QXPOLV_Val,
      [text](const Element& element, Record& record) {
        record.m_enabled = element.enabled ? 1 : 0;
        detail::StoreText(element.*text, record.m_text);
      },
      check);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
