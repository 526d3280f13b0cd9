#pragma once

// The host's store of the IOC files that come with an IOC scan task, kept under the task's
// profile name.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

struct IIocDataStorage : qor::IObject {
  static constexpr uint32_t iid = 0x6dddaf5au;

  // Slots 3, 4 and 6 are operations of the host that the system does not call.
  virtual qor::result_t QOR_CALL Slot3() = 0;
  virtual qor::result_t QOR_CALL Slot4() = 0;
  // Keeps the blob under the task's name; the names of what the host stored come back.
  virtual qor::result_t QOR_CALL StoreIocData(const char16_t* taskName, const qor::blob_t& data,
                                              qor::types::vector_t<qor::string16_t>& storedNames) = 0;
  virtual qor::result_t QOR_CALL Slot6() = 0;
  // The blob kept under the task's name.
  virtual qor::result_t QOR_CALL LoadIocData(const char16_t* taskName, qor::blob_t& data) = 0;
};
