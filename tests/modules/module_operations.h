#pragma once

// The table of module operations: every class that setmorph, setmorph_schema and hallmark
// serve, with each operation of its interfaces that asks the host for something, runnable once
// over a host of the stand-ins. Sweeps walk this one table: the sweep of the host's answers to
// each service look-up, and any sweep that injects faults at other points of the same runs.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compatible_settings_adapter_host.h"
#include "components/compatibility_layer/eac_rules_converter.h"
#include "qorhost/confirmation_doubles.h"
#include "qorhost/ioc_data_storage.h"
#include "qorhost/list_service_doubles.h"
#include "qorhost/module_loader.h"

namespace module_operations {

// The host every operation runs in: the adapter host's product and services (the facade
// host's, the secure desktop, the settings-events subscription) with a scan object in the file
// anti-virus and the objects scan and the product's and the integrity monitor's policies
// holding secrets in stored form, the cloud reputation
// network's services, the IOC store, the list services and the loaded hallmark. The facade
// that the host serves for the settings levels is created at once, so that it is there before
// a sweep looks at the locator.
class OperationHost {
 public:
  OperationHost();
  ~OperationHost();
  OperationHost(const OperationHost&) = delete;
  OperationHost& operator=(const OperationHost&) = delete;

  facade_host::Host& facade() { return adapter.host; }
  qorhost::ServiceLocator& locator() { return *adapter.host.locator; }
  // A new object of the module's class with the interface asked for, or null; the factory is
  // let go at once.
  void* Create(const qorhost::Module& module, uint32_t clsid, uint32_t iid);

  // Every call of the task manager that changes what it stores, so far.
  std::vector<std::string> Writes() const;
  // Whether what the task manager stores is as it was when Writes() answered `before`: no
  // further write, or only a task profile created and removed again.
  bool LeftAsBefore(const std::vector<std::string>& before) const;

  adapter_host::AdapterHost adapter;
  qorhost::Ref<qorhost::YeltAgreementProvider> yelt_agreement = qorhost::Ref<qorhost::YeltAgreementProvider>::make();
  qorhost::Ref<qorhost::YeltServicesConfirmation> yelt_confirmation =
      qorhost::Ref<qorhost::YeltServicesConfirmation>::make();
  qorhost::Ref<qorhost::IocDataStorage> ioc_files = qorhost::Ref<qorhost::IocDataStorage>::make();
  qorhost::Ref<qorhost::ListImportService> imports = qorhost::Ref<qorhost::ListImportService>::make();
  qorhost::Ref<qorhost::ListExportService> exports = qorhost::Ref<qorhost::ListExportService>::make();
  qorhost::Module hallmark;
  // The structure a run applies, made by the operation's preparation while every service is
  // present.
  qor::any_struct_t staged;
  qor::types::vector_t<qor::any_struct_t> staged_list;
  // The task envelopes read so far, by task id.
  std::map<std::string, qor::any_struct_t> envelopes;
  // The rules a run's out argument holds before it, so that a run that leaves them alone is seen.
  compatibility_layer::orvo::EacRules staged_rules;
  // What the last read that succeeded answered.
  qor::any_struct_t answered;
};

// What one run of an operation answered, and whether it wrote its out argument (an out
// argument the operation leaves alone keeps the value the run put there first).
struct Outcome {
  qor::result_t result;
  bool outputWritten;
};

struct Operation {
  // The module, the class and the operation, as in "setmorph 0xb2559cea ApplySettings(AMSI, 1)".
  std::string name;
  // Makes what the run works on with every service of the host present (the object of the
  // class, or null when the run creates it itself) and puts the product into the state the
  // run starts from. Runs before every run.
  std::function<qor::IObject*(OperationHost&)> prepare;
  // Runs the operation once on the prepared object.
  std::function<Outcome(OperationHost&, qor::IObject*)> run;
  // Services whose absence the operation outlives by design: without them it may still succeed.
  std::set<uint32_t> optional = {};
  // The failure code that the operation gives when the service `iid` answers `answered` (the
  // locator's failure: 0x8000004C when the service is missing; 0 when it is handed out as
  // null), where one is specified; without one the failure has to be traced.
  std::function<std::optional<qor::result_t>(uint32_t iid, qor::result_t answered)> specified = {};
  // False for an operation that reaches nothing of the host; the sweep holds it to that.
  bool asksHost = true;
};

// Every operation of the table, in module and class order.
const std::vector<Operation>& Operations();

// Calls of the facade through the schema module's proxy and stub over a loopback connection
// made in the run. Apart from the table: the connection takes the allocator, tracer, remoting
// serializer and metainfo provider of its proxies and stubs from the host's locator, so taking
// those away tests the connection's set-up rather than the module's look-ups.
const std::vector<Operation>& RemotedOperations();

// The facade's rows for one settings id of a type: its read (of a policy, one that the host
// holds; a row whose read fails without any failure injected is not swept), its information,
// its description, and an apply of what its read answers (for a policy, what the local read
// answers).
std::vector<Operation> SettingsRows(uint32_t id, dremo_settings_compatibility::SettingsType type);
// The facade's rows for one task of the task list, by its task id: its settings read, an apply
// of what that answers, and its information.
std::vector<Operation> TaskRows(const std::string& taskId);

}  // namespace module_operations
