// The inventory scan settings through the loaded setmorph: the settings managers of each type
// whose list holds the id apply them to the product profile and read them back, every kind of
// member and flag included, over the test's profile store.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "profile_store.h"

namespace {

using facade_host::Host;

constexpr uint32_t inventory_scan = 0xa23d5680;

// Every kind of member away from its default, with flags; the time limit's value carries the
// flags of its switch, and the principals those of the main criterion, as the product keeps
// them.
constexpr char changed[] =
    R"({"scanObjectsWithFlags":{"QXPOLV_Val":[{"enabled":true,"type":6,"path":"C:\\apps","recursive":true,)"
    R"("predefined":true,"scanFlags":{"scanExe":false,"scanScripts":true}},{"type":4,"path":"D:\\"}],)"
    R"("QXPOLV_Mnd":true,"QXPOLV_ValLck":true},)"
    R"("useTimeLimit":{"QXPOLV_Val":true,"QXPOLV_Mnd":true},"timeLimit":{"QXPOLV_Val":90,"QXPOLV_Mnd":true},)"
    R"("scanArchived":{"QXPOLV_Val":true,"QXPOLV_ValLck":true},"useIndividualScanFlags":{"QXPOLV_Val":true},)"
    R"("useExclusions":{"QXPOLV_Val":true,"QXPOLV_Mnd":true},)"
    R"("exclusions":{"QXPOLV_Val":[{"isRecursive":false,"path":"C:\\tmp"}],"QXPOLV_ValLck":true},)"
    R"("rulesGeneration":{"rulesPrefix":{"QXPOLV_Val":"inv-","QXPOLV_Mnd":true},)"
    R"("mergeStrategy":{"QXPOLV_Val":0,"QXPOLV_ValLck":true},)"
    R"("rulesSettings":{"mainCriterion":{"QXPOLV_Val":1,"QXPOLV_Mnd":true,"QXPOLV_ValLck":true},)"
    R"("principals":{"QXPOLV_Val":[{"sid":"AQEAAAAAAAUSAAAA"},{"sid":"AQEAAAAAAAAAAAAA","login":"ann"}],)"
    R"("QXPOLV_Mnd":true,"QXPOLV_ValLck":true}}}})";

class InventoryScanModule : public testing::Test {
 protected:
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  std::string Json(const qor::any_struct_t& settings) {
    const qor::string8_t text = meta::helpers::ToJsonOrThrow(host_->locator.get(), meta::helpers::ViewOf(settings));
    return std::string(text.data(), text.size());
  }

  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  std::optional<Host> host_;
};

TEST_F(InventoryScanModule, EachTypeOfTheIdsListsAppliesAndReadsBackTheWholeStructure) {
  host_.emplace();
  for (const uint32_t type : {2u, 3u, 6u}) {
    SCOPED_TRACE(type);
    ProfileStore store;
    cTmProfileInfo& profile = store.profiles["Inventory_Scan"];
    profile.m_profileName.assign("Inventory_Scan", tollen::code_pages::narrow_text);
    profile.m_typeName.assign("inventory", tollen::code_pages::narrow_text);
    facade_host::Plain<cStructA4659C2A>(profile.m_settings);
    qor::any_struct_t applied = host_->DefaultSettings(inventory_scan);
    meta::helpers::FromJson(host_->locator.get(), qor::string8_t(changed), inventory_scan, applied.object());
    const auto manager = host_->SettingsManager(type);
    ASSERT_NE(manager, nullptr);
    ASSERT_NO_THROW(manager->ApplySettings(applied, store)) << testing::PrintToString(host_->tracer->texts(300));
    EXPECT_EQ(store.written, std::vector<std::string>{"Inventory_Scan"});
    EXPECT_EQ(Json(manager->GetSettings(inventory_scan, store)), Json(applied));
  }
}

}  // namespace
