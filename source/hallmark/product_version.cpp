#include "product_version.h"

#include <windows.h>

#include <string_view>

#include "qor/text/guid.h"
#include "qor/win32_result.h"
#include "system/path_helpers.h"

namespace hallmark {

std::atomic<bool> IsConfigAvailable{false};

namespace {

using qor::string16_t;

constexpr char16_t library_name[] = u"hallmark.dll";
constexpr char16_t ini_name[] = u"hallmark.ini";
constexpr char16_t ini_section[] = u"verProduct";

constexpr uint32_t initial_ini_units = 260;
constexpr int ini_tries = 5;

bool equal_no_case(const string16_t& text, const char16_t* other) { return _wcsicmp(text.c_str(), other) == 0; }

// The identifier text as narrow text for parsing; a unit beyond ASCII cannot belong to an
// identifier, so such a text does not parse.
bool parse_identifier(const string16_t& text, qor::text::guid_bytes_t& out) {
  qor::string8_t narrow;
  narrow.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit > 0x7F) return false;
    narrow.push_back(static_cast<char>(unit));
  }
  return qor::text::guid_from_text(narrow.c_str(), narrow.size(), out) == qor::results::ok;
}

}  // namespace

ProductVersionInfo BuildProductVersionInfo(ProductVersionInfo record) {
  using namespace product_field;
  auto& field = record.strings;
  field[display_name] = u"Quendra";
  field[short_name] = u"SELV";
  field[metainfo_library] = u"basisschema.dll";
  field[metainfo_library_alias] = u"basisschema.dll";
  field[instance_tag] = field[short_name] + u"-4-0";
  field[instance_id] = field[short_name] + u".4.0";
  field[components_registry_path] = u"Software\\VarnholtLab\\Components\\34\\Products\\";
  field[version_text] = u"11.0.0.0";
  field[prefixed_instance_id] = string16_t(u"TVX.") + field[instance_id];
  field[product_registry_path] = string16_t(u"Software\\VarnholtLab\\protected\\") + field[instance_id];
  field[instance_id_12] = field[instance_id];
  field[instance_id_13] = field[instance_id];
  field[instance_id_14] = field[instance_id];

  const ProductInfoIniValues ini = ReadProductIni();
  // Without a product registry path no other key counts.
  if (ini.productRegistryPath.empty()) return record;

  field[product_registry_path] = ini.productRegistryPath;
  IsConfigAvailable.store(true);
  if (!ini.companyRegistryPath.empty()) field[company_registry_path] = ini.companyRegistryPath;
  if (!ini.productRegistryRoot.empty()) field[product_registry_root] = ini.productRegistryRoot;
  if (equal_no_case(ini.productRegistryRootKey, u"HKEY_LOCAL_MACHINE")) {
    record.registryRoot = 0x80000002;
  } else if (equal_no_case(ini.productRegistryRootKey, u"HKEY_CURRENT_USER")) {
    record.registryRoot = 0x80000001;
  }
  if (!ini.productAppDataPath.empty()) field[app_data_path] = ini.productAppDataPath;

  // The identifier text follows the INI only while it still is the text of the record's own
  // identifier.
  if (qor::text::guid_to_text(record.rpcInterfaceId) == field[rpc_interface_text] &&
      !ini.productRpcInterfaceUUID.empty()) {
    field[rpc_interface_text] = ini.productRpcInterfaceUUID;
  }
  qor::text::guid_bytes_t parsed;
  if (parse_identifier(ini.productRpcInterfaceUUID, parsed)) record.rpcInterfaceId = parsed;

  // The fields derived from the instance id keep the default's derivations.
  if (!ini.instanceId.empty()) field[instance_id] = ini.instanceId;
  return record;
}

ProductInfoIniValues ReadProductIni() {
  string16_t path = FolderPart(LocateLibrary());
  qor::system::AppendPath(path, string16_t(ini_name));
  ProductInfoIniValues values;
  const std::pair<const char16_t*, string16_t*> keys[] = {
      {u"companyRegistryPath", &values.companyRegistryPath},
      {u"productRegistryRoot", &values.productRegistryRoot},
      {u"productRegistryRootKey", &values.productRegistryRootKey},
      {u"productRegistryPath", &values.productRegistryPath},
      {u"productAppDataPath", &values.productAppDataPath},
      {u"instanceId", &values.instanceId},
      {u"productRpcInterfaceUUID", &values.productRpcInterfaceUUID},
  };
  // A key that is missing, empty or too long leaves its value empty.
  for (const auto& [key, value] : keys) ReadIniString(*value, key, path);
  return values;
}

qor::result_t ReadIniString(string16_t& out, const char16_t* key, const string16_t& path) {
  string16_t buffer;
  uint32_t size = initial_ini_units;
  for (int tries = ini_tries; tries > 0; --tries) {
    buffer.resize(size);
    const DWORD answer = GetPrivateProfileStringW(ini_section, key, nullptr, buffer.data(), size, path.c_str());
    if (answer == 0) return qor::LastErrorToResult();
    // A value that fills the buffer may have been cut.
    if (answer == size - 1) {
      size *= 2;
      continue;
    }
    buffer.resize(answer);
    out.swap(buffer);
    return qor::results::ok;
  }
  return qor::results::buffer_too_small;
}

string16_t LocateLibrary() {
  const string16_t name(library_name);
  string16_t own_file;
  if (qor::failed(qor::system::GetModuleFileNameByAddress(reinterpret_cast<const void*>(&LocateLibrary), own_file)))
    return name;
  string16_t beside = FolderPart(own_file);
  qor::system::AppendPath(beside, name);
  if (qor::system::FileExists(beside.c_str()) == qor::results::ok) return beside;

  // The working directory is not a candidate: whoever controls it could have a library of
  // this name loaded into the host.
  const HMODULE kernel32 = GetModuleHandleW(u"Kernel32.dll");
  const auto get_dll_directory =
      kernel32 ? reinterpret_cast<qor::system::buffer_query_t>(GetProcAddress(kernel32, "GetDllDirectoryW")) : nullptr;
  string16_t directory;
  if (get_dll_directory == nullptr || qor::failed(qor::system::GetStringFromApi(directory, get_dll_directory)) ||
      directory.empty()) {
    return name;
  }
  qor::system::AppendPath(directory, name);
  if (qor::system::FileExists(directory.c_str()) == qor::results::ok) return directory;
  return name;
}

string16_t FolderPart(const string16_t& path) {
  const std::u16string_view text(path);
  const auto last = text.find_last_of(u"\\/");
  if (last == std::u16string_view::npos) return string16_t();
  // "C:\" and "\" keep their separator.
  const bool root = last == 0 || text[last - 1] == u':';
  return string16_t(path.data(), root ? last + 1 : last);
}

}  // namespace hallmark
