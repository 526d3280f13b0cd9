#pragma once

// A new object of a module's class, made the way the host makes it: through the module's
// object factory.
#include <cstdint>

#include "qor/interfaces/service_locator.h"
#include "qorhost/module_loader.h"

// The object asked for `iid`, or null after a line naming the class and the failure; `result`
// gets the answer of the step that failed (0x80000040 for a factory that answers success and
// no object), or success.
void* CreateObject(const qorhost::Module& module, qor::IServiceLocator* locator, uint32_t clsid, uint32_t iid,
                   qor::result_t& result);
