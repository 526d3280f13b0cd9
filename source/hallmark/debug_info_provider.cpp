/*
 * Answers the provider's trace, dump and rotation questions from ReadTraceSettings and the local
 * product record on each call, with nothing cached; only the constructor and destructor touch the
 * lock and the watcher that the subscription code shares. Most getters always return 0, while
 * those that build strings or may throw turn any exception into a result code.
 */
#include "debug_info_provider.h"

#include "platform/hallmark/hallmark.h"
#include "product_type.h"
#include "provider_source.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "trace_files.h"
#include "trace_settings.h"

namespace hallmark {

namespace {

// Bytes of the largest rotated file per megabyte of its share of the size limit, times 100.
// Three times a megabyte: the product has always sized its files so, and hosts rely on it.
constexpr uint64_t rotated_size_factor = 3145728;

}  // namespace

// The lock has to exist before any Subscribe or Unsubscribe call, since those take it first.
DebugInfoProvider::DebugInfoProvider() { InitializeCriticalSection(&lock_); }

DebugInfoProvider::~DebugInfoProvider() {
  // A watcher left by subscribers that never unsubscribed is stopped here; StopWatcher waits for
  // its thread before the lock is deleted, unless the last reference is dropped on that thread
  // itself.
  if (watcher_) StopWatcher();
  DeleteCriticalSection(&lock_);
}

qor::result_t DebugInfoProvider::GetReservedSwitch(bool* on) {
  *on = false;
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::IsTraceFileEnabled(bool* enabled) {
  *enabled = ReadTraceSettings().fileEnable;
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::GetTraceFileMaxLevel(uint32_t* level) {
  *level = ReadTraceSettings().fileMaxLevel;
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::IsTraceDebugEnabled(bool* enabled) {
  *enabled = ReadTraceSettings().debugEnable;
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::GetTraceDebugMaxLevel(uint32_t* level) {
  *level = ReadTraceSettings().debugMaxLevel;
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::GetLogFilePath(const qor::string16_t& name, qor::string16_t* path) {
  try {
    *path = MakeTraceFilePath(name, qor::string16_t(u"log"), false);
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(nullptr, nullptr);
  }
}

qor::result_t DebugInfoProvider::GetDumpPrefix(qor::string16_t* prefix) {
  const ProductInfo& local = GetLocalProductInfo();
  qor::string16_t value = local.GetValue("DumpPrefixOverride");
  *prefix = value.empty() ? local.Info().strings[product_field::dump_prefix] : std::move(value);
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::GetDumpWriterName(qor::string16_t* name) {
  try {
    *name = u"qxdw.exe";
    return qor::results::ok;
  } catch (...) {
    // Only the string assignment can throw here, so any exception is answered as out_of_memory,
    // untraced.
    return qor::results::out_of_memory;
  }
}

qor::result_t DebugInfoProvider::GetTraceRoot(qor::string16_t* folder) {
  *folder = GetLocalProductInfo().GetValue("TraceRoot");
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::IsDumpOnAssertEnabled() {
  // The result code is itself the answer: 1 when NoDumpOnAssert is 0 or missing (default 0), 0 for
  // any other number.
  return GetLocalProductInfo().GetNumber("NoDumpOnAssert", 0) == 0 ? 1 : 0;
}

qor::result_t DebugInfoProvider::IsRotationEnabled(bool* enabled) {
  *enabled = ReadTraceSettings().rotatedEnable;
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::GetRotationSettings(TraceRotationSettings* settings) {
  try {
    const TraceSettings read = ReadTraceSettings();
    GetTraceRoot(&settings->folder);
    settings->filePrefix = MakeFilePrefix(GetProductTypePrefix(), qor::string16_t(), qor::string16_t());
    settings->reserved0 = 0;
    // A zero count would divide by zero below; it is thrown as invalid_state and returned through
    // the catch as the traced result, with folder and prefix already written.
    if (read.rotatedFileCount == 0)
      throw qor::ResultCodeException(qor::results::invalid_state, provider_source::file,
                                     provider_source::rotation_file_count_line);
    // Each file gets an equal share of the limit in megabytes, times 3145728 / 100: 100 MB over 4
    // files gives 25 * 3145728 / 100 = 786432 bytes.
    settings->maxFileSize =
        static_cast<uint64_t>(read.rotatedTotalSizeLimitMb / read.rotatedFileCount) * rotated_size_factor / 100;
    settings->fileCount = read.rotatedFileCount;
    settings->reserved1 = 0;
    settings->reserved2 = 0;
    settings->reserved3 = 0x0100;
    return qor::results::ok;
  } catch (...) {
    return qor::TraceCurrentException(nullptr, nullptr);
  }
}

}  // namespace hallmark
