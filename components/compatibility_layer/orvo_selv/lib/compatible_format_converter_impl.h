#pragma once

#include "components/compatibility_layer/compatible_format_converter.h"
#include "qor/class_factory.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"

namespace compatibility_layer {

// The object of class 0x61a46b6c, over the firewall settings manager's conversions (the one
// settings id it serves). A locator without a tracer fails the creation.
class CompatibleFormatConverterImpl : public ICompatibleFormatConverter {
 public:
  using interfaces = qor::interface_map<ICompatibleFormatConverter>;

  explicit CompatibleFormatConverterImpl(qor::ObjectCreationArgs& args) : pair_(args.locator) {}

  // Another settings id, product structure or compatibility structure answers 0x80000151;
  // every failure leaves the output as it was.
  qor::result_t QOR_CALL ConvertToCompatibleFormat(uint32_t settingsId, const cSerStruct* productSettings,
                                                   qor::anydescrptr_holder_t* settings) override;
  qor::result_t QOR_CALL ConvertFromCompatibleFormat(uint32_t settingsId, const qor::anydescrptr_holder_t& settings,
                                                     cSerStruct* productSettings) override;

 private:
  dremo_settings_compatibility::LocatorTracerPair pair_;
};

}  // namespace compatibility_layer
