/*
 * Routes task statistics conversion both ways through two ordered maps built from the constant
 * tables below. The forward map is keyed by the product record's serialization id, the reverse map
 * by the compatibility structure's. Each Convert traces the id at level 700, then looks it up. On
 * a hit it hands over to that kind's routine. On a miss it traces at level 500 and converts only
 * the common part, so a kind without a routine is not an error for the caller.
 */
#include "converters/statistics/statistics_conversion.h"

#include <cstdint>
#include <iterator>

#include "converters/statistics/statistics_frame.h"
#include "converters/statistics/statistics_routines.h"
#include "qor/objclient.h"
#include "qor/text/format_spec.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility::orvo::statistics {

namespace {

// Prefix written into every trace line from both Convert overloads.
constexpr const char convert_name[] = "dremo_settings_compatibility::orvo::statistics::Convert";
// Level of the entry trace line; the miss is traced at the lower missing_converter_level.
constexpr int32_t calls_level = 700;
constexpr int32_t missing_converter_level = 500;

// One row of the forward table; the look-up uses productId only, while taskType is just carried
// into the entry.
struct TollenToLayerRow {
  const char* taskType;
  uint32_t productId;
  TollenToLayerConverter converter;
};

// In this order; of the three installation-change rows the first is kept.
constexpr TollenToLayerRow tollen_to_layer_rows[] = {
    {"ods", 0xbf7e6000, ConvertOnDemandScan},
    {"oas", 0xbf7f6000, ConvertOnAccessScan},
    {"inventory", 0x145a59a6, ConvertInventoryScan},
    {"updater", 0xcf2623a5, ConvertUpdater},
    {"integrity_check", 0xb8541968, ConvertIntegrityCheck},
    {"fde", 0x9fff6000, ConvertDiskEncryption},
    {"fle", 0xa1bd6000, ConvertFileEncryption},
    {"xdr_response_task_type_run_program", 0x321922b3, ConvertRunProgram},
    {"xdr_response_task_type_quarantine_file", 0x71f51969, ConvertQuarantineFile},
    {"xdr_response_task_type_delete_file", 0xac587bca, ConvertDeleteFile},
    {"modifyinst", 0xc7752e57, ConvertModifyInstallation},
    {"sigma_events_monitoring", 0xe9d2f812, ConvertSigmaEventsMonitoring},
    {"modifyinst_selv", 0xc7752e57, ConvertModifyInstallation},
    {"modifyinst_orvo", 0xc7752e57, ConvertModifyInstallation},
    {"ovalscan", 0x7cbf4770, ConvertOvalReport},
    {"log_inspector", 0xdd9e9776, ConvertLogInspector},
    {"ids", 0xafaa85a7, ConvertNetworkThreatProtection},
    {"DeviceControl", 0x0bb46000, ConvertDeviceControl},
    {"DeviceControlInventory", 0xb47900ff, ConvertDeviceControlInventory},
    {"PlcInvestigateTask", 0xa52837bc, ConvertPlcInvestigator},
    {"PlcCheckTask", 0xb4deb355, ConvertPlcChecker},
    {"EntAppControl", 0xc3b5077f, ConvertApplicationControl},
    {"Firewall", 0xbf8d1600, ConvertFirewall},
    {"sim_on_demand", 0x6a18b9c0, ConvertIntegritySnapshot},
    {"amsi", 0x8d64dcba, ConvertAmsi},
    {"perf_analyzer", 0xec68653b, ConvertPerfAnalyzer},
};

struct LayerToTollenRow {
  uint32_t serId;
  LayerToTollenConverter converter;
};

// Reverse table, keyed by the compatibility serialization id; its sixteen keys are all distinct,
// so every row lands in the map. Kinds that appear only in the forward table, such as ovalscan or
// fle, take the common-part path on the way back.
constexpr LayerToTollenRow layer_to_tollen_rows[] = {
    {0xc2b4c0c1, ConvertOnAccessScanBack},
    {0x5001116e, ConvertOnDemandScanBack},
    {0x85177074, ConvertLogInspectorBack},
    {0x5ecf1380, ConvertNetworkThreatProtectionBack},
    {0x317398a0, ConvertDeviceControlBack},
    {0xec050e84, ConvertDeviceControlInventoryBack},
    {0x67cbcf5b, ConvertPlcInvestigatorBack},
    {0xc8ff9d26, ConvertPlcCheckerBack},
    {0x1ccb05b2, ConvertIntegrityCheckBack},
    {0x7d3ecad0, ConvertApplicationControlBack},
    {0xd395c6da, ConvertFirewallBack},
    {0xc2503766, ConvertUpdaterBack},
    {0xaa1e97fd, ConvertIntegritySnapshotBack},
    {0x4c22612e, ConvertAmsiBack},
    {0xde75c393, ConvertPerfAnalyzerBack},
    {0x2a6b92d4, ConvertDiskEncryptionBack},
};

// try_emplace never overwrites a key already present, and that is what keeps the first of the rows
// sharing 0xc7752e57. Reordering those rows would change which task type is stored for that id.
TollenToLayerRegistry BuildTollenToLayer() {
  TollenToLayerRegistry registry;
  for (const TollenToLayerRow& row : tollen_to_layer_rows)
    registry.try_emplace(row.productId, TollenToLayerEntry{row.converter, row.taskType});
  return registry;
}

LayerToTollenRegistry BuildLayerToTollen() {
  LayerToTollenRegistry registry;
  // No key repeats here, so try_emplace and insert would give the same map.
  for (const LayerToTollenRow& row : layer_to_tollen_rows) registry.try_emplace(row.serId, row.converter);
  return registry;
}

// The common part alone, for a kind without a routine of its own.
qor::anydescrptr_holder_t ConvertCommon(qor::IServiceLocator* locator, const cTaskStatistics& statistics) {
  Statistics::Common common{};
  // ReadCommon takes the base cTaskStatistics, so it works on a product record of any kind.
  detail::ReadCommon(statistics, common);
  // The allocator is fetched on this path only when no routine was found, so one call fetches it
  // once.
  const qor::objptr_t<qor::IAllocator> allocator = qor::GetInterface<qor::IAllocator>(locator);
  return detail::Wrap(locator, allocator.get(), common);
}

}  // namespace

// Built at the first call rather than while the module loads, where memory that runs out
// would have no caller to answer.
const TollenToLayerRegistry& TollenToLayer() {
  // A function-local static is initialized once, thread-safely. If the build throws, the static
  // stays uninitialized and the next call tries again.
  static const TollenToLayerRegistry registry = BuildTollenToLayer();
  return registry;
}

const LayerToTollenRegistry& LayerToTollen() {
  static const LayerToTollenRegistry registry = BuildLayerToTollen();
  return registry;
}

qor::anydescrptr_holder_t Convert(qor::IServiceLocator* locator, const cTaskStatistics& statistics) {
  const qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  // The product record's own serialization id is the key into the forward map.
  const uint32_t id = statistics.GetSerId();
  qor::trace_parts(tracer.get(), calls_level, convert_name, " tollen -> layer: ", qor::text::hex_id_t(id));
  const TollenToLayerRegistry& registry = TollenToLayer();
  const auto found = registry.find(id);
  if (found == registry.end()) {
    qor::trace_parts(tracer.get(), missing_converter_level, convert_name,
                     "Cannot find statistics compatibility converter for tollen struct: ", qor::text::hex_id_t(id));
    return ConvertCommon(locator, statistics);
  }
  // Fetched only after a hit, so a miss does not fetch it twice.
  const qor::objptr_t<qor::IAllocator> allocator = qor::GetInterface<qor::IAllocator>(locator);
  return found->second.converter(locator, allocator.get(), statistics);
}

void Convert(qor::IServiceLocator* locator, const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  const qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  // The holder's serialization id is the key into the reverse map.
  const uint32_t id = statistics.get_anyptr().serId;
  qor::trace_parts(tracer.get(), calls_level, convert_name, " layer -> tollen: ", qor::text::hex_id_t(id));
  const LayerToTollenRegistry& registry = LayerToTollen();
  const auto found = registry.find(id);
  // On a miss, HeldCommon looks for Common along the held structure's base chain. If the structure
  // has no common part it throws and out is not written.
  if (found == registry.end()) {
    qor::trace_parts(tracer.get(), missing_converter_level, convert_name,
                     "Cannot find statistics compatibility converter for layer struct: ", qor::text::hex_id_t(id));
    detail::WriteCommon(detail::HeldCommon(statistics), out);
    return;
  }
  found->second(statistics, out);
}

}  // namespace dremo_settings_compatibility::orvo::statistics
