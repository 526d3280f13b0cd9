#include "qor/interfaces/object_factory.h"

// No class is served yet: every class id answers "Not implemented".
extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorGetObjectFactory(qor::IServiceLocator* /*locator*/,
                                                                        uint32_t /*clsid*/,
                                                                        qor::IObjectFactory** out) {
  if (out) *out = nullptr;
  return qor::results::not_implemented;
}

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorCanUnloadModule() { return qor::results::ok; }
