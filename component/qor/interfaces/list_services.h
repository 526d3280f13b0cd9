#pragma once

#include "qor/interfaces/object.h"
#include "qor/types/string.h"

// A list of structures lent to a list service: the address of its qor::types::vector_t and
// the serialization id of its items.
struct StructListRef {
  void* list;
  uint32_t serId;
};

// Reads the items of a list from a file. A negative result is a failure.
struct IListImportService : qor::IObject {
  static constexpr uint32_t iid = 0xac33b85bu;

  virtual qor::result_t QOR_CALL ImportList(const qor::string16_t& path, StructListRef list) = 0;
};

// Writes the items of a list to a file. A negative result is a failure.
struct IListExportService : qor::IObject {
  static constexpr uint32_t iid = 0xce7a1e7du;

  virtual qor::result_t QOR_CALL ExportList(const qor::string16_t& path, StructListRef list) = 0;
};
