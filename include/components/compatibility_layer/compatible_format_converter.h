#pragma once

// Converts one product structure of the older framework into its compatibility structure and
// back, inside the host's process: the caller lends the product structure itself.
#include <cstdint>

#include "qor/any_struct.h"
#include "qor/interfaces/object.h"

class cSerStruct;

namespace compatibility_layer {

struct ICompatibleFormatConverter : qor::IObject {
  static constexpr uint32_t iid = 0x70e6f5b1u;

  virtual qor::result_t QOR_CALL ConvertToCompatibleFormat(uint32_t settingsId, const cSerStruct* productSettings,
                                                           qor::anydescrptr_holder_t* settings) = 0;
  virtual qor::result_t QOR_CALL ConvertFromCompatibleFormat(uint32_t settingsId,
                                                             const qor::anydescrptr_holder_t& settings,
                                                             cSerStruct* productSettings) = 0;
};

}  // namespace compatibility_layer
