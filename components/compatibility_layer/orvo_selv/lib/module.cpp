/*
 * Exports the entry points through which the host obtains this module's class factories and asks
 * whether the module may be unloaded. qorGetObjectFactory maps a class id to the factory of one
 * implementation. The tollen root is initialized for the given locator before any id is looked at.
 * A failed initialization is returned before the id is looked at, and an unknown id answers
 * not_implemented with a null factory.
 */
#include <exception>

#include "compatible_format_converter_impl.h"
#include "compatible_settings_adapter_impl.h"
#include "eac_rules_converter.h"
#include "qor/class_factory.h"
#include "qor/interfaces/object_factory.h"
#include "settings_compatibility_facade_factory.h"
#include "settings_exporter_impl.h"
#include "settings_importer_impl.h"
#include "settings_manager_factory.h"
#include "tollen_root.h"

namespace {

// The class ids compared in qorGetObjectFactory; each maps to exactly one factory.
constexpr uint32_t facade_class = 0xb2559cea;
constexpr uint32_t settings_manager_factory_class = 0xc4039a24;
constexpr uint32_t rules_converter_class = 0x91d90686;
constexpr uint32_t settings_exporter_class = 0x1688ad63;
constexpr uint32_t settings_importer_class = 0x74c10b45;
constexpr uint32_t format_converter_class = 0x61a46b6c;
constexpr uint32_t compatible_settings_adapter_class = 0xa3061b82;
constexpr uint32_t terminate_class = 0xbad1bad1;

}  // namespace

// A null out-pointer is refused before the root is touched. After that, every call initializes the
// root, even a call with an unknown id.
extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorGetObjectFactory(qor::IServiceLocator* locator,
                                                                        uint32_t clsid,
                                                                        qor::IObjectFactory** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  const qor::result_t rooted = compatibility_layer::InitializeTollenRoot(locator);
  if (qor::failed(rooted)) return rooted;

  if (clsid == compatible_settings_adapter_class)
    return qor::ClassFactory<>::Create<qor::Object2Factory<compatibility_layer::CompatibleSettingsAdapter>>(out);
  // The facade's factory is built around the factory function rather than an object type, unlike
  // the other classes.
  if (clsid == facade_class)
    return qor::ClassFactory<>::Create<
        qor::ObjectClsid2Factory<&dremo_settings_compatibility::SettingsCompatibilityFacadeFactory>>(out);
  if (clsid == settings_manager_factory_class)
    return qor::ClassFactory<>::Create<qor::Object2Factory<dremo_settings_compatibility::SettingsManagerFactory>>(out);
  if (clsid == rules_converter_class)
    return qor::ClassFactory<>::Create<qor::Object2Factory<compatibility_layer::orvo::EacRulesConverter>>(out);
  if (clsid == settings_exporter_class)
    return qor::ClassFactory<>::Create<qor::Object2Factory<compatibility_layer::orvo::SettingsExporter>>(out);
  if (clsid == settings_importer_class)
    return qor::ClassFactory<>::Create<qor::Object2Factory<compatibility_layer::orvo::SettingsImporter>>(out);
  if (clsid == format_converter_class)
    return qor::ClassFactory<>::Create<qor::Object2Factory<compatibility_layer::CompatibleFormatConverterImpl>>(out);
  // This id ends the process instead of returning a result.
  if (clsid == terminate_class) std::terminate();
  *out = nullptr;
  return qor::results::not_implemented;
}

// The unload answer is left entirely to qor::CanUnloadModule.
extern "C" QOR_MODULE_EXPORT qor::result_t QOR_CALL qorCanUnloadModule() { return qor::CanUnloadModule(); }
