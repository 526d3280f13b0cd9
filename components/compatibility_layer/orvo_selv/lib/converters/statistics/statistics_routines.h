/*
 * Declares one conversion routine per statistics kind and direction. A forward routine takes a
 * locator, an allocator and a const product record and returns a new holder. A reverse routine
 * takes a const holder and writes into a product record the caller already owns, so it needs no
 * allocator. Flat kinds and kinds with lists of nested records are declared in separate groups,
 * each group with its forward routines before its reverse ones.
 */
#pragma once

// The per-kind routines that the registries lead to, with the two function types of
// statistics_conversion.h. Forward routines read the product record of their row's structure
// id; reverse routines check the held structure first.
#include "converters/statistics/statistics_conversion.h"

namespace dremo_settings_compatibility::orvo::statistics {

// Flat records: counters, times, a few texts, at most one list of results.
qor::anydescrptr_holder_t ConvertOnDemandScan(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
// Every forward routine has the same parameter list, so any of them fits a single function type.
// The product record is const, so a forward routine only reads it.
qor::anydescrptr_holder_t ConvertOnAccessScan(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertInventoryScan(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertUpdater(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertIntegrityCheck(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertRunProgram(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertQuarantineFile(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertDeleteFile(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertModifyInstallation(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertSigmaEventsMonitoring(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertLogInspector(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertNetworkThreatProtection(qor::IServiceLocator*, qor::IAllocator*,
                                                         const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertDeviceControl(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertDeviceControlInventory(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertPlcInvestigator(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertPlcChecker(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertApplicationControl(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertIntegritySnapshot(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertAmsi(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);

// Thirteen flat kinds have a reverse routine. InventoryScan, RunProgram, QuarantineFile,
// DeleteFile, ModifyInstallation and SigmaEventsMonitoring are declared here only forward, so
// their statistics convert from the product and not back. The reverse list also starts with
// OnAccessScan rather than OnDemandScan, so its order is not the forward order.
void ConvertOnAccessScanBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertOnDemandScanBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertUpdaterBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertIntegrityCheckBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertLogInspectorBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertNetworkThreatProtectionBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertDeviceControlBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertDeviceControlInventoryBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertPlcInvestigatorBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertPlcCheckerBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertApplicationControlBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertIntegritySnapshotBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertAmsiBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);

// Records holding lists of nested records.
qor::anydescrptr_holder_t ConvertDiskEncryption(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertFileEncryption(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertOvalReport(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertFirewall(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);
qor::anydescrptr_holder_t ConvertPerfAnalyzer(qor::IServiceLocator*, qor::IAllocator*, const cTaskStatistics&);

// Of the five nested kinds, only DiskEncryption, Firewall and PerfAnalyzer are declared with a
// reverse routine. FileEncryption and OvalReport convert only from product to compatibility.
void ConvertDiskEncryptionBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertFirewallBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);
void ConvertPerfAnalyzerBack(const qor::anydescrptr_holder_t&, cTaskStatistics&);

}  // namespace dremo_settings_compatibility::orvo::statistics
