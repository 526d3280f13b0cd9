#pragma once

#include "components/compatibility_layer/rules_services.h"
#include "qor/class_factory.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"
#include "schema/structures.h"

namespace compatibility_layer::orvo {

// The object of class 0x74c10b45: fills a rule list from a file through the host's list
// import service, which does the file work. A locator without a tracer fails the creation.
class SettingsImporter : public ISettingsImporter {
 public:
  using interfaces = qor::interface_map<ISettingsImporter>;

  explicit SettingsImporter(qor::ObjectCreationArgs& args) : pair_(args.locator) {}

  // An empty path answers 0x80000046 without asking for the service; the service's
  // look-up failure or negative answer is returned, any other answer gives 0.
#define SETMORPH_IMPORTER_OVERRIDE(id, name, parameters, names, argument_kinds, scope) \
  qor::result_t QOR_CALL name parameters override;
  SETMORPH_ISETTINGSIMPORTER_METHODS(SETMORPH_IMPORTER_OVERRIDE)
#undef SETMORPH_IMPORTER_OVERRIDE

 private:
  dremo_settings_compatibility::LocatorTracerPair pair_;
};

}  // namespace compatibility_layer::orvo
