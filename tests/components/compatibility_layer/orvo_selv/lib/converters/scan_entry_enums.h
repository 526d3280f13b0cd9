#pragma once

// The enum fields of a scan converter's scan-object entry, read and written through the
// converter's own entry conversions, as the routines of an enum-table check.
#include <cstdint>

#include "components/compatibility_layer/tollen/catalogue.h"

template <typename Converter, typename ScanObject>
struct ScanEntryEnums {
  static uint32_t ReadType(uint32_t product) {
    cScanObjectEntry entry = Written(ScanObject());
    entry.m_object.m_objectType = product;
    return static_cast<uint32_t>(Converter::ReadScanObject(entry).type);
  }
  static uint32_t WriteType(uint32_t compatibility) {
    ScanObject object;
    object.type = compatibility;
    return Written(object).m_object.m_objectType;
  }
  static uint32_t ReadFilter(uint32_t product) {
    cScanObjectEntry entry = Written(ScanObject());
    entry.m_settings.m_scanFilter = product;
    return static_cast<uint32_t>(Converter::ReadScanObject(entry).settings.scanFilter);
  }
  static uint32_t WriteFilter(uint32_t compatibility) {
    ScanObject object;
    object.settings.scanFilter = compatibility;
    return static_cast<uint32_t>(Written(object).m_settings.m_scanFilter);
  }

 private:
  static cScanObjectEntry Written(const ScanObject& object) {
    cScanObjectEntry entry;
    Converter::WriteScanObject(object, entry);
    return entry;
  }
};
