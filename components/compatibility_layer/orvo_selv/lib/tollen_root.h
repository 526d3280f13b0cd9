#pragma once

#include "qor/interfaces/groot_provider.h"
#include "qor/interfaces/service_locator.h"

namespace compatibility_layer {

// The older framework's root, fetched once by the module's first successful
// qorGetObjectFactory; null until then.
tollen::Root* TollenRoot();

// Fetches the root through the locator's IGRootProvider unless it is already held.
// Answers 0 when the root is held, else a failure code, traced under "groot_initializer";
// 0x80000046 for a null locator while the root is still needed. Success is the only "go on":
// any code the host fails with, 0x80000043 included, is a failure for the caller.
qor::result_t InitializeTollenRoot(qor::IServiceLocator* locator);

}  // namespace compatibility_layer
