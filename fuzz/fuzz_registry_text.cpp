// Registry values from outside, of any type and byte size: the string reader gives the
// value's units less one terminator or refuses another type, also when the value grows
// between its calls; the trace settings take their subkey from a "Settings" value that is
// not a terminated text only as "Default", and read a DWORD only from a 4-byte REG_DWORD;
// the setup information answers "0" for "RunAtSystemStartup" only from a 4-byte REG_DWORD 0.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostenv/win32_folder_controls.h"
#include "hostenv/win32_registry_controls.h"
#include "platform/hallmark/hallmark.h"
#include "setup_product_info.h"
#include "system/registry_helpers.h"
#include "trace_settings.h"

namespace {

using qor::string16_t;

constexpr DWORD value_types[] = {REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_NONE, 7 /* REG_MULTI_SZ */,
                                 11 /* REG_QWORD */, REG_SZ};
constexpr char16_t values_key[] = u"Software\\Fuzz\\Values";

// One value: a byte whose low three bits pick the type and whose next three bits count the
// reads that find it grown, a byte of length, then the data.
struct Record {
  DWORD type;
  uint32_t grown_reads;
  std::vector<uint8_t> bytes;

  std::u16string units() const {
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
  }
};

std::vector<Record> records_of(const uint8_t* data, size_t size) {
  std::vector<Record> records;
  for (size_t i = 0; i + 2 <= size;) {
    Record record{value_types[data[i] & 7], static_cast<uint32_t>((data[i] >> 3) & 7), {}};
    const size_t length = std::min<size_t>(data[i + 1], size - i - 2);
    record.bytes.assign(data + i + 2, data + i + 2 + length);
    records.push_back(std::move(record));
    i += 2 + length;
  }
  return records;
}

bool is_text(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The text that the string reader gives for a value of a text type.
std::u16string expected_text(const Record& record) {
  std::u16string text = record.units();
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

void check_string_reader(const Record& record, const std::u16string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, values_key, 0, KEY_READ, &key) != ERROR_SUCCESS) std::abort();
  for (const DWORD wanted : {REG_SZ, REG_EXPAND_SZ}) {
    hostenv::win32::registry_answer_more_data(record.grown_reads);
    string16_t out(u"previous");
    DWORD error = 0;
    const DWORD answer = qor::system::QueryRegistryString(error, key, name.c_str(), wanted, out);
    if (answer != error) std::abort();
    if (record.type == wanted) {
      if (answer != ERROR_SUCCESS || std::u16string_view(out) != expected_text(record)) std::abort();
    } else if (answer != ERROR_DATATYPE_MISMATCH || !out.empty()) {
      std::abort();
    }
  }
  hostenv::win32::registry_answer_more_data(0);
  RegCloseKey(key);

  const string16_t machine = hallmark::ReadMachineString(values_key, name.c_str(), u"default");
  const std::u16string expected = record.type == REG_SZ ? expected_text(record) : u"default";
  if (std::u16string_view(machine) != expected) std::abort();
}

// The subkey that a "Settings" value names, as the trace settings read it.
std::u16string settings_name(const Record* record) {
  constexpr size_t longest_units = 255;
  if (record == nullptr || !is_text(record->type) || record->bytes.size() > (longest_units + 1) * 2)
    return u"Default";
  const std::u16string units = record->units();
  if (units.empty() || units.back() != u'\0') return u"Default";
  return std::u16string(units.c_str());
}

uint32_t dword_of(const Record* record) {
  if (record == nullptr || record->type != REG_DWORD || record->bytes.size() != 4) return 0;
  uint32_t value;
  std::memcpy(&value, record->bytes.data(), 4);
  return value;
}

void check_trace_settings(const std::vector<Record>& records) {
  static const char16_t* const dword_names[] = {
      u"TraceFileEnable",        u"TraceRotatedEnable",     u"TraceDebugEnable",
      u"TraceFileMaxLevel",      u"TraceDebugMaxLevel",     u"TraceRotatedFileCount",
      u"TraceRotatedFileSizeMb", u"TraceRotatedTotalSizeLimitMb"};
  const auto record = [&](size_t i) { return i < records.size() ? &records[i] : nullptr; };
  const std::u16string trace_key(std::u16string_view(hallmark::GetLocalProductInfo().GetTraceKeyPath()));
  if (record(0) != nullptr)
    hostenv::win32::registry_set_value(HKEY_LOCAL_MACHINE, trace_key, u"Settings", record(0)->type,
                                       record(0)->bytes.data(), static_cast<DWORD>(record(0)->bytes.size()));
  const std::u16string name = settings_name(record(0));
  // Only a plain name is checked against the subkey of that name.
  const bool plain = !name.empty() && name.find(u'\\') == std::u16string::npos;
  uint32_t dwords[8];
  bool subkey = false;
  for (size_t i = 0; i < 8; ++i) {
    const Record* value = record(i + 1);
    dwords[i] = dword_of(value);
    if (value == nullptr || !plain) continue;
    hostenv::win32::registry_set_value(HKEY_LOCAL_MACHINE, trace_key + u"\\" + name, dword_names[i], value->type,
                                       value->bytes.data(), static_cast<DWORD>(value->bytes.size()));
    subkey = true;
  }

  const hallmark::TraceSettings settings = hallmark::ReadTraceSettings();
  if (!plain) return;
  // Without the subkey nothing is read, not even the level that a missing value maps to.
  if (!subkey) {
    if (settings.fileEnable || settings.rotatedEnable || settings.debugEnable || settings.fileMaxLevel != 0 ||
        settings.debugMaxLevel != 0 || settings.rotatedFileCount != 0 || settings.rotatedFileSizeMb != 0 ||
        settings.rotatedTotalSizeLimitMb != 0)
      std::abort();
    return;
  }
  const uint32_t total = dwords[6] != 0 ? dwords[6] * dwords[5] : dwords[7];
  if (settings.fileEnable != (dwords[0] != 0) || settings.rotatedEnable != (dwords[1] != 0) ||
      settings.debugEnable != (dwords[2] != 0) || settings.fileMaxLevel != hallmark::MapTraceLevel(dwords[3]) ||
      settings.debugMaxLevel != hallmark::MapTraceLevel(dwords[4]) || settings.rotatedFileCount != dwords[5] ||
      settings.rotatedFileSizeMb != dwords[6] || settings.rotatedTotalSizeLimitMb != total)
    std::abort();
}

// The record after the trace settings' values is the product's "RunAtSystemStartup".
void check_run_at_system_startup(const std::vector<Record>& records) {
  constexpr size_t startup_record = 9;
  const Record* const record = startup_record < records.size() ? &records[startup_record] : nullptr;
  if (record != nullptr) {
    const std::u16string settings_key(std::u16string_view(hallmark::GetLibraryProductInfo().GetSettingsKeyPath()));
    hostenv::win32::registry_set_value(HKEY_LOCAL_MACHINE, settings_key, u"RunAtSystemStartup", record->type,
                                       record->bytes.data(), static_cast<DWORD>(record->bytes.size()));
  }
  const bool off = record != nullptr && record->type == REG_DWORD && record->bytes.size() == 4 && dword_of(record) == 0;
  hallmark::SetupProductInfo info;
  char16_t answer[2] = {};
  if (info.GetValue(setup_value::run_at_system_startup, answer, 2) != ERROR_SUCCESS) std::abort();
  if (std::u16string_view(answer) != (off ? u"0" : u"1")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The build folder's path is plain ASCII.
  const std::string folder = HALLMARK_LIBRARY_DIR;
  hostenv::win32::set_dll_directory(std::u16string(folder.begin(), folder.end()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x4000) return 0;
  const std::vector<Record> records = records_of(data, size);
  for (size_t i = 0; i < records.size(); ++i) {
    const std::u16string name(1, static_cast<char16_t>(u'a' + i % 26));
    hostenv::win32::registry_set_value(HKEY_LOCAL_MACHINE, values_key, name, records[i].type,
                                       records[i].bytes.data(), static_cast<DWORD>(records[i].bytes.size()));
    check_string_reader(records[i], name);
  }
  check_trace_settings(records);
  check_run_at_system_startup(records);
  hostenv::win32::registry_clear();
  return 0;
}
