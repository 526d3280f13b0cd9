#pragma once

// Doubles of the host's list import and export services: they keep each call's file path and
// item serialization id and leave the list as it is.
#include <cstdint>
#include <string>
#include <vector>

#include "qor/interfaces/list_services.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

struct ListServiceCall {
  std::u16string path;
  void* list;
  uint32_t serId;
};

class ListImportService final : public RefCounted<ListImportService, IListImportService>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL ImportList(const qor::string16_t& path, StructListRef list) override;

  const std::vector<ListServiceCall>& imports() const { return imports_; }

 private:
  ~ListImportService() override = default;
  friend class RefCounted<ListImportService, IListImportService>;

  std::vector<ListServiceCall> imports_;
};

class ListExportService final : public RefCounted<ListExportService, IListExportService>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL ExportList(const qor::string16_t& path, StructListRef list) override;

  const std::vector<ListServiceCall>& exports() const { return exports_; }

 private:
  ~ListExportService() override = default;
  friend class RefCounted<ListExportService, IListExportService>;

  std::vector<ListServiceCall> exports_;
};

}  // namespace qorhost
