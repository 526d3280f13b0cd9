#pragma once

// The rules lists of the application-control settings: the rules XML kept compressed in a
// list of stored-rules records.
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility::orvo {

// A new list holding one record with the compressed XML.
cVector<cEntAppControlRulesBlob> StoreEacRules(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& rulesXml);

// The XML of the first record; of an empty collection when the list is empty.
qor::blob_t LoadEacRules(const qor::objptr_t<qor::ITracer>& tracer, const cVector<cEntAppControlRulesBlob>& stored);

}  // namespace dremo_settings_compatibility::orvo
