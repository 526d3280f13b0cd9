/*
 * Creates an object of a module's class by asking the module for that class's factory, then asking
 * the factory for the interface, then releasing the factory. A failing step leaves its answer in
 * `result` and prints one line.
 */
#include "module_object.h"

#include <cstdio>

#include "qor/interfaces/object_factory.h"

void* CreateObject(const qorhost::Module& module, qor::IServiceLocator* locator, uint32_t clsid, uint32_t iid,
                   qor::result_t& result) {
  qor::IObjectFactory* factory = nullptr;
  result = module.get_object_factory(locator, clsid, &factory);
  void* object = nullptr;
  if (qor::succeeded(result)) {
    result = factory->CreateInstance(locator, iid, &object);
    // The factory is let go whether or not creation succeeded, since only the object is handed
    // back.
    factory->Release();
    // Success without an object is the module's broken answer, not a step that went well.
    if (qor::succeeded(result) && object == nullptr) result = qor::results::unexpected;
  }
  if (qor::failed(result))
    std::printf("qorhost: class 0x%08x not created: 0x%08x\n", clsid, static_cast<unsigned>(result));
  // Any failed step yields null, so callers can test the pointer alone.
  return qor::succeeded(result) ? object : nullptr;
}
