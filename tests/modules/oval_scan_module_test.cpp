// The OVAL scan converter through the loaded setmorph: the packages' content goes to the host's
// OVAL service and comes back from it, and without that service nothing is read or written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "profile_store.h"

namespace {

namespace dsc = dremo_settings_compatibility;
using facade_host::Host;

constexpr uint32_t oval_scan = 0x20cb9910;
constexpr char profile_name[] = "OvalScanTask";
// Two packages laid over the defaults: the first carries data and variables with no url, the
// second only a url, and the whole list carries QXPOLV_ValLck beside its value.
constexpr char settings_json[] =
    R"({"packages":{"QXPOLV_Val":[{"url":"","description":"d","defLink":"https://def","data":"AQI=",)"
    R"("useVariables":true,"variables":"Aw=="},{"url":"https://oval.example/p.zip","description":"",)"
    R"("defLink":"","data":"","useVariables":false,"variables":""}],"QXPOLV_ValLck":true},)"
    R"("scan_mode":{"QXPOLV_Val":1,"QXPOLV_Mnd":true},"useDirectives":{"QXPOLV_Val":true}})";

// Both sides of a comparison are turned into JSON through the host's locator, so a settings value
// read back can be checked against the one applied as plain text; the view's third field stays
// null.
std::string Json(const Host& host, const qor::any_struct_t& settings) {
  return meta::helpers::ToJson(host.locator.get(), qor::struct_view_t{settings.object(), settings.descriptor(), nullptr})
      .c_str();
}

class OvalScanModule : public testing::Test {
 protected:
  // Each test gets a fresh host, and the OvalScanTask profile gets its settings object from the
  // host's table before any manager runs, which is what lets Product() cast that object.
  void SetUp() override {
    host_.emplace();
    cTmProfileInfo& profile = store_.profiles[profile_name];
    facade_host::SettingsObjects().at(profile_name)(profile.m_settings);
    profile.m_profileName.assign(profile_name, tollen::code_pages::narrow_text);
    profile.m_typeName.assign("ovalscan", tollen::code_pages::narrow_text);
  }
  // The order matters: storages and package calls are checked while the host still lives, profiles
  // are dropped before the host is reset, and only then is the heap compared with the count taken
  // when the fixture was built.
  void TearDown() override {
    EXPECT_EQ(host_->oval_service->open_storages(), 0u) << "every blob storage is released";
    EXPECT_TRUE(host_->oval_package_host->calls().empty());
    store_.profiles.clear();
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  qor::any_struct_t Settings() {
    qor::any_struct_t settings = host_->DefaultSettings(oval_scan);
    meta::helpers::FromJson(host_->locator.get(), qor::string8_t(settings_json), oval_scan, settings.object());
    return settings;
  }
  cStructF2951EBF& Product() {
    return *static_cast<cStructF2951EBF*>(store_.profiles[profile_name].m_settings.m_settingsObject.get());
  }

  // This count is taken before host_ is emplaced, so any block the host still holds at the end
  // shows up as a difference.
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  std::optional<Host> host_;
  ProfileStore store_;
};

// Types 3 and 2 each apply the same settings once, so the two writes of two blobs each make the 4
// checked below.
TEST_F(OvalScanModule, PackageContentIsKeptByTheHostsOvalService) {
  const qor::any_struct_t applied = Settings();
  for (const uint32_t type : {3u, 2u}) {
    SCOPED_TRACE(type);
    host_->SettingsManager(type)->ApplySettings(applied, store_);
    // The value read back must match the applied one field for field, flags included, for both
    // types.
    EXPECT_EQ(Json(*host_, host_->SettingsManager(type)->GetSettings(oval_scan, store_)), Json(*host_, applied));
  }
  EXPECT_EQ(host_->oval_service->blob_count(), 4u) << "content and variables, stored by each write";
  EXPECT_EQ(host_->oval_service->stored(profile_name, "oval-1"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(host_->oval_service->stored(profile_name, "oval-2"), (std::vector<uint8_t>{3}));
}

TEST_F(OvalScanModule, WithoutTheOvalServiceNothingIsReadOrWritten) {
  // With the service gone the apply must fail without a partial write, so the product object keeps
  // its empty packages and zero scan mode and directives.
  host_->locator->remove(IOvalService::iid);
  EXPECT_ANY_THROW(host_->SettingsManager(3)->ApplySettings(Settings(), store_));
  EXPECT_TRUE(Product().m_packages.empty());
  EXPECT_EQ(Product().m_scanMode, 0u);
  EXPECT_EQ(Product().m_useDirectives, 0u);
  EXPECT_TRUE(store_.written.empty()) << "the converter is not built, so no profile is fetched for writing";
  // Reading needs the service as well, so GetSettings throws too and no blob is created.
  EXPECT_ANY_THROW(host_->SettingsManager(3)->GetSettings(oval_scan, store_));
  EXPECT_EQ(host_->oval_service->blob_count(), 0u);
}

}  // namespace
