#pragma once

#include "components/compatibility_layer/eac_rules_converter.h"
#include "qor/class_factory.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"

namespace compatibility_layer::orvo {

// The object of class 0x91d90686. Made with the creation block's locator, whose tracer it
// keeps; a locator without a tracer fails the creation.
class EacRulesConverter : public IEacRulesConverter {
 public:
  using interfaces = qor::interface_map<IEacRulesConverter>;

  explicit EacRulesConverter(qor::ObjectCreationArgs& args) : pair_(args.locator) {}

  // Every failure is traced at 300 and answered as its result code, the output left as it
  // was; a null output answers 0x80000046.
  qor::result_t QOR_CALL ConvertRulesToBlob(const EacRules& rules, qor::blob_t* blob) override;
  qor::result_t QOR_CALL ConvertBlobToRules(const qor::blob_t& blob, EacRules* rules) override;

 private:
  dremo_settings_compatibility::LocatorTracerPair pair_;
};

}  // namespace compatibility_layer::orvo
