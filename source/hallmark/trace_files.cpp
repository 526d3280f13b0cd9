/*
 * Builds trace file names from the product version, the local time and the process id, and finds
 * the folder they go in. MakeFilePrefix and MakeFileName both begin with versioned_stem, which
 * parses the product version anew on each call. MakeTraceFilePath joins MakeFileName's result for
 * the product type prefix with GetTraceFolder, which falls back to GetTempFolder only when the
 * configured folder does not exist.
 */
#include "trace_files.h"

#include <windows.h>

#include "platform/hallmark/hallmark.h"
#include "product_type.h"
#include "qor/datetime.h"
#include "qor/text/format.h"
#include "qor/win32_result.h"
#include "system/path_helpers.h"
#include "version_text.h"

namespace hallmark {

namespace {

constexpr uint32_t long_path_units = 260;

// A decimal number of at least `digits` digits, padded with "0".
void append_padded(qor::string16_t& out, uint32_t value, int32_t digits) {
  // For example value 7 with 2 digits gives "07", while process id 12345 with 3 digits stays
  // "12345", never cut.
  qor::text::format_spec_t spec;
  spec.width = digits;
  spec.fill = '0';
  qor::text::format_to(out, spec, value);
}

// stem "." version hotfix
qor::string16_t versioned_stem(const qor::string16_t& stem) {
  const ProductVersion version = ParseProductVersion();
  qor::string16_t out(stem);
  out.push_back(u'.');
  out.append(FormatVersion(version));
  if (version.hotfix != 0) out.push_back(version.hotfix);
  return out;
}

}  // namespace

qor::string16_t MakeFilePrefix(const qor::string16_t& stem, const qor::string16_t& partA,
                               const qor::string16_t& partB) {
  qor::string16_t out = versioned_stem(stem);
  if (!partA.empty()) {
    out.push_back(u'.');
    out.append(partA);
  }
  if (!partB.empty()) {
    out.push_back(u'.');
    out.append(partB);
  } else {
    out.push_back(u'_');
  }
  return out;
}

qor::string16_t MakeFileName(const qor::string16_t& stem, const qor::string16_t& tail, bool pidOnly) {
  qor::string16_t out = versioned_stem(stem);
  out.push_back(u'_');
  if (!pidOnly) {
    // Neither year nor seconds enter the name: on 3 March at 14:05 in process 42 it is
    // "stem.5.1.2.7_03.03_14.05_042.tail", so two calls of one process within one minute give one
    // name.
    const SYSTEMTIME local = qor::datetime::ToLocalSystemTime(qor::datetime::Now());
    append_padded(out, local.wMonth, 2);
    out.push_back(u'.');
    append_padded(out, local.wDay, 2);
    out.push_back(u'_');
    append_padded(out, local.wHour, 2);
    out.push_back(u'.');
    append_padded(out, local.wMinute, 2);
    out.push_back(u'_');
  }
  append_padded(out, GetCurrentProcessId(), 3);
  out.push_back(u'.');
  out.append(tail);
  return out;
}

qor::result_t GetTempFolder(qor::string16_t& folder) {
  qor::string16_t temp;
  if (const qor::result_t result = qor::system::GetStringFromApi(temp, GetTempPathW); qor::failed(result))
    return result;
  qor::string16_t long_name;
  DWORD capacity = long_path_units;
  if (const qor::result_t result = qor::system::ResizeString(long_name, capacity); qor::failed(result)) return result;
  // On success GetLongPathNameW answers the length without the terminator; for a buffer too small
  // it answers the size needed with the terminator, which exceeds capacity and sizes the second
  // call.
  DWORD answer = GetLongPathNameW(temp.c_str(), long_name.data(), capacity);
  if (answer > capacity) {
    capacity = answer;
    if (const qor::result_t result = qor::system::ResizeString(long_name, capacity); qor::failed(result))
      return result;
    answer = GetLongPathNameW(temp.c_str(), long_name.data(), capacity);
  }
  if (answer == 0) {
    const qor::result_t failure = qor::LastErrorToResult();
    // A temporary folder without a long name is used as it was given.
    if (failure != qor::results::file_not_found) return failure;
    folder = std::move(temp);
    return qor::results::ok;
  }
  // The folder's long name grew between the two calls.
  if (answer > capacity) return qor::results::unexpected;
  // The success answer excludes the terminator, so the string is cut to exactly the name.
  long_name.resize(answer);
  folder = std::move(long_name);
  return qor::results::ok;
}

qor::string16_t GetTraceFolder() {
  const ProductInfo& local = GetLocalProductInfo();
  qor::string16_t folder = local.GetValue("%TraceRoot%");
  if (folder.empty()) folder = local.GetValue("%DataRoot%");
  if (qor::system::FileExists(folder.c_str()) != qor::results::ok) {
    qor::string16_t temp;
    // When the temporary folder cannot be obtained the configured value is kept, even though that
    // folder does not exist.
    if (qor::succeeded(GetTempFolder(temp))) folder = std::move(temp);
  }
  return folder;
}

qor::string16_t MakeTraceFilePath(const qor::string16_t& name, const qor::string16_t& extension, bool pidOnly) {
  qor::string16_t tail(name);
  if (!extension.empty()) {
    tail.push_back(u'.');
    tail.append(extension);
  }
  const qor::string16_t file = MakeFileName(GetProductTypePrefix(), tail, pidOnly);
  qor::string16_t path = GetTraceFolder();
  return qor::system::AppendPath(path, file);
}

}  // namespace hallmark
