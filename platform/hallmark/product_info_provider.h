#pragma once

// The objects hallmark hands to the framework host: the product information provider
// (class 0xe52e8685) and the trace and dump settings provider it holds, through which a
// component also learns when the trace settings change. Unlike the rest of the framework,
// the operations of IProductInfo and IProductRootInfo, and those of IDebugInfo and
// ITraceRotationInfo that do not say otherwise, let exceptions reach their caller.
#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/text/guid.h"
#include "qor/types/string.h"

namespace hallmark {
inline constexpr uint32_t product_information_provider_clsid = 0xe52e8685u;
}  // namespace hallmark

struct IDebugInfo;

// The product's identity and folders, read from the library's product version record and
// its environment values.
struct IProductInfo : qor::IObject {
  static constexpr uint32_t iid = 0x93e27cacu;

  virtual qor::result_t QOR_CALL GetRpcInterfaceId(qor::text::guid_bytes_t* id) = 0;
  // The trace and dump settings provider with a reference added; 0x80000046 for a null out.
  virtual qor::result_t QOR_CALL GetDebugInfoProvider(IDebugInfo** provider) = 0;
  virtual qor::result_t QOR_CALL GetProductName(qor::string16_t* name) = 0;
  virtual qor::result_t QOR_CALL GetProductVersion(qor::string16_t* version) = 0;
  virtual qor::result_t QOR_CALL GetBaseFolder(qor::string16_t* folder) = 0;
  virtual qor::result_t QOR_CALL GetDataFolder(qor::string16_t* folder) = 0;
};

struct IProductRootInfo : qor::IObject {
  static constexpr uint32_t iid = 0x6800a4b3u;

  // The value ProductRoot of the BREL environment key; empty when it cannot be read.
  virtual qor::result_t QOR_CALL GetProductRoot(qor::string16_t* root) = 0;
};

// The trace and dump settings, read anew from the product's "trace" registry key on every
// question.
struct IDebugInfo : qor::IObject {
  static constexpr uint32_t iid = 0x7c8c1274u;

  // Always false; what it stands for lies with the host.
  virtual qor::result_t QOR_CALL GetReservedSwitch(bool* on) = 0;
  virtual qor::result_t QOR_CALL IsTraceFileEnabled(bool* enabled) = 0;
  virtual qor::result_t QOR_CALL GetTraceFileMaxLevel(uint32_t* level) = 0;
  virtual qor::result_t QOR_CALL IsTraceDebugEnabled(bool* enabled) = 0;
  virtual qor::result_t QOR_CALL GetTraceDebugMaxLevel(uint32_t* level) = 0;
  // The path of a log file named after the component, the time and the process, in the
  // trace folder. Failures are answered as results, `path` untouched.
  virtual qor::result_t QOR_CALL GetLogFilePath(const qor::string16_t& name, qor::string16_t* path) = 0;
  virtual qor::result_t QOR_CALL GetDumpPrefix(qor::string16_t* prefix) = 0;
  // "qxdw.exe"; 0x80000041 when it cannot be stored.
  virtual qor::result_t QOR_CALL GetDumpWriterName(qor::string16_t* name) = 0;
  virtual qor::result_t QOR_CALL GetTraceRoot(qor::string16_t* folder) = 0;
  // 1 when a failed assertion writes a dump, else 0.
  virtual qor::result_t QOR_CALL IsDumpOnAssertEnabled() = 0;
};

// How trace files rotate, as GetRotationSettings fills it: a layout shared with the host.
// Constructed by the caller; the provider writes every member but hostOwned, which belongs
// to the host and is never touched here. The meaning of the reserved ones lies with the host.
// The members from fileCount on sit at fixed distances from it (0, 4, 8, 12 and 16 bytes).
struct TraceRotationSettings {
  qor::string16_t filePrefix;
  qor::string16_t folder;
  uint32_t reserved0 = 0;
  uint64_t maxFileSize = 0;  // bytes
  uint32_t fileCount = 0;
  uint32_t hostOwned = 0;
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint16_t reserved3 = 0;
};

struct ITraceRotationInfo : qor::IObject {
  static constexpr uint32_t iid = 0x4dc1873au;

  virtual qor::result_t QOR_CALL IsRotationEnabled(bool* enabled) = 0;
  // Failures are answered as results; what was written before one stays. 0x8000006A when
  // the settings name no file count.
  virtual qor::result_t QOR_CALL GetRotationSettings(TraceRotationSettings* settings) = 0;
};

// A subscriber to changes of the trace settings: any framework object, of which only slot 3
// is called, without arguments, on the watcher thread of the provider; its result is not
// used. It reads the new settings itself through IDebugInfo. Subscribers are not looked up
// by interface id, so this interface has no id of its own.
struct ITraceSettingsSubscriber : qor::IObject {
  virtual qor::result_t QOR_CALL OnTraceSettingsChanged() = 0;
};

// Subscriptions to changes of the trace settings. A subscriber subscribed twice is called
// twice per change and needs two unsubscriptions. A subscriber being called may be
// unsubscribed at once: the provider keeps its reference until the call ends.
// UnsubscribeAndWait returns only after that call, so the caller may then destroy the
// subscriber; a subscriber must not call it for itself from its own notification.
struct ITraceSettingsSubscription : qor::IObject {
  static constexpr uint32_t iid = 0x2249d459u;

  virtual qor::result_t QOR_CALL Subscribe(ITraceSettingsSubscriber* subscriber) = 0;
  virtual qor::result_t QOR_CALL Unsubscribe(ITraceSettingsSubscriber* subscriber) = 0;
  virtual qor::result_t QOR_CALL UnsubscribeAndWait(ITraceSettingsSubscriber* subscriber) = 0;
};
