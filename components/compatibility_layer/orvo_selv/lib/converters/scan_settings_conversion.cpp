/*
 * Converts the archive scan switches and their deep-check record between a scan record and three
 * per-format modes, and writes the detected-object types that the compatibility side includes as
 * codes of the types it leaves out.
 */
#include "converters/scan_settings_conversion.h"

#include <new>

namespace dremo_settings_compatibility::orvo::scan {

namespace {
// Format off gives 0; scanned gives 2 only with unchanged objects scanned and a deep check on,
// else 1. Example: scanned, unchanged objects skipped, deep check on gives 1.
uint32_t ArchiveMode(bool scanned, bool scanUnchanged, bool deepCheck) {
  if (!scanned) return 0;
  return scanUnchanged && deepCheck ? 2 : 1;
}
}  // namespace

ArchiveModes ReadArchiveModes(const cScanSettings& settings, MissingArchiveOptions missing) {
  const cArchiveScanOptions* const options = settings.m_archiveOptions.get();
  // With ScanShallow a missing record still honours the three switches, but every deep check reads
  // false, so no format reads above 1.
  if (options == nullptr && missing == MissingArchiveOptions::ScanNothing) return {0, 0, 0};
  const bool unchanged = settings.m_scanUnchangedObjects != 0;
  return {ArchiveMode(settings.m_scanArchives != 0, unchanged, options && options->m_deepCheckArchives != 0),
          ArchiveMode(settings.m_scanInstallPackages != 0, unchanged,
                      options && options->m_deepCheckInstallPackages != 0),
          ArchiveMode(settings.m_scanOfficeFormats != 0, unchanged, options && options->m_deepCheckOfficeFormats != 0)};
}

void WriteArchiveModes(cScanSettings& settings, const ArchiveModes& modes, const qor::source_location_t& noOptions) {
  // Any nonzero mode turns its format on; 1 and 2 differ only in the deep check written below.
  settings.m_scanArchives = modes.ordinary != 0;
  settings.m_scanInstallPackages = modes.installationPackages != 0;
  settings.m_scanOfficeFormats = modes.office != 0;
  // A record of the settings' own would keep words of an earlier write; the scan needs a fresh one.
  const qor::result_t created = settings.m_archiveOptions.create(cArchiveScanOptions::ser_id);
  // Lack of memory surfaces as std::bad_alloc rather than as a check failure at `noOptions`.
  if (created == qor::results::out_of_memory) throw std::bad_alloc();
  // A success that leaves no record also fails, since the deep checks below need a record to write
  // to.
  if (qor::failed(created) || !settings.m_archiveOptions)
    throw qor::CheckFailedException(noOptions.file, noOptions.line);
  cArchiveScanOptions& options = *settings.m_archiveOptions.get();
  options.m_deepCheckArchives = modes.ordinary == 2;
  options.m_deepCheckInstallPackages = modes.installationPackages == 2;
  options.m_deepCheckOfficeFormats = modes.office == 2;
  // Zeroed so that the fresh record carries nothing in this word.
  options.m_reserved = 0;
}

void WriteExcludedDetectTypes(cScanObjectOptions& options, const bool (&typeIncluded)[detect_type_count]) {
  // Code n stands for index n - 1; included types are skipped, so all six included appends
  // nothing. Example: only trojans excluded appends code 2.
  for (uint32_t code = 1; code <= detect_type_count; ++code) {
    if (typeIncluded[code - 1]) continue;
    // Codes appended before a failed push stay in the list.
    if (qor::failed(options.m_excludedDetectTypes.push_back(code))) throw std::bad_alloc();
  }
}

}  // namespace dremo_settings_compatibility::orvo::scan
