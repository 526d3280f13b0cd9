/*
 * Declares the factory through which a module creates objects by interface id with a service
 * locator. Also declares the two C function types a module exports: one yields a factory per class
 * id, one asks whether unloading is allowed.
 */
#pragma once

#include "qor/interfaces/object.h"
#include "qor/interfaces/service_locator.h"

namespace qor {

struct IObjectFactory : IObject {
  static constexpr uint32_t iid = 0x80077a33u;

  virtual result_t QOR_CALL CreateInstance(IServiceLocator* locator, uint32_t iid, void** out) = 0;
};

}  // namespace qor

// The two exports of every module.
extern "C" {
using qorGetObjectFactory_fn = qor::result_t QOR_CALL (*)(qor::IServiceLocator* locator, uint32_t clsid,
                                                         qor::IObjectFactory** out);
using qorCanUnloadModule_fn = qor::result_t QOR_CALL (*)();
}
