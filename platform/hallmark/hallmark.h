#pragma once

// Client header of hallmark, the product information library: the product version record
// that GetProductVersionInfo2 fills in place, the setup information object, the shapes of the
// library's exports, and hallmark::ProductInfo, through which a component reads the product's
// identity, registry locations and environment values. Components load the library by the
// name "hallmark.dll".
#include <windows.h>

#include <cstdint>
#include <utility>

#include "qor/result.h"
#include "qor/text/guid.h"
#include "qor/types/string.h"

// What the strings of the product version record hold, by index.
namespace product_field {
enum : uint32_t {
  display_name = 0,
  company_registry_path = 1,
  product_registry_root = 2,
  short_name = 3,
  metainfo_library = 4,
  metainfo_library_alias = 5,
  components_registry_path = 6,
  version_text = 7,
  instance_id = 8,
  instance_tag = 9,
  prefixed_instance_id = 10,
  product_registry_path = 11,
  instance_id_12 = 12,
  instance_id_13 = 13,
  instance_id_14 = 14,
  app_data_path = 15,
  field_16 = 16,
  release_tag = 17,
  field_18 = 18,
  identity_text = 19,
  executable_stem_20 = 20,
  executable_21 = 21,
  executable_stem_22 = 22,
  executable_23 = 23,
  field_24 = 24,
  ui_executable_stem = 25,
  ui_executable = 26,
  executable_stem_27 = 27,
  executable_28 = 28,
  executable_stem_29 = 29,
  executable_30 = 30,
  console_executable = 31,
  rpc_interface_text = 32,
  dump_prefix = 33,
  field_34 = 34,
};
}  // namespace product_field

// The product version record. It holds framework strings and is filled in place across the
// library boundary, so its size field is the record's native size, which
// GetProductVersionInfo2 checks.
struct ProductVersionInfo {
  static constexpr uint32_t string_count = 35;
  // The product's RPC interface identifier, and its text in rpc_interface_text.
  static constexpr qor::text::guid_bytes_t default_rpc_interface_id = {
      0x3A, 0x7C, 0x51, 0xE2, 0x94, 0x0B, 0x4F, 0x6D, 0xA1, 0x38, 0x5C, 0x2E, 0x97, 0xD0, 0x46, 0xB3};

  uint32_t size;
  qor::string16_t strings[string_count];
  qor::text::guid_bytes_t rpcInterfaceId;
  uint32_t majorVersion;
  uint32_t minorVersion;
  // An HKEY value stored as a 32-bit word: 0x80000002 (HKEY_LOCAL_MACHINE) or 0x80000001
  // (HKEY_CURRENT_USER).
  uint32_t registryRoot;

  // The defaults compiled into the library.
  ProductVersionInfo()
      : size(sizeof(ProductVersionInfo)),
        rpcInterfaceId(default_rpc_interface_id),
        majorVersion(21),
        minorVersion(23),
        registryRoot(0x80000002) {
    using namespace product_field;
    strings[display_name] = u"Varnholt Application";
    strings[company_registry_path] = u"Software\\VarnholtLab";
    strings[product_registry_root] = u"Software\\VarnholtLab\\protected";
    strings[release_tag] = u"BREL11";
    strings[identity_text] = u"8F14C2A6-3B9D-4E71-B05A-62D8E9F3107C";
    for (uint32_t stem : {executable_stem_20, executable_stem_22, executable_stem_27, executable_stem_29})
      strings[stem] = u"tvx";
    for (uint32_t executable : {executable_21, executable_23, executable_28, executable_30})
      strings[executable] = u"tvx.exe";
    strings[ui_executable_stem] = u"tvxui";
    strings[ui_executable] = u"tvxui.exe";
    strings[console_executable] = u"tvx.com";
    strings[rpc_interface_text] = u"3A7C51E2-940B-4F6D-A138-5C2E97D046B3";
    strings[dump_prefix] = u"SELV";
  }
  ProductVersionInfo(const ProductVersionInfo&) = default;
  ProductVersionInfo& operator=(const ProductVersionInfo&) = default;
  ~ProductVersionInfo() = default;

  void swap(ProductVersionInfo& other) noexcept {
    std::swap(size, other.size);
    for (uint32_t i = 0; i < string_count; ++i) strings[i].swap(other.strings[i]);
    std::swap(rpcInterfaceId, other.rpcInterfaceId);
    std::swap(majorVersion, other.majorVersion);
    std::swap(minorVersion, other.minorVersion);
    std::swap(registryRoot, other.registryRoot);
  }
};

// The setup information object, for programs that do not use the framework. Not reference
// counted: its owner frees it with Delete. Counts are UTF-16 units including the room for
// the terminator; results are Windows errors: 0, 87 (bad arguments or an unknown id), 122
// (buffer too small), or 0x80004005 (any other failure).
struct ISetupProductInfo {
  // Keeps the other slots in their places; does nothing.
  virtual void Reserved() = 0;
  virtual void Delete() = 0;
  // A numbered product value (see setup_value).
  virtual uint32_t GetValue(uint32_t id, char16_t* buffer, uint32_t count) = 0;
  // An environment value by name, or a text with its "%NAME%" references expanded.
  virtual uint32_t GetEnvironmentValue(const char16_t* name, char16_t* buffer, uint32_t count) = 0;
};

// The ids that ISetupProductInfo::GetValue answers.
namespace setup_value {
enum : uint32_t {
  exported_settings_file = 2,
  run_at_system_startup = 3,
  product_registry_path = 5,
  product_type = 6,
  prefixed_instance_id = 7,
  rpc_interface_text = 8,
  executable = 10,
  ui_executable = 13,
  service_executable = 14,
  instance_id = 15,
  identity_text = 16,
};
}  // namespace setup_value

// The library's plain exports (CreateSetupProductInfo2 and CreateSetupProductInfo3 are
// CreateSetupProductInfo under other names).
extern "C" {
// 0, or 14 (ERROR_OUTOFMEMORY) with a null object.
using CreateSetupProductInfo_fn = uint32_t (*)(ISetupProductInfo** info);
// An environment value by name, or a text with its references expanded.
using GetProductEnvironmentValue_fn = qor::result_t (*)(const char* name, qor::string16_t& value);
// Fills a record that the caller constructed; 0x8000005B when its size field is not the
// record's size.
using GetProductVersionInfo2_fn = qor::result_t (*)(ProductVersionInfo* info);
// Whether "hallmark.ini" configured the product.
using IsProductInfoConfigAvailable_fn = bool (*)();
}

namespace hallmark {

// A product version record with the module it came from. The library instance fills its
// record through the GetProductVersionInfo2 of the library it loads; the local instance
// builds its own.
class ProductInfo {
 public:
  // The record's defaults, no module.
  ProductInfo();
  // A record built elsewhere, no module.
  explicit ProductInfo(ProductVersionInfo info);
  // Frees the module when one is held.
  ~ProductInfo();
  ProductInfo(const ProductInfo&) = delete;
  ProductInfo& operator=(const ProductInfo&) = delete;

  // Loads the library and fills the record through its GetProductVersionInfo2. A library
  // that does not load leaves the defaults and no module; a library without the export, or
  // whose export fails, throws qor::CheckResultFailedException.
  void LoadFromLibrary(const qor::string16_t& path);
  // Forgets the module without freeing it.
  void AbandonModule() noexcept { module_ = nullptr; }

  // Whether the library reports that "hallmark.ini" configured the product; the first
  // answer is kept for the process.
  bool IsConfigAvailable() const;
  qor::string16_t GetRegistryPath() const;
  qor::string16_t GetEnvironmentKeyPath() const;
  qor::string16_t GetDataKeyPath() const;
  qor::string16_t GetSettingsKeyPath() const;
  qor::string16_t GetTraceKeyPath() const;

  // One REG_SZ value of the environment key; empty whenever it cannot be read. An empty
  // name reads the key's unnamed value.
  qor::string16_t ReadEnvironmentValue(const qor::string16_t& name) const;
  // The text with its "%NAME%" references replaced by environment values (else process
  // variables); true when it held at least one. A fifteenth reference empties the text.
  bool ExpandReferences(const qor::string16_t& text, qor::string16_t& out) const;
  // The expanded text when it holds references, else the environment value of that name.
  qor::string16_t GetValue(const qor::string16_t& text) const;
  // The same for narrow text of the current locale; throws std::bad_cast when it does not
  // convert.
  qor::string16_t GetValue(const char* text) const;
  // GetValue read as an unsigned decimal number; the default when empty.
  uint32_t GetNumber(const char* name, uint32_t defaultValue) const;

  const ProductVersionInfo& Info() const noexcept { return info_; }
  HMODULE Module() const noexcept { return module_; }

 private:
  qor::string16_t KeyPath(const char16_t* subkey) const;

  HMODULE module_ = nullptr;
  ProductVersionInfo info_;
};

// Process-wide instances, built on first use (again after a build that threw) and destroyed
// at process exit.
const ProductInfo& GetLocalProductInfo();
const ProductInfo& GetLibraryProductInfo();

// Replaces "%NAME%" pairs by process environment variables: 0 when every pair was replaced,
// 1 when some pair stayed or a "%" had no partner (`out` then holds the text as far as it
// got), a failure result (`out` untouched) when an expansion failed.
qor::result_t ExpandProcessEnvironment(const qor::string16_t& text, qor::string16_t& out);

// A REG_SZ value under HKEY_LOCAL_MACHINE, the default on any failure.
qor::string16_t ReadMachineString(const char16_t* path, const char16_t* name, const char16_t* defaultText);

}  // namespace hallmark
