#include "module_operations.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <filesystem>
#include <string_view>
#include <utility>

#include "components/compatibility_layer/compatible_format_converter.h"
#include "components/compatibility_layer/eac_rules_converter.h"
#include "components/compatibility_layer/sensitive_data_policy.h"
#include "components/compatibility_layer/settings_manager_factory.h"
#include "platform/hallmark/product_info_provider.h"
#include "qor/interfaces/document_storage.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/scheduler.h"
#include "qor/interfaces/struct_serializer.h"
#include "qorhost/direct_object_marshaller.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/remoting_serializer.h"
#include "qor/text/base64.h"

namespace module_operations {

namespace {

namespace dsc = dremo_settings_compatibility;
using compatibility_layer::ICompatibleFormatConverter;
using compatibility_layer::ICompatibleSettings;
using compatibility_layer::orvo::EacRules;
using compatibility_layer::orvo::IEacRulesConverter;
using compatibility_layer::orvo::ISettingsExporter;
using compatibility_layer::orvo::ISettingsImporter;
using dsc::ISettingsCompatibilityFacade;
using dsc::SettingsType;
using qorhost::Ref;

constexpr uint32_t facade_class = 0xb2559cea;
constexpr uint32_t manager_factory_class = 0xc4039a24;
constexpr uint32_t format_converter_class = 0x61a46b6c;
constexpr uint32_t rules_converter_class = 0x91d90686;
constexpr uint32_t importer_class = 0x74c10b45;
constexpr uint32_t exporter_class = 0x1688ad63;
constexpr uint32_t adapter_class = 0xa3061b82;
constexpr uint32_t schema_provider_classes[] = {0x69fdebc9, 0xe3b6a52e, 0x7bcd1f8d};
constexpr uint32_t proxy_stub_class = 0x03d885ad;
constexpr uint32_t hallmark_class = 0xe52e8685;

constexpr uint32_t amsi = 0x1af8644c;
constexpr uint32_t context_scan = 0x05260a14;
constexpr uint32_t firewall = 0x08348de2;
constexpr uint32_t cloud_reputation = 0x40b61f3b;
constexpr uint32_t application_settings = 0xcbf6705b;
constexpr uint32_t file_antivirus = 0xa33d34e0;
constexpr SettingsType local{0};
constexpr SettingsType policy{1};
constexpr SettingsType level_settings{5};
constexpr SettingsType aggregated{6};

constexpr char objects_scan_task[] = "09cd4838@ods@Scan_Objects";
constexpr char new_scan_task[] = "09cd4838@ods@Scan_New";
constexpr char ioc_scan_task[] = "fb5602ca@iocscan@IocScanTask";
// A task with statistics of the on-demand scan, by task id 7 and runtime id 70.
constexpr char statistics_task[] = "Scan_Statistics";
constexpr uint32_t statistics_task_id = 7;
constexpr uint32_t statistics_runtime_id = 70;

// What an out argument holds before the run, so that a run that leaves it alone is seen.
const qor::string8_t untouched_name("untouched");
constexpr uint32_t untouched_id = 0xDEADBEEF;
void* const untouched_pointer = reinterpret_cast<void*>(uintptr_t{0x5eed});

bool Untouched(const dsc::TaskInfo& info) { return info.profileName == untouched_name; }

template <typename I>
I* As(qor::IObject* object) {
  return static_cast<I*>(static_cast<void*>(object));
}

// The services that the traces of an operation ask for (the tracer, and what the JSON dumps
// of structures need): an operation outlives their loss, which costs only its traces. The
// object's creation, which keeps the tracer, does not.
constexpr uint32_t trace_services[] = {qor::ITracer::iid, qor::IDocumentStorage::iid, qor::IStructSerializer::iid,
                                       qor::IMetaInfoProvider::iid, ISensitiveDataPolicy::iid};

// The object of the module's class through its factory, as a host makes it.
Outcome CreateThroughFactory(OperationHost& host, const qorhost::Module& module, uint32_t clsid, uint32_t iid) {
  qor::IObjectFactory* factory = nullptr;
  const qor::result_t got = module.get_object_factory(host.facade().locator.get(), clsid, &factory);
  if (qor::failed(got)) return {got, false};
  void* out = untouched_pointer;
  const qor::result_t created = factory->CreateInstance(host.facade().locator.get(), iid, &out);
  factory->Release();
  const bool written = out != untouched_pointer;
  if (written && out != nullptr && qor::succeeded(created)) static_cast<qor::IObject*>(out)->Release();
  return {created, written && out != nullptr};
}

// The row of an object's creation through its class. The traces of a creation may lose their
// structure dumps; the object itself needs its tracer.
Operation Creation(const char* module, uint32_t clsid, uint32_t iid, const qorhost::Module& (*of)(OperationHost&),
                   std::set<uint32_t> optional = {}) {
  for (const uint32_t service : trace_services)
    if (service != qor::ITracer::iid) optional.insert(service);
  char name[96];
  std::snprintf(name, sizeof name, "%s 0x%08x CreateInstance", module, clsid);
  return {name, [](OperationHost&) -> qor::IObject* { return nullptr; },
          [clsid, iid, of](OperationHost& host, qor::IObject*) { return CreateThroughFactory(host, of(host), clsid, iid); },
          std::move(optional)};
}

// An operation that reaches nothing of the host.
Operation AskingNothing(Operation operation) {
  operation.asksHost = false;
  return operation;
}

// The failure code given for every answer of every service.
Operation Answering(Operation operation, qor::result_t code) {
  operation.specified = [code](uint32_t, qor::result_t) { return std::optional<qor::result_t>(code); };
  return operation;
}

// A creation that returns the allocator's failure unchanged, untraced; an allocator handed out
// as null fails it traced.
Operation PassingOnTheAllocatorsFailure(Operation operation) {
  operation.specified = [](uint32_t iid, qor::result_t answered) {
    return iid == qor::IAllocator::iid && qor::failed(answered) ? std::optional<qor::result_t>(answered)
                                                                 : std::nullopt;
  };
  return operation;
}

const qorhost::Module& Setmorph(OperationHost& host) { return host.facade().setmorph(); }
const qorhost::Module& Schema(OperationHost& host) { return host.facade().schema(); }
const qorhost::Module& Hallmark(OperationHost& host) { return host.hallmark; }

// A row of an operation on a new object of the class.
Operation OnObject(std::string name, const qorhost::Module& (*of)(OperationHost&), uint32_t clsid, uint32_t iid,
                   std::function<Outcome(OperationHost&, qor::IObject*)> run, std::set<uint32_t> optional = {},
                   std::function<void(OperationHost&)> arrange = {}) {
  optional.insert(std::begin(trace_services), std::end(trace_services));
  return {std::move(name),
          [of, clsid, iid, arrange = std::move(arrange)](OperationHost& host) {
            if (arrange) arrange(host);
            return static_cast<qor::IObject*>(host.Create(of(host), clsid, iid));
          },
          std::move(run), std::move(optional)};
}

Operation OnFacade(std::string name, std::function<Outcome(OperationHost&, ISettingsCompatibilityFacade&)> run,
                   std::set<uint32_t> optional = {}, std::function<void(OperationHost&)> arrange = {}) {
  return OnObject("setmorph 0xb2559cea " + std::move(name), Setmorph, facade_class, ISettingsCompatibilityFacade::iid,
                  [run = std::move(run)](OperationHost& host, qor::IObject* object) {
                    return run(host, *As<ISettingsCompatibilityFacade>(object));
                  },
                  std::move(optional), std::move(arrange));
}

Operation OnAdapter(std::string name, std::function<Outcome(OperationHost&, ICompatibleSettings&)> run,
                    std::set<uint32_t> optional = {}, std::function<void(OperationHost&)> arrange = {}) {
  return OnObject("setmorph 0xa3061b82 " + std::move(name), Setmorph, adapter_class, ICompatibleSettings::iid,
                  [run = std::move(run)](OperationHost& host, qor::IObject* object) {
                    return run(host, *As<ICompatibleSettings>(object));
                  },
                  std::move(optional), std::move(arrange));
}

// Stages the default structure of the settings id as what the run applies: made in the run, its
// own allocations would be among the points that the run sweeps.
std::function<void(OperationHost&)> Staging(uint32_t id) {
  return [id](OperationHost& host) { host.staged = host.facade().DefaultSettings(id); };
}

// The application settings with resources conceded, unlike their defaults: the host's file
// anti-virus settings leave the trusted zone as the defaults would write it, and a sweep sees a
// failure after the write of "TrustedZoneTask" only where that write changes the store.
void StageConcedingApplicationSettings(OperationHost& host) {
  host.staged = host.facade().DefaultSettings(application_settings);
  auto& concede =
      static_cast<dsc::orvo::ApplicationSettings::Settings*>(host.staged.object())->performance.concedeResources;
  concede.QXPOLV_Val = !concede.QXPOLV_Val;
}

// The read's outcome; what a read that succeeds answered goes to the host, for a sweep to hold
// it to the good run's. A failed read leaves the host's blocks as they were.
Outcome Read(OperationHost& host, qor::result_t result, qor::any_struct_t& out) {
  const Outcome outcome{result, out.descriptor() != nullptr};
  if (qor::succeeded(result)) host.answered = std::move(out);
  return outcome;
}

// The task envelope that GetTaskSettings answers for the task, renamed when `name` is given,
// with the schedule `schedule` sets.
qor::any_struct_t Envelope(OperationHost& host, const char* taskId, const char* name = nullptr) {
  // Read once per host: a sweep prepares every run with it, and the read costs as much as the
  // run itself.
  auto read = host.envelopes.find(taskId);
  if (read == host.envelopes.end()) {
    read = host.envelopes.emplace(taskId, qor::any_struct_t()).first;
    EXPECT_EQ(host.facade().Facade()->GetTaskSettings(qor::string8_t(taskId), &read->second), 0);
  }
  qor::any_struct_t envelope = read->second;
  auto* settings = static_cast<dsc::Task::Settings*>(envelope.object());
  if (settings != nullptr && name != nullptr) settings->header.name = name;
  return envelope;
}

// Every two hours from a fixed time: a schedule that the framework scheduler keeps.
void Reschedule(qor::any_struct_t& envelope) {
  auto* settings = static_cast<dsc::Task::Settings*>(envelope.object());
  if (settings == nullptr) return;
  settings->header.schedule.mode = 1;
  settings->header.schedule.type = 2;
  settings->header.schedule.hours = 2;
  settings->header.schedule.firstRunTime = 1797206400;
}

// The stored form of a secret, as the product's save keeps it: the host crypto's cipher of its
// bytes, as base64 without padding.
void StoreSecret(cStringObj& target, const std::string& plain) {
  const auto* first = reinterpret_cast<const uint8_t*>(plain.data());
  const qor::blob_t cipher = qorhost::Encipher(first, first + plain.size());
  std::string text(qor::text::Base64Encode({cipher.data(), cipher.data() + cipher.size()}).c_str());
  text.erase(std::remove(text.begin(), text.end(), '='), text.end());
  EXPECT_EQ(target.assign(text.c_str(), tollen::code_pages::narrow_text), 0);
}

// The policy of the profile's type: its settings as the profile holds them, changed by `change`.
template <typename Settings, typename Change>
void StorePolicy(tollenhost::TaskManager& tasks, const char* name, const char* type, Change change) {
  const std::shared_ptr<cTmProfileInfo> profile = tasks.profile(name);
  ASSERT_NE(profile, nullptr) << name;
  ASSERT_TRUE(profile->m_settings.m_settingsObject) << name;
  cStruct160B00 record;
  record.m_enabled = 1;
  ASSERT_EQ(record.m_profileName.assign(name, tollen::code_pages::narrow_text), 0);
  ASSERT_EQ(record.m_settingsObject.assign(profile->m_settings.m_settingsObject.get()), 0);
  change(*static_cast<Settings*>(record.m_settingsObject.get()));
  tasks.add_policy(type, record);
}

// A scan object in the file anti-virus and in the objects scan, written by their converters, so
// that every read and apply of them runs through the code of each scan object.
void AddScanObjects(facade_host::Host& host) {
  namespace FileAv = dsc::orvo::FileAv;
  namespace ObjectsScan = dsc::orvo::ObjectsScan;
  // The profile's own record lacks a heuristic level that reads: the settings start from the
  // schema's defaults.
  qor::any_struct_t fileAv = host.DefaultSettings(file_antivirus);
  FileAv::ScanObject watched;
  watched.enabled = true;
  watched.type = 5;
  watched.path = qor::string16_t(u"C:\\Watched");
  watched.settings.scanAction = 1;
  watched.settings.ordinaryArchivesScanMode = 2;
  static_cast<FileAv::Settings*>(fileAv.object())->scanScope.QXPOLV_Val.push_back(watched);
  EXPECT_EQ(host.Facade()->ApplySettings(fileAv, local), 0) << testing::PrintToString(host.tracer->texts(300));

  qor::any_struct_t envelope;
  EXPECT_EQ(host.Facade()->GetTaskSettings(qor::string8_t(objects_scan_task), &envelope), 0);
  auto& task = *static_cast<dsc::Task::Settings*>(envelope.object());
  ObjectsScan::ScanObject scanned;
  scanned.enabled = true;
  scanned.path = qor::string16_t(u"C:\\Scanned");
  scanned.settings.ordinaryArchivesScanMode = 1;
  static_cast<ObjectsScan::Settings*>(task.settings.object())->scanScope.QXPOLV_Val.push_back(scanned);
  EXPECT_EQ(host.Facade()->ApplyTaskSettings(qor::string8_t(objects_scan_task), envelope), 0)
      << testing::PrintToString(host.tracer->texts(300));
}

std::vector<Operation> FacadeOperations() {
  std::vector<Operation> rows;
  // The customizer and the settings levels' facade are asked for, but the facade does without.
  rows.push_back(Creation("setmorph", facade_class, ISettingsCompatibilityFacade::iid, Setmorph,
                          {ISettingsCustomizer::iid}));
  rows.push_back(OnFacade("GetSupportedSettings(1)", [](OperationHost&, ISettingsCompatibilityFacade& facade) {
    qor::types::vector_t<dsc::SettingsInfo> list;
    const qor::result_t result = facade.GetSupportedSettings(&list, policy);
    return Outcome{result, !list.empty()};
  }));
  rows.push_back(OnFacade("GetSupportedSettingsDescription(AMSI, 1)", [](OperationHost&, ISettingsCompatibilityFacade& facade) {
    qor::string16_t text;
    const qor::result_t result = facade.GetSupportedSettingsDescription(amsi, policy, &text);
    return Outcome{result, !text.empty()};
  }));
  for (const auto& [id, type, label] : {std::tuple{application_settings, local, "GetSettings(application, 0)"},
                                        std::tuple{application_settings, policy, "GetSettings(application, 1)"},
                                        std::tuple{cloud_reputation, level_settings, "GetSettings(cloud reputation, 5)"}}) {
    rows.push_back(OnFacade(label, [id = id, type = type](OperationHost& host, ISettingsCompatibilityFacade& facade) {
      qor::any_struct_t out;
      return Read(host, facade.GetSettings(id, &out, type), out);
    }));
  }
  rows.push_back(OnFacade("GetSettingsInfo(application, 0)", [](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::SettingsInfo info;
    info.id = untouched_id;
    const qor::result_t result = facade.GetSettingsInfo(application_settings, &info, local);
    return Outcome{result, info.id != untouched_id};
  }));
  for (const auto& [type, label, staging] :
       {std::tuple{policy, "ApplySettings(AMSI, 1)", Staging(amsi)},
        std::tuple{level_settings, "ApplySettings(AMSI, 5)", Staging(amsi)},
        std::tuple{level_settings, "ApplySettings(cloud reputation, 5)", Staging(cloud_reputation)},
        std::tuple{level_settings, "ApplySettings(application, 5)",
                   std::function<void(OperationHost&)>(StageConcedingApplicationSettings)},
        std::tuple{aggregated, "ApplySettings(firewall, 6)", Staging(firewall)}}) {
    rows.push_back(OnFacade(
        label,
        [type = type](OperationHost& host, ISettingsCompatibilityFacade& facade) {
          return Outcome{facade.ApplySettings(host.staged, type), false};
        },
        {}, staging));
  }
  // DeletePolicyProfile reaches only the older framework's root, which the module fetched at
  // its first export call.
  rows.push_back(AskingNothing(OnFacade(
      "DeletePolicyProfile(amsi)",
      [text = qor::string8_t("amsi")](OperationHost&, ISettingsCompatibilityFacade& facade) {
        return Outcome{facade.DeletePolicyProfile(text), false};
      },
      {}, [](OperationHost& host) {
        if (!host.facade().task_manager.policy("amsi")) {
          EXPECT_EQ(host.facade().Facade()->ApplySettings(host.facade().DefaultSettings(amsi), policy), 0);
        }
      })));
  // An IOC scan whose files cannot be loaded reads without them; the failure is traced.
  for (const auto& [task, optional] : {std::pair{objects_scan_task, std::set<uint32_t>{}},
                                       std::pair{ioc_scan_task, std::set<uint32_t>{IIocDataStorage::iid}}}) {
    rows.push_back(OnFacade(std::string("GetTaskSettings(") + task + ")",
                            [text = qor::string8_t(task)](OperationHost& host, ISettingsCompatibilityFacade& facade) {
                              qor::any_struct_t out;
                              return Read(host, facade.GetTaskSettings(text, &out), out);
                            },
                            optional));
  }
  // An IOC scan without files keeps none and needs no store. Its schedule goes to the framework
  // scheduler through a modifier: one that cannot be built, for want of the metainfo provider or
  // the allocator, is traced and the task applied without it; the modifier's report of the
  // finished update to the host is traced when it fails.
  const std::set<uint32_t> ioc_apply_optional = {IIocDataStorage::iid, qor::IAllocator::iid,
                                                 qor::scheduler::IScheduleUpdateCompletion::iid};
  for (const auto& [task, name, optional] :
       {std::tuple{objects_scan_task, static_cast<const char*>(nullptr), std::set<uint32_t>{}},
        std::tuple{ioc_scan_task, static_cast<const char*>(nullptr), ioc_apply_optional},
        std::tuple{new_scan_task, "Scan_New", std::set<uint32_t>{}}}) {
    rows.push_back(OnFacade(
        std::string("ApplyTaskSettings(") + task + ")",
        [text = qor::string8_t(task)](OperationHost& host, ISettingsCompatibilityFacade& facade) {
          return Outcome{facade.ApplyTaskSettings(text, host.staged), false};
        },
        optional, [task = task, name = name](OperationHost& host) {
          if (name != nullptr && host.facade().task_manager.profile(name)) {
            EXPECT_EQ(host.facade().task_manager.DeleteProfile(name, 0), 0);
          }
          host.staged = Envelope(host, name ? objects_scan_task : task, name);
          Reschedule(host.staged);
        }));
  }
  rows.push_back(OnFacade("GetCurrentTaskList", [](OperationHost&, ISettingsCompatibilityFacade& facade) {
    qor::types::vector_t<dsc::TaskInfo> tasks;
    const qor::result_t result = facade.GetCurrentTaskList(&tasks);
    return Outcome{result, !tasks.empty()};
  }));
  rows.push_back(OnFacade("GetTaskInfo(with progress)", [text = qor::string8_t(objects_scan_task)](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::TaskInfo info;
    info.profileName = untouched_name;
    const qor::result_t result = facade.GetTaskInfo(text, &info, true);
    return Outcome{result, !Untouched(info)};
  }));
  rows.push_back(OnFacade("GetTaskInfoById", [](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::TaskInfo info;
    info.profileName = untouched_name;
    const qor::result_t result = facade.GetTaskInfoById(statistics_task_id, &info);
    return Outcome{result, !Untouched(info)};
  }));
  rows.push_back(OnFacade("GetTaskInfoByRuntimeId", [](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::TaskInfo info;
    info.profileName = untouched_name;
    qor::any_struct_t statistics;
    const qor::result_t result = facade.GetTaskInfoByRuntimeId(statistics_runtime_id, &info, &statistics);
    return Outcome{result, !Untouched(info) || statistics.descriptor() != nullptr};
  }));
  rows.push_back(OnFacade("GetTaskInfoByProfileName", [text = qor::string8_t(statistics_task)](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::TaskInfo info;
    info.profileName = untouched_name;
    const qor::result_t result = facade.GetTaskInfoByProfileName(text, &info);
    return Outcome{result, !Untouched(info)};
  }));
  rows.push_back(AskingNothing(OnFacade(
      "DeleteTask", [text = qor::string8_t("09cd4838@ods@Scan_Doomed")](OperationHost&, ISettingsCompatibilityFacade& facade) {
        return Outcome{facade.DeleteTask(text), false};
      },
      {}, [](OperationHost& host) {
        if (!host.facade().task_manager.profile("Scan_Doomed")) {
          tollenhost::ProfileBuilder doomed("Scan_Doomed", "ods");
          doomed.record().m_adminFlags = 1;
          doomed.parent("Protection");
          host.facade().task_manager.add(doomed);
        }
      })));
  rows.push_back(OnFacade("GetTaskStatistics", [text = qor::string8_t(statistics_task)](OperationHost& host, ISettingsCompatibilityFacade& facade) {
    qor::any_struct_t out;
    return Read(host, facade.GetTaskStatistics(text, &out), out);
  }));
  rows.push_back(AskingNothing(
      OnFacade("IsSupportedTaskStatistics", [text = qor::string8_t(statistics_task)](OperationHost&, ISettingsCompatibilityFacade& facade) {
        qor::bool_t supported = false;
        const qor::result_t result = facade.IsSupportedTaskStatistics(text, &supported);
        return Outcome{result, static_cast<bool>(supported)};
      })));
  rows.push_back(OnFacade(
      "ApplyAggregatedSettings(firewall + cloud reputation, 6)",
      [](OperationHost& host, ISettingsCompatibilityFacade& facade) {
        return Outcome{facade.ApplyAggregatedSettings(host.staged_list, aggregated), false};
      },
      {}, [](OperationHost& host) {
        host.staged_list.clear();
        host.staged_list.push_back(host.facade().DefaultSettings(firewall));
        host.staged_list.push_back(host.facade().DefaultSettings(cloud_reputation));
      }));
  return rows;
}

std::vector<Operation> AdapterOperations() {
  std::vector<Operation> rows;
  // Without a root provider the message subscriber falls back to the module's root.
  rows.push_back(Creation("setmorph", adapter_class, ICompatibleSettings::iid, Setmorph,
                          {ISettingsCustomizer::iid, IGRootProvider::iid}));
  rows.push_back(OnAdapter("GetSettings(cloud reputation)", [](OperationHost& host, ICompatibleSettings& adapter) {
    qor::any_struct_t out;
    return Read(host, adapter.GetSettings(cloud_reputation, &out), out);
  }));
  rows.push_back(OnAdapter(
      "ApplyUnlockedSettings(AMSI)",
      [](OperationHost& host, ICompatibleSettings& adapter) {
        return Outcome{adapter.ApplyUnlockedSettings(host.staged), false};
      },
      {}, Staging(amsi)));
  rows.push_back(OnAdapter("GetSettingsByLevel(context scan, 1)", [](OperationHost& host, ICompatibleSettings& adapter) {
    qor::any_struct_t out;
    return Read(host, adapter.GetSettingsByLevel(context_scan, 1, &out), out);
  }));
  // Without the host's policy state no policy is taken to be active: the level comes from the
  // comparison with the presets.
  rows.push_back(OnAdapter(
      "GetLevelBySettings(context scan)",
      [](OperationHost& host, ICompatibleSettings& adapter) {
        uint32_t level = untouched_id;
        const qor::result_t result = adapter.GetLevelBySettings(host.staged, &level);
        return Outcome{result, level != untouched_id};
      },
      {IPolicyState::iid}, Staging(context_scan)));
  rows.push_back(OnAdapter("GetTaskSettings", [text = qor::string8_t(objects_scan_task)](OperationHost& host, ICompatibleSettings& adapter) {
    qor::any_struct_t out;
    return Read(host, adapter.GetTaskSettings(text, &out), out);
  }));
  rows.push_back(OnAdapter(
      "ApplyTaskSettings",
      [text = qor::string8_t(objects_scan_task)](OperationHost& host, ICompatibleSettings& adapter) {
        return Outcome{adapter.ApplyTaskSettings(text, host.staged), false};
      },
      {}, [](OperationHost& host) { host.staged = Envelope(host, objects_scan_task); }));
  return rows;
}

std::vector<Operation> ServiceObjectOperations() {
  std::vector<Operation> rows;
  rows.push_back(AskingNothing(Creation("setmorph", manager_factory_class, dsc::ISettingsManagerFactory::iid, Setmorph)));
  rows.push_back(Creation("setmorph", format_converter_class, ICompatibleFormatConverter::iid, Setmorph));
  rows.push_back(OnObject("setmorph 0x61a46b6c ConvertToCompatibleFormat(firewall)", Setmorph, format_converter_class,
                          ICompatibleFormatConverter::iid, [](OperationHost& host, qor::IObject* object) {
                            cFirewallSettingsManagerPolicySettings product;
                            qor::any_struct_t out;
                            return Read(host, As<ICompatibleFormatConverter>(object)->ConvertToCompatibleFormat(
                                            firewall, &product, &out),
                                        out);
                          }));
  rows.push_back(OnObject(
      "setmorph 0x61a46b6c ConvertFromCompatibleFormat(firewall)", Setmorph, format_converter_class,
      ICompatibleFormatConverter::iid,
      [](OperationHost& host, qor::IObject* object) {
        cFirewallSettingsManagerPolicySettings product;
        product.m_mode = 7;
        const qor::result_t result =
            As<ICompatibleFormatConverter>(object)->ConvertFromCompatibleFormat(firewall, host.staged, &product);
        return Outcome{result, product.m_mode != 7};
      },
      {}, Staging(firewall)));
  rows.push_back(Creation("setmorph", rules_converter_class, IEacRulesConverter::iid, Setmorph));
  rows.push_back(AskingNothing(OnObject("setmorph 0x91d90686 ConvertRulesToBlob", Setmorph, rules_converter_class,
                          IEacRulesConverter::iid, [](OperationHost&, qor::IObject* object) {
                            qor::blob_t blob;
                            const qor::result_t result = As<IEacRulesConverter>(object)->ConvertRulesToBlob(EacRules(), &blob);
                            return Outcome{result, !blob.empty()};
                          })));
  // The blob and the one rule that shows an untouched out argument are made before the run: made
  // in it, their allocations would be among the points swept.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ApplicationControl Version=\"\"><RuleCollection/></ApplicationControl>\n";
  qor::blob_t blob;
  blob.append(xml.begin(), xml.end());
  rows.push_back(AskingNothing(OnObject(
      "setmorph 0x91d90686 ConvertBlobToRules", Setmorph, rules_converter_class, IEacRulesConverter::iid,
      [blob](OperationHost& host, qor::IObject* object) {
        const qor::result_t result = As<IEacRulesConverter>(object)->ConvertBlobToRules(blob, &host.staged_rules);
        return Outcome{result, host.staged_rules.size() != 1};
      },
      {}, [](OperationHost& host) {
        host.staged_rules.clear();
        host.staged_rules.emplace_back();
      })));
  rows.push_back(Creation("setmorph", importer_class, ISettingsImporter::iid, Setmorph));
  rows.push_back(OnObject("setmorph 0x74c10b45 ImportScanExclusions", Setmorph, importer_class, ISettingsImporter::iid,
                          [text = qor::string16_t(u"rules.xml")](OperationHost&, qor::IObject* object) {
                            qor::types::vector_t<dsc::orvo::ExclusionsSettings::ScanExclusionSettings> list;
                            const qor::result_t result =
                                As<ISettingsImporter>(object)->ImportScanExclusions(text, &list);
                            return Outcome{result, !list.empty()};
                          }));
  rows.push_back(Creation("setmorph", exporter_class, ISettingsExporter::iid, Setmorph));
  rows.push_back(OnObject("setmorph 0x1688ad63 ExportScanExclusions", Setmorph, exporter_class, ISettingsExporter::iid,
                          [text = qor::string16_t(u"rules.xml")](OperationHost&, qor::IObject* object) {
                            const qor::types::vector_t<dsc::orvo::ExclusionsSettings::ScanExclusionSettings> list;
                            return Outcome{
                                As<ISettingsExporter>(object)->ExportScanExclusions(text, list),
                                false};
                          }));
  return rows;
}

std::vector<Operation> SchemaOperations() {
  std::vector<Operation> rows;
  for (const uint32_t clsid : schema_provider_classes)
    rows.push_back(PassingOnTheAllocatorsFailure(Creation("setmorph_schema", clsid, qor::IMetaInfoProvider::iid, Schema)));
  // The proxy/stub factory traces with the host's tracer when there is one; without an allocator
  // it cannot be made: "Interface not supported".
  rows.push_back(Answering(
      Creation("setmorph_schema", proxy_stub_class, qor::IProxyStubFactory::iid, Schema, {qor::ITracer::iid}),
      qor::results::no_interface));
  // The local factory of the facade's interface, from the lookup of the proxy/stub factory.
  const auto local = [](qor::IObject* object,
                        const std::function<qor::result_t(qor::IProxyStubLocalFactory&, void**)>& create) {
    void* lookup = nullptr;
    EXPECT_EQ(object->QueryInterface(qor::IProxyStubFactoryLookup::iid, &lookup), 0);
    void* factory = nullptr;
    const qor::result_t found =
        static_cast<qor::IProxyStubFactoryLookup*>(lookup)->GetFactory(ISettingsCompatibilityFacade::iid, &factory);
    static_cast<qor::IObject*>(lookup)->Release();
    if (qor::failed(found)) return Outcome{found, factory != nullptr};
    void* out = untouched_pointer;
    const qor::result_t result = create(*static_cast<qor::IProxyStubLocalFactory*>(factory), &out);
    static_cast<qor::IObject*>(factory)->Release();
    const bool written = out != untouched_pointer;
    if (written && out != nullptr && qor::succeeded(result)) static_cast<qor::IObject*>(out)->Release();
    return Outcome{result, written && out != nullptr};
  };
  // A local creation that misses a service of the host answers "Interface not supported".
  rows.push_back(Answering(OnObject("setmorph_schema 0x03d885ad local CreateProxy", Schema, proxy_stub_class,
                          qor::IProxyStubFactory::iid, [local](OperationHost&, qor::IObject* object) {
                            const auto channel = Ref<qorhost::DirectObjectMarshaller>::make();
                            return local(object, [&](qor::IProxyStubLocalFactory& factory, void** out) {
                              return factory.CreateProxy(ISettingsCompatibilityFacade::iid, channel.get(), 1, 0, out);
                            });
                          }),
                         qor::results::no_interface));
  rows.push_back(Answering(OnObject("setmorph_schema 0x03d885ad local CreateStub", Schema, proxy_stub_class,
                          qor::IProxyStubFactory::iid, [local](OperationHost& host, qor::IObject* object) {
                            ISettingsCompatibilityFacade* target = host.facade().Facade();
                            return local(object, [target](qor::IProxyStubLocalFactory& factory, void** out) {
                              return factory.CreateStub(ISettingsCompatibilityFacade::iid, target, out);
                            });
                          }),
                         qor::results::no_interface));
  return rows;
}

// A call of the facade through the schema module's proxy on one side of a loopback connection,
// served by its stub on the other: the connection, the proxy and the stub are made in the run.
Operation Remoted(std::string name, std::function<Outcome(OperationHost&, ISettingsCompatibilityFacade&)> call,
                  std::function<void(OperationHost&)> arrange = {}) {
  return OnObject("setmorph_schema 0x03d885ad remoted " + std::move(name), Schema, proxy_stub_class,
                  qor::IProxyStubFactory::iid, [call = std::move(call)](OperationHost& host, qor::IObject* object) {
                    qorhost::LoopbackConnection connection(&host.locator(), As<qor::IProxyStubFactory>(object), {});
                    uint64_t handle = 0;
                    const qor::result_t exported = connection.right().MarshalObject(
                        ISettingsCompatibilityFacade::iid, host.facade().Facade(), &handle);
                    if (qor::failed(exported)) return Outcome{exported, false};
                    void* proxy = nullptr;
                    const qor::result_t imported =
                        connection.left().UnmarshalObject(static_cast<uint32_t>(handle),
                                                          static_cast<uint32_t>(handle >> 32),
                                                          ISettingsCompatibilityFacade::iid, &proxy);
                    if (qor::failed(imported)) return Outcome{imported, false};
                    const Outcome outcome = call(host, *static_cast<ISettingsCompatibilityFacade*>(proxy));
                    static_cast<qor::IObject*>(proxy)->Release();
                    return outcome;
                  },
                  {}, std::move(arrange));
}

std::vector<Operation> HallmarkOperations() {
  return {PassingOnTheAllocatorsFailure(Creation("hallmark", hallmark_class, IProductInfo::iid, Hallmark))};
}

}  // namespace

const std::vector<Operation>& RemotedOperations() {
  static const std::vector<Operation> rows = {
      Remoted("GetSettings(application, 0)",
              [](OperationHost& host, ISettingsCompatibilityFacade& facade) {
                qor::any_struct_t out;
                return Read(host, facade.GetSettings(application_settings, &out, local), out);
              }),
      Remoted(
          "ApplySettings(AMSI, 1)",
          [](OperationHost& host, ISettingsCompatibilityFacade& facade) {
            return Outcome{facade.ApplySettings(host.staged, policy), false};
          },
          Staging(amsi)),
  };
  return rows;
}

OperationHost::OperationHost() : hallmark(std::filesystem::path(QOR_MODULE_DIR) / "hallmark.so") {
  auto& locator = *adapter.host.locator;
  locator.provide(IYeltAgreementProvider::iid, yelt_agreement.get());
  locator.provide(IYeltServicesConfirmation::iid, yelt_confirmation.get());
  locator.provide(IIocDataStorage::iid, ioc_files.get());
  locator.provide(IListImportService::iid, imports.get());
  locator.provide(IListExportService::iid, exports.get());
  const auto serializer = Ref<qorhost::RemotingSerializer>::make(&locator);
  locator.provide(qor::IRemotingSerializer::iid, static_cast<qor::IRemotingSerializer*>(serializer.get()));
  locator.provide(qor::IRemotingService::iid, Ref<qorhost::RemotingService>::make().get());

  auto& tasks = adapter.host.task_manager;
  // New object-scan tasks start with the scan's settings.
  tollenhost::ProfileBuilder defaults("defaults", "ods");
  facade_host::ObjectsScan(defaults.record().m_settings);
  tasks.add_task_type("ods", *defaults.record().m_settings.m_settingsObject.get());
  // The context scan's settings of the product's levels 0, 2 and 3 (the compatibility levels
  // 0, 1 and 2), as the product presets them.
  tollenhost::ProfileBuilder context("context", "ods");
  facade_host::ObjectsScan(context.record().m_settings);
  for (const int32_t level : {0, 2, 3})
    tasks.add_preset("Scan_ContextScan", level, *context.record().m_settings.m_settingsObject.get());
  tasks.add_scheduler_task("IocScanTask");
  tollenhost::ProfileBuilder scan(statistics_task, "ods");
  scan.record().m_adminFlags = 1;
  scan.parent("Protection").task(statistics_task_id, statistics_runtime_id);
  cStructBF7E6000 statistics;
  statistics.m_percentCompleted = 40;
  scan.statistics(statistics);
  tasks.add(scan);
  // Policies hold their secrets in stored form: the product's proxy passwords (base64 texts, as
  // the application settings keep them) and the integrity monitor's rules, so that a read
  // that answers one of them emptied differs from the good read.
  StorePolicy<cProductSettings>(tasks, "Product", "Product", [](cProductSettings& product) {
    StoreSecret(product.m_proxy.m_strProxyPassword, "cHJveHkgc2VjcmV0");
    StoreSecret(product.m_proxy.m_strUserDefinedProxyPassword, "dXNlciBzZWNyZXQh");
  });
  // The policies that the readers of the product's policy read with it: the application
  // settings, and the trusted zone, the traffic monitor and the cloud reputation network,
  // which write one member of the product's policy back.
  for (const auto& [name, type] :
       {std::pair{"TrustedZoneTask", "trusted_zone_task"}, std::pair{"ApplicationManager", "appman"},
        std::pair{"TrafficMonitor", "mc_tm"}, std::pair{"YeltInfoProvider", "yelt_info_provider"}})
    StorePolicy<cSerStruct>(tasks, name, type, [](cSerStruct&) {});
  StorePolicy<cSimSettings>(tasks, "SystemIntegrityMonitor", "sim", [](cSimSettings& sim) {
    cStructD2C17777* rule = sim.onAccessScope.m_monitoring.m_rules.append();
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->m_id.assign("rule", tollen::code_pages::narrow_text), 0);
    cStruct4094E312* scope = rule->m_filePart.m_scopes.append();
    ASSERT_NE(scope, nullptr);
    StoreSecret(scope->m_path, "C:\\Watched");
  });
  adapter.host.Facade();
  AddScanObjects(adapter.host);
  // The IOC-scan task holds IOC files and a schedule of the framework scheduler, so that a read
  // that answers either of them emptied differs from the good read.
  qor::blob_t files;
  for (const uint8_t byte : {0x50, 0x4B, 0x05, 0x06, 0x00, 0x01}) files.push_back(byte);
  qor::types::vector_t<qor::string16_t> names;
  EXPECT_EQ(ioc_files->StoreIocData(u"IocScanTask", files, names), 0);
  qor::any_struct_t scheduled;
  EXPECT_EQ(adapter.host.Facade()->GetTaskSettings(qor::string8_t(ioc_scan_task), &scheduled), 0);
  Reschedule(scheduled);
  const std::vector<tollenhost::TaskManager::Contents::Update> noUpdates = tasks.contents().updates;
  EXPECT_EQ(adapter.host.Facade()->ApplyTaskSettings(qor::string8_t(ioc_scan_task), scheduled), 0);
  // The schedule stays written; the scheduler lets the request that wrote it go, as a run's
  // requests are the run's own.
  tollenhost::TaskManager::Contents written = tasks.contents();
  written.updates = noUpdates;
  tasks.restore(written);
  adapter.host.tracer->clear();
}

OperationHost::~OperationHost() {
  // The scheduler's update requests hold objects of the module, which goes with the host.
  adapter.host.task_manager.release_modifiers();
}

void* OperationHost::Create(const qorhost::Module& module, uint32_t clsid, uint32_t iid) {
  qor::IObjectFactory* factory = nullptr;
  if (qor::failed(module.get_object_factory(adapter.host.locator.get(), clsid, &factory))) return nullptr;
  void* out = nullptr;
  const qor::result_t created = factory->CreateInstance(adapter.host.locator.get(), iid, &out);
  factory->Release();
  return qor::succeeded(created) ? out : nullptr;
}

bool OperationHost::LeftAsBefore(const std::vector<std::string>& before) const {
  const std::vector<std::string> after = Writes();
  if (after == before) return true;
  if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin())) return false;
  // A task profile that the run created and removed again, as a failed apply of a new task does.
  const std::vector<std::string> made(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end());
  const std::string& last = made.back();
  constexpr std::string_view removal = "DeleteProfile ";
  if (last.rfind(removal, 0) != 0 || std::find(made.begin(), made.end(), "CreateProfile ") == made.end()) return false;
  return adapter.host.task_manager.profile(last.substr(removal.size()).c_str()) == nullptr;
}

std::vector<std::string> OperationHost::Writes() const {
  static const std::set<std::string> writing = {"SetProfileInfo", "CreateProfile", "DeleteProfile",
                                                "DeleteProfile2", "EnableProfile", "CommitChanges"};
  std::vector<std::string> writes;
  for (const auto& call : adapter.host.task_manager.calls())
    if (writing.contains(call.operation)) writes.push_back(call.operation + " " + call.name);
  for (const auto& update : adapter.host.task_manager.configuration_updates())
    writes.push_back("RequestConfigurationUpdate " + update.task);
  return writes;
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> table = [] {
    std::vector<Operation> rows;
    for (auto part : {FacadeOperations(), AdapterOperations(), ServiceObjectOperations(), SchemaOperations(),
                      HallmarkOperations()})
      std::move(part.begin(), part.end(), std::back_inserter(rows));
    return rows;
  }();
  return table;
}

std::vector<Operation> SettingsRows(uint32_t id, SettingsType type) {
  char label[48];
  std::snprintf(label, sizeof label, "(0x%08x, %u)", id, static_cast<unsigned>(type));
  std::vector<Operation> rows;
  rows.push_back(OnFacade(std::string("GetSettings") + label, [id, type](OperationHost& host, ISettingsCompatibilityFacade& facade) {
    qor::any_struct_t out;
    return Read(host, facade.GetSettings(id, &out, type), out);
  }));
  rows.push_back(OnFacade(std::string("GetSettingsInfo") + label, [id, type](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::SettingsInfo info;
    info.id = untouched_id;
    const qor::result_t result = facade.GetSettingsInfo(id, &info, type);
    return Outcome{result, info.id != untouched_id};
  }));
  rows.push_back(OnFacade(std::string("GetSupportedSettingsDescription") + label,
                          [id, type](OperationHost&, ISettingsCompatibilityFacade& facade) {
                            qor::string16_t text;
                            const qor::result_t result = facade.GetSupportedSettingsDescription(id, type, &text);
                            return Outcome{result, !text.empty()};
                          }));
  rows.push_back(OnFacade(
      std::string("ApplySettings") + label,
      [type](OperationHost& host, ISettingsCompatibilityFacade& facade) {
        return Outcome{facade.ApplySettings(host.staged, type), false};
      },
      {}, [id, type](OperationHost& host) {
        // What the product holds where it can be read, else the schema's defaults.
        host.staged = qor::any_struct_t();
        if (qor::failed(host.facade().Facade()->GetSettings(id, &host.staged, type == policy ? local : type)))
          host.staged = host.facade().DefaultSettings(id);
      }));
  return rows;
}

std::vector<Operation> TaskRows(const std::string& taskId) {
  std::vector<Operation> rows;
  rows.push_back(OnFacade("GetTaskSettings(" + taskId + ")", [text = qor::string8_t(taskId.c_str())](OperationHost& host, ISettingsCompatibilityFacade& facade) {
    qor::any_struct_t out;
    return Read(host, facade.GetTaskSettings(text, &out), out);
  }));
  rows.push_back(OnFacade(
      "ApplyTaskSettings(" + taskId + ")",
      [text = qor::string8_t(taskId.c_str())](OperationHost& host, ISettingsCompatibilityFacade& facade) {
        return Outcome{facade.ApplyTaskSettings(text, host.staged), false};
      },
      {}, [taskId](OperationHost& host) {
        // A task whose settings cannot be read has nothing to apply: its good run fails.
        host.staged = qor::any_struct_t();
        if (qor::failed(host.facade().Facade()->GetTaskSettings(qor::string8_t(taskId.c_str()), &host.staged)))
          host.staged = qor::any_struct_t();
      }));
  rows.push_back(OnFacade("GetTaskInfo(" + taskId + ")", [text = qor::string8_t(taskId.c_str())](OperationHost&, ISettingsCompatibilityFacade& facade) {
    dsc::TaskInfo info;
    info.profileName = untouched_name;
    const qor::result_t result = facade.GetTaskInfo(text, &info, true);
    return Outcome{result, !Untouched(info)};
  }));
  return rows;
}

}  // namespace module_operations
