/*
 * Implements every method of the settings exporter interface through one template that writes the
 * caller's item list to a named file using the list export service. Each generated method passes
 * its qualified name as the operation traced at 700, along with the file path and its items.
 * ExportImpl refuses an empty path, then hands the service a reference to the list tagged with the
 * item type's serialization id. Any exception is caught and becomes a result traced under
 * ExportImpl's name.
 */
#include "settings_exporter_impl.h"

#include "qor/exception/handle_exception.h"
#include "rule_list_service_call.h"

namespace compatibility_layer::orvo {

namespace {

constexpr const char exporter_file[] = "components/compatibility_layer/orvo_selv/lib/settings_exporter_impl";
constexpr int32_t empty_path_line = 17;
constexpr int32_t lookup_line = 18;
constexpr int32_t export_line = 19;
constexpr int32_t call_level = 700;
constexpr char export_impl_name[] = "compatibility_layer::orvo::`anonymous-namespace'::ExportImpl";

// Carries the file and positions reported when the service look-up or the export call fails,
// together with the call text and the failure suffix.
constexpr ListServiceSite export_site{exporter_file, lookup_line, export_line, "impl->ExportList(filePath, list)",
                                      export_impl_name, " ExportList failed"};

// An empty path is refused as the importer refuses it: no service is asked to write a
// file without a name.
template <typename Item>
qor::result_t ExportImpl(const dremo_settings_compatibility::LocatorTracerPair& pair, const char* operation,
                         const qor::string16_t& filePath, const qor::types::vector_t<Item>& items) {
  qor::ITracer* tracer = pair.tracer.get();
  try {
    qor::trace_parts(tracer, call_level, operation, " filePath=", filePath, " size=",
                     static_cast<uint32_t>(items.size()));
    if (filePath.empty()) return RefuseEmptyPath(tracer, exporter_file, empty_path_line);
    return CallListService<IListExportService>(
        pair.locator.get(), tracer, export_site, [&](IListExportService& impl) {
          return impl.ExportList(filePath, StructListRef{const_cast<qor::types::vector_t<Item>*>(&items), schema::ser_id_v<Item>});
        });
  } catch (...) {
    return qor::TraceCurrentException(tracer, export_impl_name);
  }
}

}  // namespace

// Each generated method must name its parameters filePath and items; Item is deduced from the
// items vector.
#define SETMORPH_EXPORTER_METHOD(id, name, parameters, names, argument_kinds, scope)                          \
  qor::result_t SettingsExporter::name parameters {                                                          \
    return ExportImpl(pair_, "compatibility_layer::orvo::SettingsExporter::" #name, filePath, items);        \
  }
SETMORPH_ISETTINGSEXPORTER_METHODS(SETMORPH_EXPORTER_METHOD)
#undef SETMORPH_EXPORTER_METHOD

}  // namespace compatibility_layer::orvo
