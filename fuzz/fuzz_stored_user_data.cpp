// JSON texts that the product keeps in blobs of its settings: the schedule user data of a
// task and the user data of an on-demand scan. The readers take any bytes: a text that does
// not read is traced and gives the defaults. What they read writes as a text that reads
// back to the same structure, and leaves no allocation behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catalogue_host.h"
#include "converters/ods_settings_conversion.h"
#include "converters/schedule_user_data.h"
#include "tollenhost/root_object.h"

namespace {

using dremo_settings_compatibility::Task::ScheduleUserData;

void CheckScheduleUserData(qor::IServiceLocator* locator, const uint8_t* data, size_t size) {
  namespace details = dremo_settings_compatibility::details;
  qor::blob_t stored;
  stored.append(data, data + size);
  const ScheduleUserData read = details::ScheduleUserDataFromBlob(locator, stored);
  const qor::blob_t written = details::ScheduleUserDataToBlob(locator, read);
  const ScheduleUserData again = details::ScheduleUserDataFromBlob(locator, written);
  if (again.useAutorandomization != read.useAutorandomization || again.scheduleTypeEx != read.scheduleTypeEx)
    std::abort();
  // The product's own record holds the same text.
  const cVector<uint8_t> bytes = dremo_settings_compatibility::ScheduleUserDataToVector(locator, read);
  if (bytes.count() != written.size() || !std::equal(written.begin(), written.end(), bytes.begin())) std::abort();
}

void CheckOdsUserData(qor::IServiceLocator* locator, const uint8_t* data, size_t size) {
  using namespace product::antimalware;
  cODSSettings stored;
  if (stored.m_userData.resize(static_cast<uint32_t>(size)) != 0) std::abort();
  if (size != 0) std::memcpy(stored.m_userData.begin(), data, size);
  const qor::antimalware::OdsUserData read = GetOdsUserData(locator, stored);
  cODSSettings written;
  if (SetOdsUserData(locator, written, read) != 0) std::abort();
  const qor::antimalware::OdsUserData again = GetOdsUserData(locator, written);
  if (again.reserved != read.reserved || again.isCriticalAreaScan != read.isCriticalAreaScan) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CatalogueHost host;
  static tollenhost::RootObject root(host.services());
  if (size > 0x10000) return 0;
  CheckScheduleUserData(host.services(), data, size);
  CheckOdsUserData(host.services(), data, size);
  if (host.allocator->live_blocks() != 0) std::abort();
  host.tracer->clear();
  return 0;
}
