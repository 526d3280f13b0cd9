#pragma once

#include "components/compatibility_layer/rules_services.h"
#include "qor/class_factory.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"
#include "schema/structures.h"

namespace compatibility_layer::orvo {

// The object of class 0x1688ad63: writes a rule list to a file through the host's list
// export service, which does the file work. A locator without a tracer fails the creation.
class SettingsExporter : public ISettingsExporter {
 public:
  using interfaces = qor::interface_map<ISettingsExporter>;

  explicit SettingsExporter(qor::ObjectCreationArgs& args) : pair_(args.locator) {}

  // An empty path answers 0x80000046 without asking for the service; the service's
  // look-up failure or negative answer is returned, any other answer gives 0.
#define SETMORPH_EXPORTER_OVERRIDE(id, name, parameters, names, argument_kinds, scope) \
  qor::result_t QOR_CALL name parameters override;
  SETMORPH_ISETTINGSEXPORTER_METHODS(SETMORPH_EXPORTER_OVERRIDE)
#undef SETMORPH_EXPORTER_OVERRIDE

 private:
  dremo_settings_compatibility::LocatorTracerPair pair_;
};

}  // namespace compatibility_layer::orvo
