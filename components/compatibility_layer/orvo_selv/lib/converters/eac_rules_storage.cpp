/*
 * Converts the application-control rules XML to and from its stored form. Writing compresses the
 * XML into a new list with one record. Reading decompresses the first record.
 */
#include "converters/eac_rules_storage.h"

#include <new>
#include <utility>

#include "appcontrol/helpers/eac_helpers.h"
#include "appcontrol/xml/eac_xml_writer.h"

namespace dremo_settings_compatibility::orvo {

cVector<cEntAppControlRulesBlob> StoreEacRules(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& rulesXml) {
  qor::blob_t compressed = appcontrol::common_helpers::CompressEacRulesWithCategories(tracer, rulesXml);
  cVector<cEntAppControlRulesBlob> stored;
  cEntAppControlRulesBlob* record = stored.append();
  // append returns null when it cannot allocate, and that case is reported as std::bad_alloc.
  if (record == nullptr) throw std::bad_alloc();
  record->m_compressedRules = std::move(compressed);
  return stored;
}

qor::blob_t LoadEacRules(const qor::objptr_t<qor::ITracer>& tracer, const cVector<cEntAppControlRulesBlob>& stored) {
  // Records after the first are ignored. An empty list reads as the XML of an empty rule
  // collection, written with an empty string and 0xFFFFFFFF passed as they stand.
  if (!stored.empty()) return appcontrol::common_helpers::DecompressEacRulesWithCategories(tracer, stored[0].m_compressedRules);
  const cVector<cEntAppControlRuleWithCategory> noRules;
  return appcontrol::import_export::WriteRulesXml(tracer, noRules, cStringObj(), 0xFFFFFFFF);
}

}  // namespace dremo_settings_compatibility::orvo
