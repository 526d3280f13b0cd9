// The performance analysis: the processes and files that took the scan's time, both ways.
#include <utility>

#include "converters/statistics/statistics_frame.h"
#include "converters/statistics/statistics_routines.h"

namespace dremo_settings_compatibility::orvo::statistics {

namespace {

// Serves both processes and files, which share path, hash, duration, count and size. SizeField
// points to the one member whose name differs: processedSize for processes, size for files.
template <typename Record, typename Stats, auto SizeField>
void ReadScanStats(const cVector<Record>& records, qor::types::vector_t<Stats>& out) {
  out.reserve(records.count());
  for (const Record& record : records) {
    // The new element is filled in place.
    Stats& stats = out.emplace_back();
    stats.path = record.m_path;
    stats.hash = record.m_hash;
    stats.duration = record.m_duration;
    stats.count = record.m_count;
    // The write goes through the member pointer, so one template body serves both element types.
    stats.*SizeField = record.m_size;
  }
}

// The reverse of ReadScanStats. It returns a new vector, so the product record changes only when
// the caller moves it in.
template <typename Record, typename Stats, auto SizeField>
cVector<Record> WriteScanStats(const qor::types::vector_t<Stats>& stats) {
  cVector<Record> records;
  for (const Stats& element : stats) {
    Record& record = detail::AppendRecord(records);
    record.m_path = element.path;
    record.m_hash = element.hash;
    record.m_duration = element.duration;
    record.m_count = element.count;
    record.m_size = element.*SizeField;
  }
  return records;
}

}  // namespace

qor::anydescrptr_holder_t ConvertPerfAnalyzer(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                              const cTaskStatistics& statistics) {
  const cStructEC68653B& product = detail::As<cStructEC68653B>(statistics);
  Statistics::PerfAnalyzer converted{};
  detail::ReadCommon(product, converted);
  // The id is copied right after the common part, before the two lists.
  converted.id = product.m_id;
  ReadScanStats<cPerfProcessRecord, Statistics::ProcessScanStats, &Statistics::ProcessScanStats::processedSize>(
      product.m_processes, converted.processes);
  ReadScanStats<cPerfFileRecord, Statistics::FileScanStats, &Statistics::FileScanStats::size>(product.m_files,
                                                                                               converted.files);
  // The totals are copied as they stand, not summed from the lists, so they need not match the
  // lists' lengths.
  converted.totalFiles = product.m_totalFiles;
  converted.totalFileSize = product.m_totalFileSize;
  converted.totalFileDuration = product.m_totalFileDuration;
  converted.totalProcesses = product.m_totalProcesses;
  converted.totalProcessDuration = product.m_totalProcessDuration;
  return detail::Wrap(locator, allocator, converted);
}

// Everything that can fail is built aside first, so a failure leaves the record as it was.
void ConvertPerfAnalyzerBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  const Statistics::PerfAnalyzer& converted = detail::Held<Statistics::PerfAnalyzer>(statistics);
  cStructEC68653B& product = detail::Target<cStructEC68653B>(out);
  // The id is copied into a local and later swapped in, so its allocation happens before any write
  // to the record.
  qor::string16_t id(converted.id);
  cVector<cPerfProcessRecord> processes =
      WriteScanStats<cPerfProcessRecord, Statistics::ProcessScanStats, &Statistics::ProcessScanStats::processedSize>(
          converted.processes);
  cVector<cPerfFileRecord> files =
      WriteScanStats<cPerfFileRecord, Statistics::FileScanStats, &Statistics::FileScanStats::size>(converted.files);
  // WriteCommon is the first write and the last step that can refuse a time. What follows is a
  // swap, two moves and plain assignments.
  detail::WriteCommon(converted, product);
  product.m_id.swap(id);
  product.m_processes = std::move(processes);
  product.m_files = std::move(files);
  product.m_totalFiles = converted.totalFiles;
  product.m_totalFileSize = converted.totalFileSize;
  product.m_totalFileDuration = converted.totalFileDuration;
  product.m_totalProcesses = converted.totalProcesses;
  product.m_totalProcessDuration = converted.totalProcessDuration;
}

}  // namespace dremo_settings_compatibility::orvo::statistics
