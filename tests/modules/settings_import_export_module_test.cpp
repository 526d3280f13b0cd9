/*
 * Drives the setmorph module's list importer and exporter, both created from their class factories
 * over a host with a tracer, a root provider and recording list import and export services. Each
 * row of the Operation table ties a list's name, its item serId and its Lists member to the
 * matching Import and Export methods, and the tests walk the table or use one row. A positive
 * service answer has to come back as success, with the service seeing the path, the list's address
 * and the serId. An empty path has to fail with invalid_argument before any service is looked up.
 * A failing or missing service has to hand back its own code, with trace text that names the check
 * that failed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/compatibility_layer/rules_services.h"
#include "hostenv/win32_controls.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/list_service_doubles.h"
#include "qorhost/module_loader.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"
#include "schema/structures.h"
#include "tollenhost/root_object.h"

namespace {

namespace orvo = dremo_settings_compatibility::orvo;
using compatibility_layer::orvo::ISettingsExporter;
using compatibility_layer::orvo::ISettingsImporter;
using qorhost::Ref;

// Class ids handed to the module's get_object_factory.
constexpr uint32_t exporter_class = 0x1688ad63;
constexpr uint32_t importer_class = 0x74c10b45;
// Results compared with what the objects return; the test also makes the services answer
// access_denied.
constexpr qor::result_t invalid_argument = qor::make_result(0x80000046);
constexpr qor::result_t not_found = qor::make_result(0x8000004C);
constexpr qor::result_t access_denied = qor::make_result(0x80000050);

// The five lists the objects move; each list keeps its own storage for the run.
struct Lists {
  // Each list lives at a fixed address for the run, so the pointer a service records can be
  // compared with &member.
  qor::types::vector_t<orvo::ExclusionsSettings::ScanExclusionSettings> scanExclusions;
  qor::types::vector_t<orvo::ExclusionsSettings::TrustedApplicationSettings> trustedApplications;
  qor::types::vector_t<orvo::DeviceControl::TrustedDevice> trustedDevices;
  qor::types::vector_t<orvo::SystemIntegrityMonitor::FileMonitorRule> fileMonitorRules;
  qor::types::vector_t<orvo::SystemIntegrityMonitor::RegistryMonitorRule> registryMonitorRules;
};

// One row per list: name is used in SCOPED_TRACE and in the expected export trace, and serId is
// what the service must receive.
struct Operation {
  const char* name;
  uint32_t serId;
  // Returns the member's address as void*, the same form in which the service doubles record the
  // list.
  std::function<void*(Lists&)> list;
  // Import passes the list by address so the importer can fill it, while export passes it by
  // reference.
  std::function<qor::result_t(ISettingsImporter&, const qor::string16_t&, Lists&)> import;
  std::function<qor::result_t(ISettingsExporter&, const qor::string16_t&, Lists&)> exportList;
};

// #list and the ## pastes come from one argument, so the row's name and the methods it calls
// cannot drift apart; for example OPERATION(TrustedDevices, trustedDevices, ...) gives the name
// "TrustedDevices" and calls ImportTrustedDevices and ExportTrustedDevices.
#define OPERATION(list, member, serId)                                                                            \
  Operation {                                                                                                    \
    #list, serId, [](Lists& l) -> void* { return &l.member; },                                                   \
        [](ISettingsImporter& i, const qor::string16_t& p, Lists& l) { return i.Import##list(p, &l.member); },   \
        [](ISettingsExporter& e, const qor::string16_t& p, Lists& l) { return e.Export##list(p, l.member); }     \
  }

// The order is relied on: operations[2] is the TrustedDevices row used by the failure test.
const Operation operations[] = {
    OPERATION(ScanExclusions, scanExclusions, 0x4CE0E041u),
    OPERATION(TrustedApplications, trustedApplications, 0x0593527Fu),
    OPERATION(TrustedDevices, trustedDevices, 0xF3BBC715u),
    OPERATION(FileMonitorRules, fileMonitorRules, 0xE25CA295u),
    OPERATION(RegistryMonitorRules, registryMonitorRules, 0x035577F1u),
};

// Matches by substring, because the recorded trace lines carry more text around the part being
// checked.
bool Contains(const std::vector<std::string>& texts, const std::string& wanted) {
  for (const std::string& text : texts)
    if (text.find(wanted) != std::string::npos) return true;
  return false;
}

// Both objects from the loaded module over a host with list services; every heap block is
// back and the module unloadable when a test ends.
class SettingsImportExportModule : public testing::Test {
 protected:
  // The services are provided before either object is created; a failed creation leaves a null
  // pointer, which every test asserts against first.
  SettingsImportExportModule() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(IGRootProvider::iid, roots_.get());
    locator_->provide(IListImportService::iid, imports_.get());
    locator_->provide(IListExportService::iid, exports_.get());
    importer_ = static_cast<ISettingsImporter*>(Create(importer_class, ISettingsImporter::iid));
    exporter_ = static_cast<ISettingsExporter*>(Create(exporter_class, ISettingsExporter::iid));
  }
  // Each object must drop to zero references, and the module must then report that it can unload,
  // before it is reset and the heap is compared.
  void TearDown() override {
    if (importer_) {
      EXPECT_EQ(importer_->Release(), 0u);
    }
    if (exporter_) {
      EXPECT_EQ(exporter_->Release(), 0u);
    }
    EXPECT_EQ(module_->can_unload(), 0);
    module_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  // Returns null when no factory is found; the factory is released right after CreateInstance, and
  // the object it made is kept.
  void* Create(uint32_t clsid, uint32_t iid) {
    qor::IObjectFactory* factory = nullptr;
    EXPECT_EQ(module_->get_object_factory(locator_.get(), clsid, &factory), 0);
    if (factory == nullptr) return nullptr;
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(locator_.get(), iid, &out), 0);
    factory->Release();
    return out;
  }

  Ref<qorhost::ServiceLocator> locator_ = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::ListImportService> imports_ = Ref<qorhost::ListImportService>::make();
  Ref<qorhost::ListExportService> exports_ = Ref<qorhost::ListExportService>::make();
  // root_ is declared before roots_, which is built from root_.root(), so the root exists first.
  tollenhost::RootObject root_{locator_.get()};
  Ref<qorhost::RootProvider> roots_ = Ref<qorhost::RootProvider>::make(root_.root());
  // Taken after the host services exist but before the module loads, so the module's own blocks
  // and those of its objects are what must come back.
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  // Held in an optional, which lets TearDown unload the module before the heap check instead of
  // waiting for member destruction.
  std::optional<qorhost::Module> module_{std::in_place, std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so"};
  ISettingsImporter* importer_ = nullptr;
  ISettingsExporter* exporter_ = nullptr;
};

TEST_F(SettingsImportExportModule, EveryListGoesToItsServiceWithItsItemSerIdAndAPositiveAnswerIsSuccess) {
  ASSERT_TRUE(importer_ && exporter_);
  // Both services answer 1, a positive value, which the objects must still report as result 0.
  imports_->answer(1);
  exports_->answer(1);
  const qor::string16_t path = u"/tmp/rules.dat";
  Lists lists;
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    EXPECT_EQ(operation.import(*importer_, path, lists), 0);
    ASSERT_FALSE(imports_->imports().empty());
    // The service has to see the exact path and the address of the very member that was passed in.
    EXPECT_EQ(imports_->imports().back().path, u"/tmp/rules.dat");
    EXPECT_EQ(imports_->imports().back().list, operation.list(lists));
    EXPECT_EQ(imports_->imports().back().serId, operation.serId);

    EXPECT_EQ(operation.exportList(*exporter_, path, lists), 0);
    ASSERT_FALSE(exports_->exports().empty());
    EXPECT_EQ(exports_->exports().back().list, operation.list(lists));
    EXPECT_EQ(exports_->exports().back().serId, operation.serId);
    // The exporter traces the path and the list's size, here 0.
    EXPECT_TRUE(Contains(tracer_->texts(700), std::string("compatibility_layer::orvo::SettingsExporter::Export") +
                                                  operation.name + " filePath=/tmp/rules.dat size=0"));
  }
  // Import traces do not carry the operation's name, so they are checked once after the loop.
  const auto traces = tracer_->texts(700);
  EXPECT_TRUE(Contains(traces, "compatibility_layer::orvo::`anonymous-namespace'::ImportImpl begin"));
  EXPECT_TRUE(Contains(traces, "filePath = \"/tmp/rules.dat\""));
}

TEST_F(SettingsImportExportModule, AnEmptyPathIsRefusedWithoutAskingForAService) {
  ASSERT_TRUE(importer_ && exporter_);
  Lists lists;
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    EXPECT_EQ(operation.import(*importer_, qor::string16_t(), lists), invalid_argument);
    EXPECT_EQ(operation.exportList(*exporter_, qor::string16_t(), lists), invalid_argument);
  }
  // Zero lookups shows the empty-path check runs before the services are requested.
  EXPECT_EQ(locator_->requests(IListImportService::iid), 0u);
  EXPECT_EQ(locator_->requests(IListExportService::iid), 0u);
  // The failures are read from the tracer at level 300, and each one names the source file and the
  // condition that failed.
  const auto failures = tracer_->texts(300);
  EXPECT_TRUE(Contains(failures, "components/compatibility_layer/orvo_selv/lib/settings_importer_impl:22("
                                 "!filePath.empty()),(bool) failed: result = falsefilePath is empty"));
  EXPECT_TRUE(Contains(failures, "components/compatibility_layer/orvo_selv/lib/settings_exporter_impl:17("
                                 "!filePath.empty()),(bool) failed: result = falsefilePath is empty"));
}

TEST_F(SettingsImportExportModule, AMissingOrFailingServiceAnswersItsCodeWithTheCheckSite) {
  ASSERT_TRUE(importer_ && exporter_);
  Lists lists;
  const qor::string16_t path = u"rules.dat";
  // operations[2] is TrustedDevices; only its two methods are run in this test.
  const Operation& devices = operations[2];

  // A failing answer is passed through unchanged as the method's result.
  imports_->answer(access_denied);
  exports_->answer(access_denied);
  EXPECT_EQ(devices.import(*importer_, path, lists), access_denied);
  EXPECT_EQ(devices.exportList(*exporter_, path, lists), access_denied);
  auto failures = tracer_->texts(300);
  EXPECT_TRUE(Contains(failures, "settings_importer_impl:26(impl->ImportList(filePath, list)),(QOR_SUCCEEDED(_result)) "
                                 "failed: result = 0x80000050"));
  EXPECT_TRUE(Contains(failures, "compatibility_layer::orvo::`anonymous-namespace'::ImportImpl ImportList failed"));
  EXPECT_TRUE(Contains(failures, "settings_exporter_impl:19(impl->ExportList(filePath, list)),(QOR_SUCCEEDED(_result)) "
                                 "failed: result = 0x80000050"));
  EXPECT_TRUE(Contains(failures, "compatibility_layer::orvo::`anonymous-namespace'::ExportImpl ExportList failed"));

  // The second round removes both services; the tracer is cleared so that only this round's
  // failures are matched, and the lookup itself now fails with not_found.
  locator_->remove(IListImportService::iid);
  locator_->remove(IListExportService::iid);
  tracer_->clear();
  EXPECT_EQ(devices.import(*importer_, path, lists), not_found);
  EXPECT_EQ(devices.exportList(*exporter_, path, lists), not_found);
  failures = tracer_->texts(300);
  EXPECT_TRUE(Contains(failures, "settings_importer_impl:25(qor::GetInterface(sl, impl.Ref())),"
                                 "(QOR_SUCCEEDED(_result)) failed: result = 0x8000004c"));
  EXPECT_TRUE(Contains(failures, "settings_exporter_impl:18(qor::GetInterface(sl, impl.Ref())),"
                                 "(QOR_SUCCEEDED(_result)) failed: result = 0x8000004c"));
}

}  // namespace
