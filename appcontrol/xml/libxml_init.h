#pragma once

namespace appcontrol::import_export {

// Initialises libxml2 once per process. It is never cleaned up: the host may use libxml2 too.
void InitLibxml() noexcept;

}  // namespace appcontrol::import_export
