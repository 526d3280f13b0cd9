/*
 * Records each list import or export call, with its path, list and serId, then answers with what
 * enter gives for the operation's name.
 */
#include "qorhost/list_service_doubles.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t ListImportService::ImportList(const qor::string16_t& path, StructListRef list) {
  const qor::result_t kept = AnswerMemoryFailure([&] {
    imports_.push_back({std::u16string(path.data(), path.size()), list.list, list.serId});
    return qor::results::ok;
  });
  // When AnswerMemoryFailure reports a failure while recording, that failure is answered and enter
  // is skipped.
  return qor::failed(kept) ? kept : enter("ImportList");
}

qor::result_t ListExportService::ExportList(const qor::string16_t& path, StructListRef list) {
  const qor::result_t kept = AnswerMemoryFailure([&] {
    exports_.push_back({std::u16string(path.data(), path.size()), list.list, list.serId});
    return qor::results::ok;
  });
  return qor::failed(kept) ? kept : enter("ExportList");
}

}  // namespace qorhost
