/*
 * Runs libxml2's parser initialisation at most once per process; std::call_once makes concurrent
 * first callers wait.
 */
#include "appcontrol/xml/libxml_init.h"

#include <libxml/parser.h>

#include <mutex>

namespace appcontrol::import_export {

void InitLibxml() noexcept {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
}

}  // namespace appcontrol::import_export
