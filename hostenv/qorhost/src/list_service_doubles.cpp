#include "qorhost/list_service_doubles.h"

namespace qorhost {

qor::result_t ListImportService::ImportList(const qor::string16_t& path, StructListRef list) {
  imports_.push_back({std::u16string(path.data(), path.size()), list.list, list.serId});
  return enter("ImportList");
}

qor::result_t ListExportService::ExportList(const qor::string16_t& path, StructListRef list) {
  exports_.push_back({std::u16string(path.data(), path.size()), list.list, list.serId});
  return enter("ExportList");
}

}  // namespace qorhost
