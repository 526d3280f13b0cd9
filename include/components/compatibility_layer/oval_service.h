#pragma once

// The host's OVAL service, which keeps the content and variables of OVAL packages as blobs
// in a storage per owner (the product profile the settings belong to), and the host
// interface that an OVAL scan settings write holds while it stores them.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

// A blob storage opened for one owner; released after each store or load.
struct IOvalBlobStorage : qor::IObject {
  // The product's id for this interface is not known; the id is ours.
  static constexpr uint32_t iid = 0xfb34dcabu;

  // Keeps the data and answers the id it is kept under.
  virtual qor::result_t QOR_CALL Store(const qor::blob_t& data, qor::string8_t& id) = 0;
  // The data kept under the id.
  virtual qor::result_t QOR_CALL Load(const qor::string8_t& id, qor::blob_t& data) = 0;
};

struct IOvalService : qor::IObject {
  static constexpr uint32_t iid = 0xfb34dcaau;

  virtual qor::result_t QOR_CALL OpenBlobStorage(const qor::string8_t& owner, IOvalBlobStorage** storage) = 0;
};

// Held by the write while the packages are stored; the system calls none of its operations.
struct IOvalPackageHost : qor::IObject {
  static constexpr uint32_t iid = 0x6dd4bcbbu;

  virtual qor::result_t QOR_CALL Slot3() = 0;
  virtual qor::result_t QOR_CALL Slot4() = 0;
};
