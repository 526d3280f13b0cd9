// The inventory scan settings through the loaded setmorph: the facade applies and reads them
// under each settings type whose list holds the id.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsType;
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

TEST_F(InventoryScanModule, TheFacadeAppliesAndReadsTheSettingsUnderEachTypeOfTheIdsLists) {
  for (const uint32_t type : {2u, 3u, 6u}) {
    SCOPED_TRACE(type);
    host_.emplace();
    host_->FillProduct();
    ISettingsCompatibilityFacade* facade = host_->Facade();
    qor::any_struct_t applied = host_->DefaultSettings(inventory_scan);
    meta::helpers::FromJson(host_->locator.get(), qor::string8_t(changed), inventory_scan, applied.object());
    ASSERT_EQ(facade->ApplySettings(applied, SettingsType(type)), 0) << testing::PrintToString(host_->tracer->texts(300));
    qor::any_struct_t read;
    ASSERT_EQ(facade->GetSettings(inventory_scan, &read, SettingsType(type)), 0)
        << testing::PrintToString(host_->tracer->texts(300));
    EXPECT_EQ(Json(read), Json(applied));
    host_.reset();
  }
}

}  // namespace
