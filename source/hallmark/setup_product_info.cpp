/*
 * SetupProductInfo answers setup queries, by value id or by environment name, from the library's
 * product information. Each call checks its arguments, clears the caller's buffer, computes the
 * text and copies it with its terminator only when it fits. Answers are Windows error codes, plus
 * E_FAIL for anything thrown, so no exception leaves the interface.
 */
#include "setup_product_info.h"

#include <windows.h>

#include "system/path_helpers.h"
#include "system/registry_helpers.h"

namespace hallmark {

namespace {

using qor::string16_t;

// E_FAIL: any failure that is not a bad argument or a short buffer.
constexpr uint32_t unspecified_failure = 0x80004005;

// value_text trusts this filter: its default branch serves identity_text, so a new id must be
// added both here and there.
bool is_known(uint32_t id) {
  using namespace setup_value;
  switch (id) {
    case exported_settings_file:
    case run_at_system_startup:
    case product_registry_path:
    case product_type:
    case prefixed_instance_id:
    case rpc_interface_text:
    case executable:
    case ui_executable:
    case service_executable:
    case instance_id:
    case identity_text:
      return true;
    default:
      return false;
  }
}

// False only when the REG_DWORD "RunAtSystemStartup" of the settings key reads 0. The key
// lies under HKEY_LOCAL_MACHINE whatever root the record names.
bool runs_at_system_startup(const ProductInfo& info) {
  DWORD error = ERROR_SUCCESS;
  qor::system::RegistryKey key;
  if (qor::system::OpenRegistryKey(error, *key.out(), HKEY_LOCAL_MACHINE, info.GetSettingsKeyPath().c_str(),
                                   KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS) {
    return true;
  }
  DWORD type = REG_NONE;
  // The value starts at 1 so that nothing read counts as "runs". A missing key or value, another
  // type or another size all give true.
  DWORD value = 1;
  DWORD bytes = sizeof(value);
  const LSTATUS status =
      RegQueryValueExW(key.get(), u"RunAtSystemStartup", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  return status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof(value) || value != 0;
}

string16_t value_text(uint32_t id) {
  using namespace product_field;
  const ProductInfo& info = GetLibraryProductInfo();
  const auto& field = info.Info().strings;
  switch (id) {
    case setup_value::exported_settings_file: {
      // An empty DataFolder makes the expansion empty, and AppendPath then gives
      // "settings_exported.cfg" alone.
      string16_t file = info.GetValue(string16_t(u"%DataFolder%"));
      return qor::system::AppendPath(file, string16_t(u"settings_exported.cfg"));
    }
    case setup_value::run_at_system_startup:
      return string16_t(runs_at_system_startup(info) ? u"1" : u"0");
    case setup_value::product_registry_path:
      return info.GetRegistryPath();
    case setup_value::product_type:
      return info.GetValue(string16_t(u"ProductType"));
    case setup_value::prefixed_instance_id:
      return field[prefixed_instance_id];
    case setup_value::rpc_interface_text:
      return field[rpc_interface_text];
    case setup_value::executable:
      return field[executable_30];
    case setup_value::ui_executable:
      return field[ui_executable];
    case setup_value::service_executable:
      return field[executable_23];
    case setup_value::instance_id:
      return field[instance_id];
    default:  // setup_value::identity_text, the last id that is_known accepts
      return field[identity_text];
  }
}

// The text with its terminator when it fits in `count` units.
uint32_t copy_out(const string16_t& text, char16_t* buffer, uint32_t count) {
  // The terminator needs one unit: a 5-unit text needs a count of at least 6. Otherwise the buffer
  // keeps the empty answer its caller wrote.
  if (text.size() >= count) return ERROR_INSUFFICIENT_BUFFER;
  return wcscpy_s(buffer, count, text.c_str()) == 0 ? ERROR_SUCCESS : unspecified_failure;
}

}  // namespace

void SetupProductInfo::Reserved() {}

void SetupProductInfo::Delete() { delete this; }

uint32_t SetupProductInfo::GetValue(uint32_t id, char16_t* buffer, uint32_t count) {
  // With count 0 not even the empty answer fits, so the check comes before buffer[0] is written.
  if (buffer == nullptr || count == 0) return ERROR_INVALID_PARAMETER;
  // An empty answer is visible even when the call fails.
  buffer[0] = u'\0';
  if (!is_known(id)) return ERROR_INVALID_PARAMETER;
  try {
    // A failure to build the library instance or a failed allocation while reading surfaces here
    // as E_FAIL.
    return copy_out(value_text(id), buffer, count);
  } catch (...) {
    return unspecified_failure;
  }
}

uint32_t SetupProductInfo::GetEnvironmentValue(const char16_t* name, char16_t* buffer, uint32_t count) {
  // An empty name is refused like a null one, before the buffer is touched.
  if (name == nullptr || name[0] == u'\0' || buffer == nullptr || count == 0) return ERROR_INVALID_PARAMETER;
  buffer[0] = u'\0';
  try {
    return copy_out(GetLibraryProductInfo().GetValue(string16_t(name)), buffer, count);
  } catch (...) {
    return unspecified_failure;
  }
}

}  // namespace hallmark
