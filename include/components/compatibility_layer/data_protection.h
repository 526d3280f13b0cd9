#pragma once

#include <cstdint>

#include "qor/interfaces/byte_range.h"
#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

// Protection of texts that the product keeps for this machine.
struct IDataProtection : qor::IObject {
  static constexpr uint32_t iid = 0x11fd027eu;

  // Modes of TransformStoredText.
  static constexpr uint32_t on_save = 0;
  static constexpr uint32_t on_load = 1;

  // 0 on success.
  virtual qor::result_t QOR_CALL ProtectData(const qor::byte_range_t& plain, qor::blob_t* protectedData) = 0;
  virtual qor::result_t QOR_CALL UnprotectData(const qor::byte_range_t& protectedData, qor::string16_t* plain) = 0;
  // A negative result on load: the stored text cannot be decrypted.
  virtual qor::result_t QOR_CALL TransformStoredText(qor::string16_t* text, uint32_t mode) = 0;
};
