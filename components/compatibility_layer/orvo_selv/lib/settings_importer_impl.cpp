/*
 * Implements every method of the settings importer interface through one template that fills the
 * caller's item list from a named file using the list import service. When the tracer takes 700,
 * the call runs inside a trace scope named after ImportImpl and the path is traced in quotes. Any
 * exception is caught and becomes a result traced under the same name.
 */
#include "settings_importer_impl.h"

#include "qor/exception/handle_exception.h"
#include "qor/trace/trace_scope.h"
#include "qor/trace/trace_level.h"
#include "rule_list_service_call.h"

namespace compatibility_layer::orvo {

namespace {

constexpr const char importer_file[] = "components/compatibility_layer/orvo_selv/lib/settings_importer_impl";
constexpr int32_t empty_path_line = 22;
constexpr int32_t lookup_line = 25;
constexpr int32_t import_line = 26;
constexpr int32_t call_level = 700;
constexpr char import_impl_name[] = "compatibility_layer::orvo::`anonymous-namespace'::ImportImpl";
constexpr char16_t import_impl_scope[] = u"compatibility_layer::orvo::`anonymous-namespace'::ImportImpl";

constexpr ListServiceSite import_site{importer_file, lookup_line, import_line, "impl->ImportList(filePath, list)",
                                      import_impl_name, " ImportList failed"};

template <typename Item>
qor::result_t ImportImpl(const dremo_settings_compatibility::LocatorTracerPair& pair, const qor::string16_t& filePath,
                         qor::types::vector_t<Item>* items) {
  qor::ITracer* tracer = pair.tracer.get();
  try {
    qor::trace_scope_t scope;
    if (qor::IsTraceLevelEnabled(tracer, call_level)) scope.start(pair.tracer, import_impl_scope);
    qor::trace_parts(tracer, call_level, "filePath = \"", filePath, "\"");
    // The empty path is checked before the null list, so a call with both problems answers the
    // empty-path refusal.
    if (filePath.empty()) return RefuseEmptyPath(tracer, importer_file, empty_path_line);
    if (items == nullptr) return qor::results::invalid_argument;
    return CallListService<IListImportService>(pair.locator.get(), tracer, import_site,
                                               [&](IListImportService& impl) {
                                                 // The list goes to the service by pointer, tagged
                                                 // with the item type's serialization id, so the
                                                 // service works on the caller's vector itself rather
                                                 // than on a copy.
                                                 return impl.ImportList(filePath, StructListRef{items, schema::ser_id_v<Item>});
                                               });
  } catch (...) {
    return qor::TraceCurrentException(tracer, import_impl_name);
  }
}

}  // namespace

// Each generated method must name its parameters filePath and items; the item type is deduced from
// items.
#define SETMORPH_IMPORTER_METHOD(id, name, parameters, names, argument_kinds, scope) \
  qor::result_t SettingsImporter::name parameters { return ImportImpl(pair_, filePath, items); }
SETMORPH_ISETTINGSIMPORTER_METHODS(SETMORPH_IMPORTER_METHOD)
#undef SETMORPH_IMPORTER_METHOD

}  // namespace compatibility_layer::orvo
