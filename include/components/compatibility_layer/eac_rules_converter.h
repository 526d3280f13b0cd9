#pragma once

// The application-control rules between their compatibility records and the plain rules XML
// that crosses the host's boundary as a blob.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace compatibility_layer::orvo {

using EacRules =
    qor::types::vector_t<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory>;

struct IEacRulesConverter : qor::IObject {
  static constexpr uint32_t iid = 0x69fc2ec2u;

  // The rules' XML in place of the blob's bytes; on failure the blob keeps them.
  virtual qor::result_t QOR_CALL ConvertRulesToBlob(const EacRules& rules, qor::blob_t* blob) = 0;
  // The rules of the XML, an empty list for an empty blob, in place of the list's rules; on
  // failure the list keeps them.
  virtual qor::result_t QOR_CALL ConvertBlobToRules(const qor::blob_t& blob, EacRules* rules) = 0;
};

}  // namespace compatibility_layer::orvo
