/*
 * Runs a creation function for the class factories and turns a missing object into
 * CreateInstanceException.
 */
#include "qor/class_factory.h"

#include "qor/exception/exception.h"
#include "qor/objptr.h"

namespace qor {

namespace {
constexpr const char* factory_file = "factory";
constexpr int32_t creation_failed_line = 355;
}  // namespace

IObject* CreateThrough(CreationFunction create, IServiceLocator* locator) {
  const objptr_t<IServiceLocator> referenced(locator);
  const CreationResult created = create(referenced.get());
  if (created.object == nullptr) {
    // A null object that comes with a success code still throws, with the unexpected result in
    // place of that code.
    const result_t failure = failed(created.result) ? created.result : results::unexpected;
    throw CreateInstanceException(0, failure, factory_file, creation_failed_line);
  }
  return created.object;
}

}  // namespace qor
