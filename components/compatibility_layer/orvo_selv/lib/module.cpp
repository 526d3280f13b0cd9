#include <exception>

#include "qor/class_factory.h"
#include "qor/interfaces/object_factory.h"
#include "tollen_root.h"

namespace {

// Served class ids, in the order the export compares them. Their objects arrive with the
// facade and service objects; until then each factory answers "Not implemented".
constexpr uint32_t served_classes[] = {
    0xa3061b82,  // compatible-settings adapter
    0x1688ad63,  // settings exporter
    0x74c10b45,  // settings importer
    0x91d90686,  // rules converter
    0x61a46b6c,  // compatible-format converter
    0xb2559cea,  // facade
    0xc4039a24,  // settings-manager factory
};
constexpr uint32_t terminate_class = 0xbad1bad1;

}  // namespace

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorGetObjectFactory(qor::IServiceLocator* locator,
                                                                        uint32_t clsid,
                                                                        qor::IObjectFactory** out) {
  const qor::result_t rooted = compatibility_layer::InitializeTollenRoot(locator);
  if (rooted != qor::results::not_implemented) return rooted;

  for (uint32_t served : served_classes)
    if (clsid == served) return qor::ClassFactory<>::Create<qor::UnavailableClassFactory<>>(out);
  if (clsid == terminate_class) std::terminate();
  *out = nullptr;
  return qor::results::not_implemented;
}

extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorCanUnloadModule() { return qor::CanUnloadModule(); }
