// The response-task, IOC-scan and installation-change task converters through the loaded setmorph
// over the stand-ins: the task routes of the module's settings managers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "profile_store.h"
#include "qorhost/ioc_data_storage.h"
#include "task_profile_access.h"

namespace {

namespace dsc = dremo_settings_compatibility;
using dsc::SettingsType;
using facade_host::Host;

// Settings id of the IOC scan case, the only case to which Settings adds raw IocData bytes.
constexpr uint32_t ioc_scan = 0xfb5602ca;
// Settings id of the envelope that carries a task's header and settings into ApplyTaskSettings and
// back out of GetTaskSettings.
constexpr uint32_t task_envelope = 0x4ab9be17;

// Each bound task with values and flags laid over the schema's defaults.
struct TaskCase {
  // Settings id passed to DefaultSettings, FromJson and GetTaskSettings.
  uint32_t id;
  // Key into the store and into SettingsObjects, and also the header name of the envelope.
  const char* profile;
  // Type name written both to the profile and to the envelope header.
  const char* type;
  // JSON laid over the defaults; any field it leaves out keeps its default.
  const char* settings;
};
// Eight cases that mix QXPOLV_Mnd and QXPOLV_ValLck flags, nested structs and lists, so the round
// trip shows that each of these comes back unchanged.
const TaskCase tasks[] = {
    {0x98648e1f, "GetFile", "xdr_response_task_type_get_file",
     R"({"responseId":{"QXPOLV_Val":41,"QXPOLV_Mnd":true},"initiator":{"QXPOLV_Val":1,"QXPOLV_ValLck":true},)"
     R"("files":{"QXPOLV_Val":[{"fileId":{"filePath":"C:\\a.txt","hashType":2}}],"QXPOLV_Mnd":true},)"
     R"("objectAddedBy":{"QXPOLV_Val":3}})"},
    {0x212f4182, "QuarantineFile", "xdr_response_task_type_quarantine_file",
     R"({"responseId":{"QXPOLV_Val":42},"files":{"QXPOLV_Val":[{"fileId":{"filePath":"C:\\b.dll"},)"
     R"("deleteOriginalFile":false},{"fileId":{"filePath":"C:\\c.dll","hashType":1}}],"QXPOLV_ValLck":true}})"},
    {0x44dcec50, "DeleteFile", "xdr_response_task_type_delete_file",
     R"({"responseId":{"QXPOLV_Val":43,"QXPOLV_ValLck":true},"fileId":{"filePath":{"QXPOLV_Val":"D:\\x"}},)"
     R"("forceDelete":{"QXPOLV_Val":true,"QXPOLV_Mnd":true},"searchInSubfolders":{"QXPOLV_Val":true}})"},
    {0xf8feb72a, "KillProcess", "xdr_response_task_type_kill_process",
     R"({"responseId":{"QXPOLV_Val":44},"image":{"filePath":{"QXPOLV_Val":"evil.exe"},"hashType":{"QXPOLV_Val":1}},)"
     R"("caseSensitive":{"QXPOLV_Val":true,"QXPOLV_ValLck":true},"pid":{"QXPOLV_Val":-1,"QXPOLV_Mnd":true}})"},
    {0x8070507b, "RunProgram", "xdr_response_task_type_run_program",
     R"({"responseId":{"QXPOLV_Val":45},"image":{"QXPOLV_Val":"cmd.exe","QXPOLV_Mnd":true},)"
     R"("commandLine":{"QXPOLV_Val":"/c dir"},"workingDirectory":{"QXPOLV_Val":"C:\\","QXPOLV_ValLck":true}})"},
    {ioc_scan, "IocScanTask", "iocscan",
     R"({"UseProcessItem":{"QXPOLV_Val":true},"FileItem":{"ScanAllDrives":{"QXPOLV_Val":true}},)"
     R"("HistoricalScan":{"UseHistoricalScan":{"QXPOLV_Val":true}},"Remediation":{"UseActions":{"QXPOLV_Val":true},)"
     R"("Actions":{"QXPOLV_Val":[2,4]}}})"},
    {0x4e7946b1, "ModifyInstallationOrvo", "modifyinst_orvo",
     R"({"productFeatures":{"Firewall":{"QXPOLV_Val":1},"Sigma":{"QXPOLV_Val":0},"YELT":{"QXPOLV_Val":1}},)"
     R"("passwordProtectionSettings":{"usePasswordProtection":{"QXPOLV_Val":true},"login":{"QXPOLV_Val":"admin"}},)"
     R"("standaloneMode":{"QXPOLV_Val":true,"QXPOLV_Mnd":true},"realTimeProtectionMode":{"QXPOLV_Val":1}})"},
    {0xe585cffb, "ModifyInstallationSelv", "modifyinst_selv",
     R"({"productFeatures":{"Updater":{"QXPOLV_Val":0},"YELT":{"QXPOLV_Val":1}},)"
     R"("exclusionsCrypted":{"QXPOLV_Val":"ZXhj","QXPOLV_ValLck":true},"runRealTimeProtection":{"QXPOLV_Val":false}})"},
};

// Turns settings into JSON through the host's locator so that an applied value and a read-back
// value compare as text.
std::string Json(const Host& host, const qor::any_struct_t& settings) {
  return meta::helpers::ToJson(host.locator.get(), qor::struct_view_t{settings.object(), settings.descriptor(), nullptr})
      .c_str();
}

class ResponseTaskModule : public testing::Test {
 protected:
  // The host is reset before the heap count so that its blocks are already returned when the count
  // is compared.
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  // The host is built here instead of in SetUp; the IOC store is provided after FillProduct, and
  // the test later reads the IOC bytes back from that same store.
  Host& Start() {
    host_.emplace();
    host_->FillProduct();
    host_->locator->provide(IIocDataStorage::iid, storage_.get());
    return *host_;
  }

  // Defaults of the task's id with its JSON laid over them; the IOC case also gets six bytes
  // appended to IocData, and the test expects exactly those six bytes in storage_ after the apply.
  qor::any_struct_t Settings(const TaskCase& task) {
    qor::any_struct_t settings = host_->DefaultSettings(task.id);
    meta::helpers::FromJson(host_->locator.get(), qor::string8_t(task.settings), task.id, settings.object());
    if (task.id == ioc_scan) {
      auto& ioc = *static_cast<dsc::orvo::IocScanTask::Settings*>(settings.object());
      for (const uint8_t byte : {0x3C, 0x69, 0x6F, 0x63, 0x2F, 0x3E}) ioc.IocData.QXPOLV_Val.push_back(byte);
    }
    return settings;
  }

  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  qorhost::Ref<qorhost::IocDataStorage> storage_ = qorhost::Ref<qorhost::IocDataStorage>::make();
  std::optional<Host> host_;
};

TEST_F(ResponseTaskModule, TheTaskRoutesOfTheModulesManagersApplyAndReadEachTask) {
  Host& host = Start();
  qor::IObjectFactory* factory = nullptr;
  ASSERT_EQ(host.setmorph().get_object_factory(host.locator.get(), facade_host::settings_manager_factory_class, &factory),
            0);
  void* out = nullptr;
  ASSERT_EQ(factory->CreateInstance(host.locator.get(), dsc::ISettingsManagerFactory::iid, &out), 0);
  factory->Release();
  auto* managers = static_cast<dsc::ISettingsManagerFactory*>(out);

  // Each type gets its own manager from the one factory, and the manager is destroyed at the end
  // of each pass of this loop.
  for (const uint32_t type : {3u, 2u}) {
    SCOPED_TRACE(type);
    const std::unique_ptr<dsc::SettingsManager> manager = managers->CreateSettingsManager(SettingsType(type));
    for (const TaskCase& task : tasks) {
      SCOPED_TRACE(task.profile);
      // A fresh store per task, so no profile carries over from one task or one type to the next.
      ProfileStore store;
      cTmProfileInfo& profile = store.profiles[task.profile];
      facade_host::SettingsObjects().at(task.profile)(profile.m_settings);
      profile.m_profileName.assign(task.profile, tollen::code_pages::narrow_text);
      profile.m_typeName.assign(task.type, tollen::code_pages::narrow_text);
      // The manager reaches the profile only through this access object, which is bound to the one
      // profile named by the task.
      TaskProfileAccess access(store, task.profile);

      const qor::any_struct_t applied = Settings(task);
      // The envelope's header name and type are the profile's own; its settings field carries the
      // task settings exactly as applied.
      qor::any_struct_t envelope = host.DefaultSettings(task_envelope);
      auto& sent = *static_cast<dsc::Task::Settings*>(envelope.object());
      sent.header.name = task.profile;
      sent.header.type = task.type;
      sent.settings = applied;
      manager->ApplyTaskSettings(envelope, access);

      // Describes the same profile for the read; the callback returns the same text whatever
      // profile it is given.
      const dsc::ProfileInfo named(qor::string8_t(task.profile), qor::string8_t(task.type), true, false);
      const qor::any_struct_t read = manager->GetTaskSettings(
          task.id, access, named, [](const cTmProfileInfo&) { return qor::string16_t(u"Task"); });
      const auto& received = *static_cast<const dsc::Task::Settings*>(read.object());
      // Only the inner task settings are compared; the envelope's header is not checked.
      EXPECT_EQ(Json(host, received.settings), Json(host, applied));
    }
    // Checked once per type after all tasks have run: the IOC bytes sit under the task's profile
    // name in the host's store.
    const std::vector<uint8_t>* stored = storage_->stored(u"IocScanTask");
    ASSERT_NE(stored, nullptr) << "the IOC files are in the host's store";
    EXPECT_EQ(*stored, (std::vector<uint8_t>{0x3C, 0x69, 0x6F, 0x63, 0x2F, 0x3E}));
  }
  // Zero means nothing else holds the factory, since each manager was already released at the end
  // of its own pass.
  EXPECT_EQ(managers->Release(), 0u);
}

}  // namespace
