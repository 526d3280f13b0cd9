#pragma once

#include "qor/interfaces/groot_provider.h"
#include "qor/interfaces/service_locator.h"

namespace compatibility_layer {

// The older framework's root, fetched once by the module's first successful
// qorGetObjectFactory; null until then.
tollen::Root* TollenRoot();

// Fetches the root through the locator's IGRootProvider unless it is already held.
// Answers 0x80000043 ("go on") when the root is held, else the mapped failure, traced
// under "groot_initializer"; 0x80000046 for a null locator while the root is still needed.
qor::result_t InitializeTollenRoot(qor::IServiceLocator* locator);

}  // namespace compatibility_layer
