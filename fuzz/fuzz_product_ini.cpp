// The product's INI file from outside: its values override the record's fields only beside a
// product registry path, a value is read whole whatever its length, and an interface
// identifier is taken only when its text parses, to bytes whose text parses back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "hostenv/win32_folder_controls.h"
#include "platform/hallmark/hallmark.h"
#include "product_version.h"
#include "qor/text/guid.h"

namespace {

using qor::string16_t;

constexpr char16_t default_registry_path[] = u"Software\\VarnholtLab\\protected\\SELV.4.0";

// A folder of the process's own for the INI file, which bare INI names resolve to.
class IniFolder {
 public:
  IniFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "setmorph-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    const std::string text = path_.string();
    hostenv::win32::set_windows_folder(std::u16string(text.begin(), text.end()));
  }
  ~IniFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  void write(const uint8_t* data, size_t size) const {
    std::ofstream(path_ / "hallmark.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  std::filesystem::path path_;
};

bool parses_to(const string16_t& text, const qor::text::guid_bytes_t& bytes) {
  std::string narrow;
  for (const char16_t unit : text) {
    if (unit > 0x7F) return false;
    narrow.push_back(static_cast<char>(unit));
  }
  qor::text::guid_bytes_t parsed{};
  return qor::text::guid_from_text(narrow.data(), static_cast<uint32_t>(narrow.size()), parsed) == 0 &&
         parsed == bytes;
}

bool has_line_break(const string16_t& text) {
  return std::u16string_view(text).find(u'\n') != std::u16string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const IniFolder folder;
  if (size > 0x10000) return 0;
  folder.write(data, size);

  const hallmark::ProductInfoIniValues ini = hallmark::ReadProductIni();
  for (const string16_t* value : {&ini.companyRegistryPath, &ini.productRegistryRoot, &ini.productRegistryRootKey,
                                  &ini.productRegistryPath, &ini.productAppDataPath, &ini.instanceId,
                                  &ini.productRpcInterfaceUUID})
    if (has_line_break(*value) || value->size() > size) std::abort();

  ProductVersionInfo record = hallmark::BuildProductVersionInfo(ProductVersionInfo());
  const auto& field = record.strings;
  if (ini.productRegistryPath.empty()) {
    if (field[product_field::product_registry_path] != default_registry_path) std::abort();
  } else if (field[product_field::product_registry_path] != ini.productRegistryPath) {
    std::abort();
  }
  if (record.registryRoot != 0x80000001 && record.registryRoot != 0x80000002) std::abort();
  if (record.rpcInterfaceId != ProductVersionInfo::default_rpc_interface_id) {
    if (ini.productRegistryPath.empty() || !parses_to(ini.productRpcInterfaceUUID, record.rpcInterfaceId) ||
        !parses_to(qor::text::guid_to_text(record.rpcInterfaceId), record.rpcInterfaceId))
      std::abort();
  }
  return 0;
}
