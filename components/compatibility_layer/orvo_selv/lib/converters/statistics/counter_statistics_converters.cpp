// The statistics whose product record is flat: counters, times, a few texts and at most one
// list of task results. Most continue after the common part with the same members on both
// sides, so one row of member pairs describes both directions.
#include <cstdint>
#include <span>
#include <utility>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converters/statistics/statistics_frame.h"
#include "converters/statistics/statistics_routines.h"
#include "helpers/hash_helpers.h"
#include "qor/text/base64.h"

namespace dremo_settings_compatibility::orvo::statistics {

namespace {

using detail::As;
using detail::Held;
using detail::Target;
using detail::Wrap;

// One value between a product member and a compatibility field.
template <typename From, typename To>
void Copy(const From& from, To& to) {
  // Numeric members convert by static_cast. The non-template overloads below win for strings and
  // snapshot counters, because a non-template is preferred over an equally good template.
  to = static_cast<To>(from);
}
// Product text to UTF-16 through ToQorString.
void Copy(const cStringObj& from, qor::string16_t& to) { tq_qor::ToQorString(from, to); }
// Back to product text, cut at the first zero: a string "ab\0cd" is stored as "ab".
void Copy(const qor::string16_t& from, cStringObj& to) { to = tq_qor::ToTollenStringUpToFirstZero(from); }
void Copy(const cSnapshotCounters& from, Statistics::SnapshotChangesCounters& to) {
  // The five values are assigned in the declaration order of SnapshotChangesCounters, so they line
  // up only while its members keep the order the overload below names: changed, created, deleted,
  // unchanged, errors.
  to = {from.m_changed, from.m_created, from.m_deleted, from.m_unchanged, from.m_errors};
}
void Copy(const Statistics::SnapshotChangesCounters& from, cSnapshotCounters& to) {
  to.m_changed = from.changedCount;
  to.m_created = from.createdCount;
  to.m_deleted = from.deletedCount;
  to.m_unchanged = from.unchangedCount;
  to.m_errors = from.errorCount;
}

// Binds one product member to one compatibility member through member pointers. Read and Write
// call Copy in opposite directions, so the overload chosen depends on the member types on each
// side.
template <auto ProductMember, auto CompatibilityMember>
struct Pair {
  template <typename P, typename C>
  static void Read(const P& product, C& converted) {
    Copy(product.*ProductMember, converted.*CompatibilityMember);
  }
  template <typename C, typename P>
  static void Write(const C& converted, P& product) {
    Copy(converted.*CompatibilityMember, product.*ProductMember);
  }
};

// Decides whether Forward fills the shared statistics part with ReadCommon or leaves it at the
// zero given by value initialization.
enum class CommonPart { converted, left_zero };

// A product structure P and a compatibility structure C whose members pair up one by one.
template <typename P, typename C, CommonPart common, typename... Pairs>
struct FlatRow {
  // Builds C from the product structure: the common part first when the row asks for it, then
  // every pair in the order listed. Wrap then packs the result for the given locator and
  // allocator.
  static qor::anydescrptr_holder_t Forward(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                           const cTaskStatistics& statistics) {
    const P& product = As<P>(statistics);
    // Value initialization zeroes every member that no pair fills, and with left_zero the common
    // part as well.
    C converted{};
    if constexpr (common == CommonPart::converted) detail::ReadCommon(product, converted);
    (Pairs::Read(product, converted), ...);
    return Wrap(locator, allocator, converted);
  }
  // Writes the common part whatever the row's CommonPart says, then each pair back into the
  // product structure that Target gives.
  static void Reverse(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
    const C& converted = Held<C>(statistics);
    P& product = Target<P>(out);
    detail::WriteCommon(converted, product);
    (Pairs::Write(converted, product), ...);
  }
};

// The on-demand, on-access and inventory scans share these eight members; the compatibility name
// numScaned is used as it stands.
template <typename P, typename C>
using ProtectionRow =
    FlatRow<P, C, CommonPart::converted, Pair<&P::m_numScanned, &C::numScaned>,
            Pair<&P::m_numDetected, &C::numDetected>, Pair<&P::m_numDetectedExact, &C::numDetectedExact>,
            Pair<&P::m_numDisinfected, &C::numDisinfected>, Pair<&P::m_numDeleted, &C::numDeleted>,
            Pair<&P::m_numScanErrors, &C::numScanErrors>, Pair<&P::m_curCancelId, &C::curCancelId>,
            Pair<&P::m_curObject, &C::curObject>>;

// The on-access and on-demand scans are written back into either scan's record.
template <typename C>
void WriteProtection(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  // A record based on cStructBF7F6000 takes that row and any other record takes the
  // cStructBF7E6000 row. The choice depends on the record, not on C, so either compatibility scan
  // type can be written into either record.
  if (out.IsBasedOn(cStructBF7F6000::ser_id)) return ProtectionRow<cStructBF7F6000, C>::Reverse(statistics, out);
  ProtectionRow<cStructBF7E6000, C>::Reverse(statistics, out);
}

using S = cStructCF2623A5;
using UpdaterRow = FlatRow<S, Statistics::Updater, CommonPart::converted,
                           Pair<&S::m_downloadedSizeTotal, &Statistics::Updater::downloadedSizeTotal>,
                           Pair<&S::m_downloadSpeed, &Statistics::Updater::downloadSpeed>,
                           Pair<&S::m_selectedSource, &Statistics::Updater::selectedSource>,
                           Pair<&S::m_fileName, &Statistics::Updater::fileName>>;

using IntegrityCheckRow = FlatRow<cStructB8541968, Statistics::IntegrityCheck, CommonPart::converted,
                                  Pair<&cStructB8541968::m_scannedFiles, &Statistics::IntegrityCheck::scannedFiles>,
                                  Pair<&cStructB8541968::m_invalidFiles, &Statistics::IntegrityCheck::invalidFiles>>;

using DeleteFileRow =
    FlatRow<cStructAC587BCA, Statistics::DeleteFileResult, CommonPart::converted,
            Pair<&cStructAC587BCA::m_operationResult, &Statistics::DeleteFileResult::operationResult>>;

using ModifyInstallationRow =
    FlatRow<cStructC7752E57, Statistics::ModifyInstallation, CommonPart::left_zero,
            Pair<&cStructC7752E57::m_errorDescription, &Statistics::ModifyInstallation::errorDescription>>;

// Two pairs shared by the Sigma and Log Inspector statistics, which differ only in whether Forward
// reads the common part: Sigma leaves it zero, Log Inspector converts it.
template <typename P, typename C, CommonPart common>
using RulesDetectedRow = FlatRow<P, C, common, Pair<&P::m_rulesDetected, &C::rulesDetected>,
                                 Pair<&P::m_lastRuleDetected, &C::lastRuleDetectedDateTime>>;
using SigmaRow = RulesDetectedRow<cStructE9D2F812, Statistics::SigmaEventsMonitoring, CommonPart::left_zero>;
using LogInspectorRow = RulesDetectedRow<cStructDD9E9776, Statistics::LogInspector, CommonPart::converted>;

using D = cStruct0BB46000;
using DC = Statistics::DeviceControl;
using DeviceControlRow =
    FlatRow<D, DC, CommonPart::converted, Pair<&D::m_allowedDeviceConnections, &DC::allowedDeviceConnections>,
            Pair<&D::m_allowedWiFiConnections, &DC::allowedWiFiConnections>,
            Pair<&D::m_blockedDeviceConnections, &DC::blockedDeviceConnections>,
            Pair<&D::m_lastBlockedDeviceConnection, &DC::lastBlockedDeviceConnectionDatetime>,
            Pair<&D::m_blockedWiFiConnections, &DC::blockedWiFiConnections>,
            Pair<&D::m_lastBlockedWiFiConnection, &DC::lastBlockedWiFiConnectionDatetime>>;

using I = cStructB47900FF;
using DCI = Statistics::DeviceControlInventoryTask;
using DeviceControlInventoryRow =
    FlatRow<I, DCI, CommonPart::converted, Pair<&I::m_rulesGenerated, &DCI::rulesGenerated>,
            Pair<&I::m_ruleGenerationErrors, &DCI::ruleGenerationErrors>>;

using PI = cStructA52837BC;
using PlcI = Statistics::PlcInvestigator;
using PlcInvestigatorRow =
    FlatRow<PI, PlcI, CommonPart::converted, Pair<&PI::m_allInvestigated, &PlcI::allPLCInvestigated>,
            Pair<&PI::m_okInvestigated, &PlcI::okPLCInvestigated>,
            Pair<&PI::m_errorInvestigated, &PlcI::errorPLCInvestigated>>;

using PC = cStructB4DEB355;
using PlcC = Statistics::PlcChecker;
using PlcCheckerRow = FlatRow<PC, PlcC, CommonPart::converted, Pair<&PC::m_okIntegrity, &PlcC::okPLCIntegrity>,
                              Pair<&PC::m_failIntegrity, &PlcC::failPLCIntegrity>,
                              Pair<&PC::m_errorIntegrity, &PlcC::errorPLCIntegrity>,
                              Pair<&PC::m_lastDetect, &PlcC::lastDetectDate>>;

using A = cStructC3B5077F;
using EAC = Statistics::EnterpriseApplicationControl;
using ApplicationControlRow =
    FlatRow<A, EAC, CommonPart::converted, Pair<&A::m_allowed, &EAC::allowed>,
            Pair<&A::m_lastAllowed, &EAC::lastAllowedDate>, Pair<&A::m_blocked, &EAC::blocked>,
            Pair<&A::m_lastBlocked, &EAC::lastBlockedDate>, Pair<&A::m_testModeAllowed, &EAC::testModeAllowed>,
            Pair<&A::m_testModeLastAllowed, &EAC::testModeLastAllowedDate>,
            Pair<&A::m_testModeBlocked, &EAC::testModeBlocked>,
            Pair<&A::m_testModeLastBlocked, &EAC::testModeLastBlockedDate>>;

using Sim = cStruct6A18B9C0;
using SimC = Statistics::SimOnDemandStatistics;
using IntegritySnapshotRow =
    FlatRow<Sim, SimC, CommonPart::converted, Pair<&Sim::m_fileCounters, &SimC::fileCounters>,
            Pair<&Sim::m_registryCounters, &SimC::registryCounters>,
            Pair<&Sim::m_deviceCounters, &SimC::deviceCounters>,
            Pair<&Sim::m_snapshotCreated, &SimC::snapshotCreated>>;

using Amsi = cStruct8D64DCBA;
using AmsiC = Statistics::AmsiTaskStatistics;
using AmsiRow =
    FlatRow<Amsi, AmsiC, CommonPart::converted, Pair<&Amsi::m_totalObjectsProcessed, &AmsiC::totalObjectsProcessed>,
            Pair<&Amsi::m_totalExactDetects, &AmsiC::totalExactDetectsFound>,
            Pair<&Amsi::m_totalSuspiciousDetects, &AmsiC::totalSuspiciousDetectsFound>,
            Pair<&Amsi::m_totalDetectedResults, &AmsiC::totalDetectedResultCount>>;

// An empty blob gives an empty string without calling the encoder; otherwise the whole blob is
// encoded through a cursor over its bytes.
qor::string8_t Base64Of(const qor::blob_t& bytes) {
  if (bytes.empty()) return {};
  return qor::text::Base64Encode(qor::text::detail::base64_encode_cursor_t(bytes.data(), bytes.data() + bytes.size()));
}

}  // namespace

// Each forward conversion reads its own product structure and returns the filled compatibility
// structure wrapped for the given locator and allocator; most of them are a single row's Forward.
qor::anydescrptr_holder_t ConvertOnDemandScan(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                              const cTaskStatistics& statistics) {
  return ProtectionRow<cStructBF7E6000, Statistics::OnDemandVirusScan>::Forward(locator, allocator, statistics);
}

// On-access statistics read cStructBF7F6000, the structure WriteProtection tests for on the way
// back.
qor::anydescrptr_holder_t ConvertOnAccessScan(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                              const cTaskStatistics& statistics) {
  return ProtectionRow<cStructBF7F6000, Statistics::OnAccessVirusScan>::Forward(locator, allocator, statistics);
}

// Inventory scans reuse the scan row with their own product structure, cStruct145A59A6.
qor::anydescrptr_holder_t ConvertInventoryScan(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                               const cTaskStatistics& statistics) {
  return ProtectionRow<cStruct145A59A6, Statistics::InventoryScan>::Forward(locator, allocator, statistics);
}

// The updater row adds size, speed, source and file name after the common part.
qor::anydescrptr_holder_t ConvertUpdater(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                         const cTaskStatistics& statistics) {
  return UpdaterRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertIntegrityCheck(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                const cTaskStatistics& statistics) {
  return IntegrityCheckRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertRunProgram(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                            const cTaskStatistics& statistics) {
  // Run-program statistics are converted by hand, since they mix counters, texts, flags and binary
  // output.
  const cStruct321922B3& product = As<cStruct321922B3>(statistics);
  Statistics::RunProgram converted{};
  detail::ReadCommon(product, converted);
  converted.exitCode = product.m_exitCode;
  converted.standardOut = product.m_standardOut;
  converted.standardError = product.m_standardError;
  // Any nonzero truncation mark reads as true.
  converted.stdoutTruncated = product.m_stdoutTruncated != 0;
  converted.stderrTruncated = product.m_stderrTruncated != 0;
  // Binary output is carried as Base64 text; an empty one stays an empty string.
  converted.standardOutBin = Base64Of(product.m_standardOutBin);
  converted.standardErrorBin = Base64Of(product.m_standardErrorBin);
  return Wrap(locator, allocator, converted);
}

qor::anydescrptr_holder_t ConvertQuarantineFile(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                const cTaskStatistics& statistics) {
  const cStruct71F51969& product = As<cStruct71F51969>(statistics);
  Statistics::QuarantineFile converted{};
  detail::ReadCommon(product, converted);
  // Room for every result is reserved up front, and the results keep the product order.
  converted.quarantineResults.reserve(static_cast<uint32_t>(product.m_results.size()));
  for (const cQuarantineResultRecord& record : product.m_results) {
    Statistics::QuarantineFileResult& result = converted.quarantineResults.emplace_back();
    result.filePath = record.m_path;
    // A hash is copied only when its presence flag is set; otherwise the field keeps the default
    // it got from value initialization.
    if (record.m_md5Present != 0) result.md5FileHash = platform::helpers::HashToBlob(std::span(record.m_md5));
    if (record.m_sha256Present != 0)
      result.sha256FileHash = platform::helpers::HashToBlob(std::span(record.m_sha256));
    result.objectId = record.m_objectId;
    result.operationResult = record.m_operationResult;
  }
  return Wrap(locator, allocator, converted);
}

qor::anydescrptr_holder_t ConvertDeleteFile(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                            const cTaskStatistics& statistics) {
  return DeleteFileRow::Forward(locator, allocator, statistics);
}

// Only the error description is read; the common part stays zero because the row is left_zero.
qor::anydescrptr_holder_t ConvertModifyInstallation(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                    const cTaskStatistics& statistics) {
  return ModifyInstallationRow::Forward(locator, allocator, statistics);
}

// The Sigma row leaves the common part zero and reads only the rule counters and the last
// detection time.
qor::anydescrptr_holder_t ConvertSigmaEventsMonitoring(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                       const cTaskStatistics& statistics) {
  return SigmaRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertLogInspector(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                              const cTaskStatistics& statistics) {
  return LogInspectorRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertNetworkThreatProtection(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                         const cTaskStatistics& statistics) {
  // Network threat protection is converted by hand because the last-attack time depends on its
  // flag.
  const cStructAFAA85A7& product = As<cStructAFAA85A7>(statistics);
  Statistics::NetworkThreatProtection converted{};
  detail::ReadCommon(product, converted);
  converted.attacksDetected = product.m_attacksDetected;
  converted.hasLastAttack = product.m_hasLastAttack != 0;
  // lastAttack is 0 whenever the flag is clear, whatever m_lastAttack holds; when set, the
  // unsigned time is cast to int64_t.
  converted.lastAttack = converted.hasLastAttack ? static_cast<int64_t>(product.m_lastAttack) : 0;
  return Wrap(locator, allocator, converted);
}

// The device-control row carries allowed and blocked counts for devices and Wi-Fi, each blocked
// count with its last time.
qor::anydescrptr_holder_t ConvertDeviceControl(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                               const cTaskStatistics& statistics) {
  return DeviceControlRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertDeviceControlInventory(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                        const cTaskStatistics& statistics) {
  return DeviceControlInventoryRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertPlcInvestigator(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                 const cTaskStatistics& statistics) {
  return PlcInvestigatorRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertPlcChecker(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                            const cTaskStatistics& statistics) {
  return PlcCheckerRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertApplicationControl(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                    const cTaskStatistics& statistics) {
  return ApplicationControlRow::Forward(locator, allocator, statistics);
}

// Each snapshot counter set goes through the SnapshotChangesCounters overloads of Copy.
qor::anydescrptr_holder_t ConvertIntegritySnapshot(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                   const cTaskStatistics& statistics) {
  return IntegritySnapshotRow::Forward(locator, allocator, statistics);
}

qor::anydescrptr_holder_t ConvertAmsi(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                      const cTaskStatistics& statistics) {
  return AmsiRow::Forward(locator, allocator, statistics);
}

// Both scan back conversions go through WriteProtection, which picks the product row from what the
// record is based on.
void ConvertOnAccessScanBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  WriteProtection<Statistics::OnAccessVirusScan>(statistics, out);
}

void ConvertOnDemandScanBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  WriteProtection<Statistics::OnDemandVirusScan>(statistics, out);
}

// Each remaining back conversion reuses the row of its forward conversion, so one member list
// serves both directions.
void ConvertUpdaterBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  UpdaterRow::Reverse(statistics, out);
}

void ConvertIntegrityCheckBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  IntegrityCheckRow::Reverse(statistics, out);
}

void ConvertLogInspectorBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  LogInspectorRow::Reverse(statistics, out);
}

// The last-attack time and its flag stay as they were when the structure has none.
void ConvertNetworkThreatProtectionBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  const Statistics::NetworkThreatProtection& converted = Held<Statistics::NetworkThreatProtection>(statistics);
  cStructAFAA85A7& product = Target<cStructAFAA85A7>(out);
  detail::WriteCommon(converted, product);
  // The counter is always written, before the check below.
  product.m_attacksDetected = converted.attacksDetected;
  if (!converted.hasLastAttack) return;
  // The signed time is cast back to unsigned, undoing the forward cast.
  product.m_lastAttack = static_cast<uint64_t>(converted.lastAttack);
  // The flag is set to 1 only when it is 0, so any other nonzero value already stored is kept.
  if (product.m_hasLastAttack == 0) product.m_hasLastAttack = 1;
}

void ConvertDeviceControlBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  DeviceControlRow::Reverse(statistics, out);
}

void ConvertDeviceControlInventoryBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  DeviceControlInventoryRow::Reverse(statistics, out);
}

void ConvertPlcInvestigatorBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  PlcInvestigatorRow::Reverse(statistics, out);
}

void ConvertPlcCheckerBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  PlcCheckerRow::Reverse(statistics, out);
}

void ConvertApplicationControlBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  ApplicationControlRow::Reverse(statistics, out);
}

void ConvertIntegritySnapshotBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  IntegritySnapshotRow::Reverse(statistics, out);
}

// Like the other rows, the AMSI row writes the common part first and then its four counters.
void ConvertAmsiBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  AmsiRow::Reverse(statistics, out);
}

}  // namespace dremo_settings_compatibility::orvo::statistics
