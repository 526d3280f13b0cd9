/*
 * Converts the IOC scan task's settings between the compatibility structure and the product
 * structure in the converter's own profile. Most switches live as bits of product masks. SwitchRow
 * tables pair each bit with a PolicyValue member: ReadSwitches sets members from a mask, and
 * WriteSwitches builds a mask from members. Rows are applied in order, so a later row wins on a
 * shared bit or switch. IOC data is kept outside the profile through IIocDataStorage, reached via
 * the converter's locator, and only when access reports legacy storage. ApplySettings also needs
 * the task context, whose header supplies the unique id.
 */
#include "converters/ioc_scan_settings_converter.h"

#include <cstdint>
#include <new>
#include <span>
#include <typeinfo>

#include "components/compatibility_layer/ioc_data_storage.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "legacy_settings_facade.h"
#include "qor/datetime.h"
#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"
#include "qor/text/conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// The file name and the numbers below are the location given to CheckedSettings and to each check
// exception thrown here.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/ioc_scan_settings_converter";
constexpr int32_t store_line = 262;
constexpr int32_t load_line = 275;
constexpr int32_t read_settings_line = 347;
constexpr int32_t write_settings_line = 392;
constexpr int32_t task_context_line = 395;
// Prefix under which HandleCurrentException reports a load that failed.
constexpr const char* load_trace_prefix = "dremo_settings_compatibility::orvo::IocScanSettingsConverter::LoadIocData";

using Settings = IocScanTask::Settings;

// One bit of a product mask and the switch it stands for; a row without a switch always
// writes its bit clear.
template <typename Owner>
struct SwitchRow {
  uint32_t bit;
  PolicyValue<qor::bool_t> Owner::*member;
};

// Each item switch has its own bit here. Bits absent from this table, such as 0x800 and 0x2000,
// belong to the history rows.
constexpr SwitchRow<Settings> item_rows[] = {
    {0x1, &Settings::UseProcessItem},      {0x2, &Settings::UseFileItem},          {0x4, &Settings::UseRegistryItem},
    {0x8, &Settings::UseVolumeItem},       {0x10, &Settings::UseServiceItem},      {0x20, &Settings::UseEventLogItem},
    {0x40, &Settings::UseUserItem},        {0x80, &Settings::UsePortItem},         {0x100, &Settings::UseArpEntryItem},
    {0x200, &Settings::UseSystemInfoItem}, {0x400, &Settings::UseDnsEntryItem},    {0x1000, &Settings::UseUrlHistoryItem},
    {0x20000, &Settings::UseRouteItem},    {0x80000, &Settings::UseEmailItem}};
// Read and written over the item rows when the scan looks into history.
constexpr SwitchRow<Settings> history_rows[] = {
    {0x800, &Settings::UseHistoryNetworkItem}, {0x2000, &Settings::UseFileItem},        {0x4000, &Settings::UseProcessItem},
    {0x8000, &Settings::UseRegistryItem},      {0x10000, &Settings::UsePortItem},      {0x40000, &Settings::UseUrlHistoryItem},
    {0x100000, &Settings::UseEmailItem},       {0x1000, nullptr},                      {0x80, nullptr}};
// The OR of the seven history bits that have a switch:
// 0x800|0x2000|0x4000|0x8000|0x10000|0x40000|0x100000 = 0x15E800. The bits 0x1000 and 0x80 of the
// switchless rows are outside it, so a mask holding only those bits does not count as a historical
// scan.
constexpr uint32_t history_mask = 0x15E800;

constexpr SwitchRow<IocScanTask::ProcessItem> process_rows[] = {{0x1, &IocScanTask::ProcessItem::Sections},
                                                                {0x2, &IocScanTask::ProcessItem::PEInfos},
                                                                {0x4, &IocScanTask::ProcessItem::Imports},
                                                                {0x8, &IocScanTask::ProcessItem::Exports}};
constexpr SwitchRow<IocScanTask::FileItem> file_rows[] = {
    {0x1, &IocScanTask::FileItem::Hashes},     {0x2, &IocScanTask::FileItem::Sections},
    {0x4, &IocScanTask::FileItem::PEInfos},    {0x8, &IocScanTask::FileItem::Imports},
    {0x10, &IocScanTask::FileItem::Exports},   {0x20, &IocScanTask::FileItem::Resources},
    {0x40, &IocScanTask::FileItem::Versions}};
constexpr SwitchRow<IocScanTask::EventLogItem> event_log_rows[] = {{0x1, &IocScanTask::EventLogItem::UseDateTime}};

// Remediation actions and their bits, in the order reading lists them.
struct RemediationRow {
  uint32_t action;
  uint32_t bit;
};
// Reading walks the rows in this order, so a mask of 0x6 lists action 3 and then action 2. Writing
// ORs in the bit of every listed action that matches a row, so a repeated action adds nothing and
// an action with no row is dropped.
constexpr RemediationRow remediation_rows[] = {{1, 0x1}, {3, 0x2}, {2, 0x4}, {4, 0x8}};

constexpr uint32_t no_scan_area = 0;
constexpr uint32_t critical_areas = 1;
constexpr uint32_t all_drives = 2;
constexpr uint32_t system_drive = 3;
// A flag laid over the exclusive area values: for example, 0x9 means critical areas plus custom
// areas.
constexpr uint32_t custom_areas = 0x8;
// The file item member that the compatibility side does not carry gets the product's value.
constexpr uint64_t file_item_value192 = 209715200;

constexpr int64_t ticks_per_second = 10000000;
// The product's event log time counts ticks_per_second ticks per second. A product time equal to
// unix_epoch_ticks reads as 0 seconds, and one 10,000,000 ticks later reads as 1.
constexpr int64_t unix_epoch_ticks = INT64_C(11644473600) * ticks_per_second;

// Every row with a member sets that member to true or false, overwriting what it held; switchless
// rows are skipped.
template <typename Owner>
void ReadSwitches(std::span<const SwitchRow<Owner>> rows, uint32_t mask, Owner& owner) {
  for (const SwitchRow<Owner>& row : rows)
    if (row.member != nullptr) (owner.*row.member).QXPOLV_Val = (mask & row.bit) != 0;
}

// Each row sets or clears its bit, so only bits outside every row keep the incoming mask's value.
// Callers pass 0, which leaves such bits clear, except the history pass, which starts from the
// item mask.
template <typename Owner>
uint32_t WriteSwitches(std::span<const SwitchRow<Owner>> rows, uint32_t mask, const Owner& owner) {
  for (const SwitchRow<Owner>& row : rows) {
    if (row.member != nullptr && (owner.*row.member).QXPOLV_Val)
      mask |= row.bit;
    else
      mask &= ~row.bit;
  }
  return mask;
}

// The profile's name is the key under which the store keeps the task's data.
qor::string16_t TaskName(const cTmProfileInfo& profile) {
  qor::string16_t name;
  detail::LoadText(profile.m_profileName, name);
  return name;
}

// Every failure, whether the store is missing or the load fails, is reported and turned into an
// empty blob. Only lack of memory escapes, as std::bad_alloc.
qor::blob_t LoadIocData(qor::IServiceLocator* locator, const qor::string16_t& taskName) {
  try {
    const qor::objptr_t<IIocDataStorage> storage = qor::GetRequiredInterface<IIocDataStorage>(locator);
    qor::blob_t data;
    const qor::result_t loaded = storage->LoadIocData(taskName.c_str(), data);
    if (qor::failed(loaded)) throw qor::CheckResultFailedException(source_file, load_line, loaded);
    return data;
  } catch (...) {
    // The empty blob stands for what the store could not give; memory that ran out here
    // would pass for IOC files removed, and a host that applies the read would remove them.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, load_trace_prefix);
    return {};
  }
}

// The names the store answers for the task's IOC files. A host without the store keeps no
// names when there are no files to keep.
qor::types::vector_t<qor::string16_t> StoreIocData(qor::IServiceLocator* locator, const qor::string16_t& taskName,
                                                   const qor::blob_t& data) {
  // With no data to keep, the store is only tried, and its absence yields no names.
  qor::objptr_t<IIocDataStorage> storage;
  if (data.empty()) {
    // A store handed out as null is as absent as a missing one.
    if (qor::failed(qor::TryGetInterface(locator, storage)) || !storage) return {};
  } else {
    // With data to keep, the store is requested through GetRequiredInterface rather than tried.
    storage = qor::GetRequiredInterface<IIocDataStorage>(locator);
  }
  qor::types::vector_t<qor::string16_t> names;
  // The store fills names. A failed store throws CheckResultFailedException, so the caller's
  // assignment to m_storedIocNames happens only on success.
  const qor::result_t stored = storage->StoreIocData(taskName.c_str(), data, names);
  if (qor::failed(stored)) throw qor::CheckResultFailedException(source_file, store_line, stored);
  return names;
}

// The task header's unique id comes as UTF-8 from the server.
void WriteUniqueId(const qor::string8_t& uniqueId, qor::string16_t& target) {
  // Conversion goes into a local that is swapped in only after success, so target keeps its old
  // value when this throws. Out of memory becomes std::bad_alloc, and any other failure becomes
  // std::bad_cast.
  qor::string16_t converted;
  const qor::result_t result =
      qor::text::Utf8ToUtf16(uniqueId.data(), static_cast<uint32_t>(uniqueId.size()), converted);
  if (result == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(result)) throw std::bad_cast();
  target.swap(converted);
}

// The three switches are independent, but only one area value is written, with precedence system
// drive, then critical areas, then all drives. With OnlySystemDrive and ScanAllDrives both true,
// the result is 3, which reads back with only OnlySystemDrive set; with none set, it is 0.
uint32_t ScanArea(const IocScanTask::FileItem& file) {
  if (file.OnlySystemDrive.QXPOLV_Val) return system_drive;
  if (file.ScanCriticalAreas.QXPOLV_Val) return critical_areas;
  if (file.ScanAllDrives.QXPOLV_Val) return all_drives;
  return no_scan_area;
}

}  // namespace

// Reads the converter's own profile; CheckedSettings throws when that profile lacks the structure.
Settings IocScanSettingsConverter::GetSettings(IocScanSettingsConverter& converter, IProfileSettingsAccess& access) {
  cTmProfileInfo& profile = access[OwnProfile<IocScanSettingsConverter>().name];
  const cStruct336FEC77& product =
      compatibility_layer::CheckedSettings<cStruct336FEC77>(profile, {source_file, read_settings_line});
  Settings settings;
  // IocData is loaded only for legacy storage; otherwise it keeps its default.
  if (access.IsLegacyStorage()) settings.IocData.QXPOLV_Val = LoadIocData(converter.locator.get(), TaskName(profile));

  const uint32_t items = product.m_itemMask;
  // Whether the scan is historical is not stored on its own; it is derived from the history bits.
  // A settings object with UseHistoricalScan true but every history switch false therefore reads
  // back as not historical.
  const bool historical = (items & history_mask) != 0;
  settings.HistoricalScan.UseHistoricalScan.QXPOLV_Val = historical;
  ReadSwitches<Settings>(item_rows, items, settings);
  // Item rows are read first, and history rows then override the switches they share. For a
  // historical scan with UsePortItem true, the mask holds 0x10000 with 0x80 clear: the item row
  // sets UsePortItem false, then the history row sets it true.
  if (historical)
    ReadSwitches<Settings>(history_rows, items, settings);
  else
    settings.UseHistoryNetworkItem.QXPOLV_Val = false;
  settings.HistoricalScan.ScanningDepth.QXPOLV_Val = product.m_historyScanningDepth;

  IocScanTask::ProcessItem& process = settings.ProcessItem;
  ReadSwitches<IocScanTask::ProcessItem>(process_rows, product.m_processFlags, process);
  process.Hint.QXPOLV_Val = product.m_processHint;
  // UseHint is derived from a non-empty hint, and ApplySettings writes an empty hint when UseHint
  // is false; UseHint true with an empty hint reads back false. Excludes behave the same way.
  process.UseHint.QXPOLV_Val = !product.m_processHint.empty();

  IocScanTask::FileItem& file = settings.FileItem;
  ReadSwitches<IocScanTask::FileItem>(file_rows, product.m_fileFlags, file);
  file.Excludes.QXPOLV_Val = product.m_fileExcludes;
  file.UseExcludes.QXPOLV_Val = !product.m_fileExcludes.empty();
  file.Hint.QXPOLV_Val = product.m_fileHint;
  file.UseHint.QXPOLV_Val = !product.m_fileHint.empty();
  // The custom flag is stripped before comparing, so 0xA means all drives plus custom areas. A
  // remainder other than 1, 2 or 3 leaves all three area switches false.
  const uint32_t area = product.m_fileScanArea & ~custom_areas;
  file.OnlySystemDrive.QXPOLV_Val = area == system_drive;
  file.ScanCriticalAreas.QXPOLV_Val = area == critical_areas;
  file.ScanAllDrives.QXPOLV_Val = area == all_drives;
  file.ScanCustomAreas.QXPOLV_Val = (product.m_fileScanArea & custom_areas) != 0;
  file.CustomAreas.QXPOLV_Val = product.m_customAreas;

  settings.RegistryItem.PredefinedKeyPaths.QXPOLV_Val = product.m_registryKeyPaths;

  IocScanTask::EventLogItem& eventLog = settings.EventLogItem;
  ReadSwitches<IocScanTask::EventLogItem>(event_log_rows, product.m_eventLogFlags, eventLog);
  eventLog.Channels.QXPOLV_Val = product.m_eventLogChannels;
  const int64_t eventLogTicks = static_cast<int64_t>(product.m_eventLogTime);
  // Seconds since the epoch that unix_epoch_ticks marks; the division drops any fraction of a
  // second.
  eventLog.DateTime.QXPOLV_Val = static_cast<uint64_t>((eventLogTicks - unix_epoch_ticks) / ticks_per_second);

  auto& actions = settings.Remediation.Actions.QXPOLV_Val;
  for (const RemediationRow& row : remediation_rows)
    if ((product.m_remediationMask & row.bit) != 0) actions.push_back(row.action);
  // UseActions is true only when some mask bit matched a row.
  settings.Remediation.UseActions.QXPOLV_Val = !actions.empty();

  settings.AutoGenerated.QXPOLV_Val = product.m_autoGenerated != 0;
  return settings;
}

void IocScanSettingsConverter::ApplySettings(IocScanSettingsConverter& converter, const Settings& settings,
                                             IProfileSettingsAccess& access) {
  cTmProfileInfo& profile = access.GetProfileForWrite(OwnProfile<IocScanSettingsConverter>().name);
  cStruct336FEC77& product =
      compatibility_layer::CheckedSettings<cStruct336FEC77>(profile, {source_file, write_settings_line});
  ITaskProfileContext* const task = access.GetTaskContext();
  // The task context is checked before any product member is changed, though the profile has
  // already been fetched for write.
  if (task == nullptr) throw qor::CheckFailedException(source_file, task_context_line);
  const Task::Header* const header = task->GetTaskHeader();

  // Under legacy storage, the names the store returns replace the stored names; otherwise the
  // stored names are cleared.
  if (access.IsLegacyStorage())
    product.m_storedIocNames =
        StoreIocData(converter.locator.get(), TaskName(profile), settings.IocData.QXPOLV_Val);
  else
    product.m_storedIocNames.clear();

  // Starts from 0 and adds history bits only for a historical scan. For example, UseFileItem set
  // on a historical scan gives 0x2|0x2000, and the history pass clears 0x1000 and 0x80 whatever
  // the URL-history and port switches hold.
  uint32_t items = WriteSwitches<Settings>(item_rows, 0, settings);
  if (settings.HistoricalScan.UseHistoricalScan.QXPOLV_Val) items = WriteSwitches<Settings>(history_rows, items, settings);
  product.m_itemMask = items;
  product.m_historyScanningDepth = settings.HistoricalScan.ScanningDepth.QXPOLV_Val;

  const IocScanTask::ProcessItem& process = settings.ProcessItem;
  product.m_processFlags = WriteSwitches<IocScanTask::ProcessItem>(process_rows, 0, process);
  // The hint is written only when its switch is on; otherwise it is written empty.
  product.m_processHint = process.UseHint.QXPOLV_Val ? process.Hint.QXPOLV_Val : qor::string16_t();

  const IocScanTask::FileItem& file = settings.FileItem;
  product.m_fileFlags = WriteSwitches<IocScanTask::FileItem>(file_rows, 0, file);
  product.m_fileExcludes =
      file.UseExcludes.QXPOLV_Val ? file.Excludes.QXPOLV_Val : qor::types::vector_t<qor::string16_t>();
  product.m_fileHint = file.UseHint.QXPOLV_Val ? file.Hint.QXPOLV_Val : qor::string16_t();
  uint32_t area = ScanArea(file);
  // Custom areas are kept only when their switch is on; otherwise the product list is cleared.
  if (file.ScanCustomAreas.QXPOLV_Val) {
    area |= custom_areas;
    product.m_customAreas = file.CustomAreas.QXPOLV_Val;
  } else {
    product.m_customAreas.clear();
  }
  product.m_fileScanArea = area;
  // Every apply overwrites this member with the fixed product value.
  product.m_value192 = file_item_value192;

  const auto& keyPaths = settings.RegistryItem.PredefinedKeyPaths.QXPOLV_Val;
  // An empty key path list sets m_allRegistryKeys to 1 and a non-empty one sets it to 0; the list
  // is copied in either case.
  product.m_allRegistryKeys = keyPaths.empty() ? 1 : 0;
  product.m_registryKeyPaths = keyPaths;

  const IocScanTask::EventLogItem& eventLog = settings.EventLogItem;
  product.m_eventLogChannels = eventLog.Channels.QXPOLV_Val;
  // The flags are written after the time inside the try, so a failing conversion skips them. The
  // catch then writes unix_epoch_ticks, which reads back as 0, and clears the flags, so
  // UseDateTime reads back false.
  try {
    product.m_eventLogTime = static_cast<uint64_t>(
        static_cast<int64_t>(qor::datetime::FromUnixTime(static_cast<int64_t>(eventLog.DateTime.QXPOLV_Val))));
    product.m_eventLogFlags = WriteSwitches<IocScanTask::EventLogItem>(event_log_rows, 0, eventLog);
  } catch (const qor::datetime::TimeSystemError&) {
    product.m_eventLogTime = static_cast<uint64_t>(unix_epoch_ticks);
    product.m_eventLogFlags = 0;
  }

  uint32_t remediation = 0;
  // With UseActions off, the mask is written as 0 whatever actions are listed.
  if (settings.Remediation.UseActions.QXPOLV_Val)
    for (const uint32_t action : settings.Remediation.Actions.QXPOLV_Val)
      for (const RemediationRow& row : remediation_rows)
        if (row.action == action) remediation |= row.bit;
  product.m_remediationMask = remediation;

  product.m_autoGenerated = settings.AutoGenerated.QXPOLV_Val ? 1 : 0;
  // Without a task header, the product's stored unique id is left unchanged.
  if (header != nullptr) WriteUniqueId(header->uniqueId, product.m_taskUniqueId);
}

}  // namespace dremo_settings_compatibility::orvo
