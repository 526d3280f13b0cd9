/*
 * Tests the product version record that the hallmark module fills through version_info from
 * built-in defaults and an optional hallmark.ini. The VersionInfo fixture's built() returns a
 * freshly filled record and expects an ok result. Tests cover the derived defaults, when INI
 * values are taken, a process-wide configured flag, RPC identifier parsing, long values and the
 * size check on the caller's record. An allocation sweep shows that each out-of-memory failure
 * leaves the record as the caller had it and leaks no block.
 */
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "allocation_sweep.h"
#include "hallmark_module.h"

namespace {

using namespace hallmark_test;
using namespace product_field;

class VersionInfo : public HallmarkModule {
 protected:
  // The record a build publishes with the given INI file.
  ProductVersionInfo built() {
    // A default-constructed record passes the size check that version_info makes before writing.
    ProductVersionInfo info;
    EXPECT_EQ(version_info(info), qor::results::ok);
    return info;
  }
};

TEST_F(VersionInfo, PublishesTheDerivedDefaultsWithoutAnIniFile) {
  const ProductVersionInfo info = built();
  const std::pair<uint32_t, const char16_t*> expected[] = {
      {display_name, u"Quendra"},
      {company_registry_path, u"Software\\VarnholtLab"},
      {product_registry_root, u"Software\\VarnholtLab\\protected"},
      {short_name, u"SELV"},
      {metainfo_library, u"basisschema.dll"},
      {metainfo_library_alias, u"basisschema.dll"},
      {components_registry_path, u"Software\\VarnholtLab\\Components\\34\\Products\\"},
      {version_text, u"11.0.0.0"},
      {instance_id, u"SELV.4.0"},
      {instance_tag, u"SELV-4-0"},
      {prefixed_instance_id, u"TVX.SELV.4.0"},
      {product_registry_path, u"Software\\VarnholtLab\\protected\\SELV.4.0"},
      {instance_id_12, u"SELV.4.0"},
      {instance_id_13, u"SELV.4.0"},
      {instance_id_14, u"SELV.4.0"},
      {app_data_path, u""},
      {field_16, u""},
      {release_tag, u"BREL11"},
      {executable_23, u"tvx.exe"},
      {ui_executable, u"tvxui.exe"},
      {console_executable, u"tvx.com"},
      {dump_prefix, u"SELV"},
  };
  // strings is indexed by the product_field constants; fields not listed are not checked here.
  for (const auto& [field, text] : expected) EXPECT_EQ(str(info.strings[field]), text) << "field " << field;
  EXPECT_EQ(info.size, sizeof(ProductVersionInfo));
  EXPECT_EQ(info.majorVersion, 21u);
  EXPECT_EQ(info.minorVersion, 23u);
  // With no INI, the registry root keeps its default value.
  EXPECT_EQ(info.registryRoot, 0x80000002u);
  EXPECT_EQ(info.rpcInterfaceId, ProductVersionInfo::default_rpc_interface_id);
  // The text field is the binary identifier printed by guid_to_text, so the two agree.
  EXPECT_EQ(qor::text::guid_to_text(info.rpcInterfaceId), info.strings[rpc_interface_text]);
  // Without an INI file, the process-wide configured flag stays false.
  EXPECT_FALSE(config_available());
}

TEST_F(VersionInfo, AppliesTheIniFileOnlyWithAProductRegistryPath) {
  struct Case {
    const char* name;
    const char* ini;
    const char16_t* instance;
    const char16_t* registry_path;
    uint32_t root;
    bool configured;
  };
  // The INI applies only when [verProduct] holds a non-empty productRegistryPath; otherwise
  // instanceId and the root key are ignored. Root key names match in any case, but only in the
  // long form: "HKCU" leaves the default root.
  const Case cases[] = {
      {"instance and path", "[verProduct]\ninstanceId=ABC\nproductRegistryPath=Software\\X\n", u"ABC", u"Software\\X",
       0x80000002, true},
      {"instance alone", "[verProduct]\ninstanceId=ABC\nproductRegistryRootKey=HKEY_CURRENT_USER\n", u"SELV.4.0",
       u"Software\\VarnholtLab\\protected\\SELV.4.0", 0x80000002, false},
      {"empty path", "[verProduct]\nproductRegistryPath=\ninstanceId=ABC\n", u"SELV.4.0",
       u"Software\\VarnholtLab\\protected\\SELV.4.0", 0x80000002, false},
      {"lower-case root key", "[verProduct]\nproductRegistryPath=P\nproductRegistryRootKey=hkey_current_user\n",
       u"SELV.4.0", u"P", 0x80000001, true},
      {"short root key", "[verProduct]\nproductRegistryPath=P\nproductRegistryRootKey=HKCU\n", u"SELV.4.0", u"P",
       0x80000002, true},
      {"machine root key", "[verProduct]\nproductRegistryPath=P\nproductRegistryRootKey=Hkey_Local_Machine\n",
       u"SELV.4.0", u"P", 0x80000002, true},
      {"other section", "[other]\nproductRegistryPath=P\n", u"SELV.4.0", u"Software\\VarnholtLab\\protected\\SELV.4.0",
       0x80000002, false},
  };
  for (const auto& c : cases) {
    // Each case rewrites hallmark.ini, and built() reads it afresh.
    write_ini(c.ini);
    const ProductVersionInfo info = built();
    EXPECT_EQ(str(info.strings[instance_id]), c.instance) << c.name;
    EXPECT_EQ(str(info.strings[product_registry_path]), c.registry_path) << c.name;
    EXPECT_EQ(info.registryRoot, c.root) << c.name;
    // The fields derived from the instance id keep the default's derivations.
    EXPECT_EQ(str(info.strings[instance_tag]), u"SELV-4-0") << c.name;
    EXPECT_EQ(str(info.strings[prefixed_instance_id]), u"TVX.SELV.4.0") << c.name;
    for (uint32_t field : {instance_id_12, instance_id_13, instance_id_14})
      EXPECT_EQ(str(info.strings[field]), u"SELV.4.0") << c.name;
  }
}

TEST_F(VersionInfo, RemembersForTheProcessThatTheIniFileConfiguredTheProduct) {
  // instanceId alone does not configure the product, so the flag stays false.
  write_ini("[verProduct]\ninstanceId=ABC\n");
  built();
  EXPECT_FALSE(config_available());
  write_ini("[verProduct]\nproductRegistryPath=Software\\X\n");
  built();
  EXPECT_TRUE(config_available());
  // With the file gone, the record falls back to defaults while the flag set above stays true.
  std::filesystem::remove(folder / "hallmark.ini");
  const ProductVersionInfo info = built();
  EXPECT_EQ(str(info.strings[product_registry_path]), default_product_path);
  EXPECT_TRUE(config_available()) << "nothing clears the flag";
}

TEST_F(VersionInfo, TakesTheOtherKeysWhenTheyHaveValues) {
  // Once productRegistryPath is present, the other keys take their values, and an empty instanceId
  // counts as absent.
  write_ini(
      "[verProduct]\n"
      "productRegistryPath=Software\\X\n"
      "companyRegistryPath=Software\\Company\n"
      "productRegistryRoot=Software\\Root\n"
      "productAppDataPath=C:\\AppData\n"
      "instanceId=\n");
  const ProductVersionInfo info = built();
  EXPECT_EQ(str(info.strings[company_registry_path]), u"Software\\Company");
  EXPECT_EQ(str(info.strings[product_registry_root]), u"Software\\Root");
  EXPECT_EQ(str(info.strings[app_data_path]), u"C:\\AppData");
  EXPECT_EQ(str(info.strings[instance_id]), u"SELV.4.0") << "an empty value is no value";
}

TEST_F(VersionInfo, ParsesTheRpcInterfaceIdentifierWithOrWithoutBraces) {
  // The bytes that both valid forms below must parse to.
  const qor::text::guid_bytes_t parsed = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                          0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  struct Case {
    const char* uuid;
    bool applies;
  };
  // Braces and lower case are accepted; an extra digit or a non-hex character leaves the default
  // identifier in place.
  const Case cases[] = {
      {"01234567-89AB-CDEF-1032-547698BADCFE", true},
      {"{01234567-89ab-cdef-1032-547698badcfe}", true},
      {"01234567-89AB-CDEF-1032-547698BADCFE0", false},
      {"01234567-89AB-CDEF-1032-547698BADCFG", false},
  };
  for (const auto& c : cases) {
    write_ini(std::string("[verProduct]\nproductRegistryPath=P\nproductRpcInterfaceUUID=") + c.uuid + "\n");
    const ProductVersionInfo info = built();
    EXPECT_EQ(info.rpcInterfaceId, c.applies ? parsed : ProductVersionInfo::default_rpc_interface_id) << c.uuid;
    // The text follows the INI as given, while it was the text of the record's identifier.
    EXPECT_EQ(str(info.strings[rpc_interface_text]), std::u16string(c.uuid, c.uuid + std::strlen(c.uuid))) << c.uuid;
  }
}

TEST_F(VersionInfo, ReadsLongIniValuesWithAGrowingBuffer) {
  struct Case {
    size_t length;
    bool kept;
  };
  // Values of 258, 259 and 4158 characters are kept whole; at 4159 and 5000 the value is dropped
  // and the default path remains.
  const Case cases[] = {{258, true}, {259, true}, {4158, true}, {4159, false}, {5000, false}};
  for (const auto& c : cases) {
    const std::string path(c.length, 'p');
    write_ini("[verProduct]\nproductRegistryPath=" + path + "\n");
    const ProductVersionInfo info = built();
    EXPECT_EQ(info.strings[product_registry_path].size(),
              c.kept ? c.length : std::u16string_view(default_product_path).size())
        << c.length;
  }
}

TEST_F(VersionInfo, LeavesARecordWithAnotherSizeUntouched) {
  ProductVersionInfo info;
  // A size four bytes short marks another layout, so version_info refuses it and writes nothing.
  info.size = sizeof(ProductVersionInfo) - 4;
  info.strings[display_name] = u"mine";
  info.majorVersion = 7;
  EXPECT_EQ(version_info(info), qor::results::invalid_version);
  EXPECT_EQ(info.size, sizeof(ProductVersionInfo) - 4);
  EXPECT_EQ(str(info.strings[display_name]), u"mine");
  // instance_id is still empty, so nothing was filled in before the refusal.
  EXPECT_EQ(str(info.strings[instance_id]), u"");
  EXPECT_EQ(info.majorVersion, 7u);
}

TEST_F(VersionInfo, AnswersOutOfMemoryWithTheRecordUntouchedAndNothingLeaked) {
  write_ini("[verProduct]\nproductRegistryPath=Software\\A\\Rather\\Long\\Registry\\Path\n");
  // The module is loaded before the sweep, so loading it is not among the allocations made to
  // fail.
  module();
  int out_of_memory = 0;
  // Every allocation of a build in turn; a helper that runs out of memory while locating the
  // library only makes the build fall back to the defaults.
  std::optional<ProductVersionInfo> info;
  // Each attempt starts from a new record holding the caller's own display name, so any partial
  // write would show.
  const auto fresh = [&] {
    info.reset();
    info.emplace().strings[display_name] = u"the caller's own display name";
  };
  // ok results are skipped; any other result must be out_of_memory with the record as the caller
  // left it and no block left behind.
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, fresh, [&] { return version_info(*info); },
      [&](const allocation_sweep::Point& point, qor::result_t result) {
        if (result == qor::results::ok) return;
        ++out_of_memory;
        EXPECT_EQ(result, qor::results::out_of_memory);
        EXPECT_EQ(str(info->strings[display_name]), u"the caller's own display name");
        EXPECT_EQ(str(info->strings[instance_id]), u"");
        EXPECT_TRUE(point.leaves_no_block());
      });
  // The run with no failed allocation must succeed.
  EXPECT_EQ(good.outcome, qor::results::ok);
  info.reset();
  // More than ten out-of-memory answers show that the sweep reached the build's own allocations.
  EXPECT_GT(out_of_memory, 10);
  // A plain build after the sweep still applies the INI, so no failed attempt left state behind.
  EXPECT_EQ(str(built().strings[product_registry_path]), u"Software\\A\\Rather\\Long\\Registry\\Path");
}

}  // namespace
