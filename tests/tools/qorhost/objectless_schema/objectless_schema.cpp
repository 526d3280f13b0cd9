// A schema module that is broken in one way: each of its factories answers success and gives
// no object, for the test that the host does not take that for a table it served.
#include <cstdint>

#include "qor/interfaces/object_factory.h"

namespace {

class ObjectlessFactory final : public qor::IObjectFactory {
 public:
  uint32_t QOR_CALL AddRef() override { return 1; }
  uint32_t QOR_CALL Release() override { return 1; }
  qor::result_t QOR_CALL QueryInterface(uint32_t, void** out) override {
    *out = this;
    return qor::results::ok;
  }
  qor::result_t QOR_CALL CreateInstance(qor::IServiceLocator*, uint32_t, void** out) override {
    *out = nullptr;
    return qor::results::ok;
  }
};

ObjectlessFactory factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) qor::result_t QOR_CALL qorGetObjectFactory(qor::IServiceLocator*,
                                                                                              uint32_t,
                                                                                              qor::IObjectFactory** out) {
  *out = &factory;
  return qor::results::ok;
}

extern "C" __attribute__((visibility("default"))) qor::result_t QOR_CALL qorCanUnloadModule() {
  return qor::results::ok;
}
