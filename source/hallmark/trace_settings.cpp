/*
 * Reads the trace settings from the 32-bit registry view under HKEY_LOCAL_MACHINE with two opens:
 * the product's trace key only for the name of the settings subkey, closed again before that
 * subkey is opened and its DWORD values are read. A failure to open either key returns the default
 * settings, and the two level values are translated through level_table.
 */
#include "trace_settings.h"

#include <windows.h>


#include "platform/hallmark/hallmark.h"
#include "system/registry_helpers.h"

namespace hallmark {

namespace {

constexpr REGSAM read_access = KEY_READ | KEY_WOW64_32KEY;

// The longest settings name, without its terminator.
constexpr uint32_t settings_name_limit = 255;

struct LevelMapping {
  uint32_t registryLevel;
  uint32_t traceLevel;
};

// Only exact matches count: 350 maps to 500, 200 and 300 both map to 300, and 250 maps to 0.
constexpr LevelMapping level_table[] = {
    {0, 100},   {100, 200}, {200, 300}, {300, 300}, {350, 500}, {400, 600},  {500, 700},
    {600, 800}, {700, 800}, {750, 800}, {800, 900}, {900, 1000},
};

// The value "Settings", or "Default" when it is missing, too long, not a text or not
// terminated. The text is not expanded.
qor::string16_t settings_name(HKEY key) {
  char16_t buffer[settings_name_limit + 1];
  DWORD type = REG_NONE;
  // Room for 255 units and a terminator; a longer value makes the query answer ERROR_MORE_DATA and
  // so gives "Default".
  DWORD bytes = sizeof(buffer);
  const LSTATUS status = RegQueryValueExW(key, u"Settings", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  const DWORD units = bytes / sizeof(char16_t);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || units == 0 || buffer[units - 1] != 0)
    return qor::string16_t(u"Default");
  // The terminator check above keeps this read inside buffer; an embedded null cuts the name
  // there.
  return qor::string16_t(buffer);
}

// A REG_DWORD value; 0 when it is missing or cannot be read as one.
uint32_t read_dword(HKEY key, const char16_t* name) {
  DWORD value = 0;
  DWORD type = REG_NONE;
  DWORD bytes = sizeof(value);
  // A value of another type or size reads as 0 rather than as part of its data.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof(value))
    return 0;
  return value;
}

}  // namespace

uint32_t MapTraceLevel(uint32_t registryLevel) noexcept {
  for (const auto& mapping : level_table)
    if (mapping.registryLevel == registryLevel) return mapping.traceLevel;
  return 0;
}

TraceSettings ReadTraceSettings() {
  TraceSettings settings;
  const qor::string16_t path = GetLocalProductInfo().GetTraceKeyPath();
  DWORD error = ERROR_SUCCESS;
  qor::string16_t subkey_path;
  {
    qor::system::RegistryKey key;
    if (qor::system::OpenRegistryKey(error, *key.out(), HKEY_LOCAL_MACHINE, path.c_str(), read_access) != ERROR_SUCCESS)
      return settings;
    subkey_path = path + u"\\" + settings_name(key.get());
  }
  qor::system::RegistryKey key;
  if (qor::system::OpenRegistryKey(error, *key.out(), HKEY_LOCAL_MACHINE, subkey_path.c_str(), read_access) !=
      ERROR_SUCCESS)
    return settings;

  settings.fileEnable = read_dword(key.get(), u"TraceFileEnable") != 0;
  settings.rotatedEnable = read_dword(key.get(), u"TraceRotatedEnable") != 0;
  settings.debugEnable = read_dword(key.get(), u"TraceDebugEnable") != 0;
  settings.fileMaxLevel = MapTraceLevel(read_dword(key.get(), u"TraceFileMaxLevel"));
  settings.debugMaxLevel = MapTraceLevel(read_dword(key.get(), u"TraceDebugMaxLevel"));
  settings.rotatedFileCount = read_dword(key.get(), u"TraceRotatedFileCount");
  settings.rotatedFileSizeMb = read_dword(key.get(), u"TraceRotatedFileSizeMb");
  settings.rotatedTotalSizeLimitMb = read_dword(key.get(), u"TraceRotatedTotalSizeLimitMb");
  // The computed total replaces the stored one and is taken in 32 bits: files of 10 MB times 5
  // give 50 whatever TraceRotatedTotalSizeLimitMb held; with no file size the stored limit stays.
  if (settings.rotatedFileSizeMb != 0)
    settings.rotatedTotalSizeLimitMb = settings.rotatedFileSizeMb * settings.rotatedFileCount;
  return settings;
}

}  // namespace hallmark
