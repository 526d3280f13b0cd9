// Disk encryption (drives and volumes, both ways) and file-level encryption (drives, towards
// the compatibility side only).
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converters/statistics/statistics_frame.h"
#include "converters/statistics/statistics_routines.h"
#include "qor/datetime.h"

namespace dremo_settings_compatibility::orvo::statistics {

namespace {

// Drive kind that sends a drive to the removable list; every other kind, 0 included, goes to the
// fixed list.
constexpr uint32_t removable_drive = 1;
// Upper bound used by Letter; a text shorter than this is kept whole, so an empty letter stays
// empty.
constexpr uint32_t letter_length = 2;

// Maps the product's drive operation: 0 becomes 1, 1 becomes 2, and any other value becomes 0.
uint32_t DriveOperation(uint32_t operation) noexcept {
  switch (operation) {
    case 0:
      return 1;
    case 1:
      return 2;
    default:
      return 0;
  }
}

// Product states 3 to 6 shift down by two, so 5 becomes 3; every state outside 3 to 6 becomes 0.
uint32_t DriveConversionState(uint32_t state) noexcept {
  switch (state) {
    case 3:
      return 1;
    case 4:
      return 2;
    case 5:
      return 3;
    case 6:
      return 4;
    default:
      return 0;
  }
}

// Not a shift: product 1 gives 2, 2 gives 4, 3 gives 3, and 0 or anything above 3 gives 0.
uint32_t FileConversionState(uint32_t state) noexcept {
  switch (state) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 3;
    default:
      return 0;
  }
}

// "C:\" reads as "C:".
qor::string16_t Letter(const cStringObj& text) {
  return qor::string16_t(text.c_str(), std::min(text.length(), letter_length));
}

}  // namespace

qor::anydescrptr_holder_t ConvertDiskEncryption(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                const cTaskStatistics& statistics) {
  const cStruct9FFF6000& product = detail::As<cStruct9FFF6000>(statistics);
  Statistics::DiskEncryption converted{};
  for (const cFdeDriveRecord& drive : product.m_drives) {
    Statistics::FdeDriveStatus status{};
    // Serial id and friendly name are written through ToQorString into fields that start empty.
    tq_qor::ToQorString(drive.m_serialId, status.serialId);
    tq_qor::ToQorString(drive.m_friendlyName, status.friendlyName);
    status.operation = DriveOperation(drive.m_operation);
    status.conversionState = DriveConversionState(drive.m_state);
    status.conversionPercent = drive.m_percentDone;
    // The drive's kind alone picks the list. Within each list the drives keep the product's order.
    auto& statuses = drive.m_kind == removable_drive ? converted.removableDriveStatuses : converted.fixedDriveStatuses;
    statuses.push_back(std::move(status));
  }
  for (const cFdeVolumeRecord& volume : product.m_volumes) {
    Statistics::BitlockerVolumeStatus status{};
    tq_qor::ToQorString(volume.m_volumeId, status.volumeId);
    status.letter = Letter(volume.m_letter);
    tq_qor::ToQorString(volume.m_label, status.label);
    // Any nonzero protection state reads as 1, so the compatibility side sees only protected or
    // not.
    status.state = volume.m_protectionState != 0 ? 1 : 0;
    // The cast narrows the product's value to the eight-bit compatibility field.
    status.conversionPercent = static_cast<uint8_t>(volume.m_percentDone);
    converted.volumeStatuses.push_back(std::move(status));
  }
  return detail::Wrap(locator, allocator, converted);
}

// The drives are not written back: the product's drive list ends up empty. The volumes are
// built aside, so a failure leaves the record as it was. Their texts come from fixed-size
// buffers and run up to the first zero unit.
void ConvertDiskEncryptionBack(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
  // Held throws when the holder is empty or holds another structure. That happens before the
  // product record is touched.
  const Statistics::DiskEncryption& converted = detail::Held<Statistics::DiskEncryption>(statistics);
  cStruct9FFF6000& product = detail::Target<cStruct9FFF6000>(out);
  cVector<cFdeVolumeRecord> volumes;
  for (const Statistics::BitlockerVolumeStatus& status : converted.volumeStatuses) {
    // Each status gets a fresh record in the local vector, in the same order as the compatibility
    // list.
    cFdeVolumeRecord& volume = detail::AppendRecord(volumes);
    volume.m_letter = tq_qor::ToTollenStringUpToFirstZero(status.letter);
    volume.m_label = tq_qor::ToTollenStringUpToFirstZero(status.label);
    volume.m_volumeId = tq_qor::ToTollenStringUpToFirstZero(status.volumeId);
    // Folded back to 0 or 1, the same two values the forward direction produces.
    volume.m_protectionState = status.state != 0 ? 1 : 0;
    volume.m_percentDone = status.conversionPercent;
  }
  // The drives are cleared first, then the volume list is replaced whole rather than merged with
  // what the record held.
  product.m_drives.clear();
  product.m_volumes = std::move(volumes);
}

// Durations are spans of seconds; days count too.
qor::anydescrptr_holder_t ConvertFileEncryption(qor::IServiceLocator* locator, qor::IAllocator* allocator,
                                                const cTaskStatistics& statistics) {
  const cStructA1BD6000& product = detail::As<cStructA1BD6000>(statistics);
  Statistics::FileEncryption converted{};
  for (const cFleDriveRecord& drive : product.m_drives) {
    Statistics::FleDriveStatus status{};
    tq_qor::ToQorString(drive.m_instanceId, status.instanceId);
    tq_qor::ToQorString(drive.m_currentFile, status.currentEncryptingFile);
    status.conversionState = FileConversionState(drive.m_state);
    status.failureReason = drive.m_failureReason;
    status.elapsedDuration = qor::datetime::SecondsToTicks(drive.m_elapsedSeconds);
    status.remainingDuration = qor::datetime::SecondsToTicks(drive.m_remainingSeconds);
    status.completionPercent = drive.m_percentDone;
    status.numberFilesLeft = drive.m_filesLeft;
    converted.driveStatuses.push_back(std::move(status));
  }
  return detail::Wrap(locator, allocator, converted);
}

}  // namespace dremo_settings_compatibility::orvo::statistics
