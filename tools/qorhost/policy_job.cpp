#include "policy_job.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "failure_reason.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "hostenv/win32_controls.h"
#include "module_object.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qor/exception/exception.h"
#include "run_failures.h"
#include "schema/structures.h"
#include "settings_listing.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using dremo_settings_compatibility::TaskInfo;

constexpr uint32_t facade_class = 0xb2559cea;
// The kind the job applies: file anti-virus settings, as a policy.
constexpr uint32_t policy_kind = 0xa33d34e0;
constexpr SettingsType policy_type{1};

// Test controls of the program: with QORHOST_TEST_READING_HEAP_FAILURE=N, every allocation
// from the process heap from the Nth on fails while the policy is read, and with
// QORHOST_TEST_COMPARISON_HEAP_FAILURE=N while the applied and the read-back settings are
// written for their comparison, as when memory runs out there.
constexpr char reading_heap_failure[] = "QORHOST_TEST_READING_HEAP_FAILURE";
constexpr char comparison_heap_failure[] = "QORHOST_TEST_COMPARISON_HEAP_FAILURE";

// Where each control fails the heap; 0 for a control that is not set.
struct HeapFailurePoints {
  uint64_t reading;
  uint64_t comparison;
};

uint64_t HeapFailurePoint(const char* control) {
  const char* const value = std::getenv(control);
  if (value == nullptr) return 0;
  char* end = nullptr;
  const unsigned long long point = std::strtoull(value, &end, 10);
  if (*value < '1' || *value > '9' || *end != '\0')
    throw std::invalid_argument(std::string(control) + " must be a count of 1 or more");
  return point;
}

// Arms a control for as long as it lives.
class HeapFailure {
 public:
  explicit HeapFailure(uint64_t point) : point_(point) { hostenv::win32::heap_fail_from_allocation(point_); }
  HeapFailure(const HeapFailure&) = delete;
  HeapFailure& operator=(const HeapFailure&) = delete;
  ~HeapFailure() {
    if (point_ != 0) hostenv::win32::heap_fail_from_allocation(0);
  }

 private:
  const uint64_t point_;
};

// The whole text or, when it cannot be written, the failure by exception: a partial text
// could compare equal to another.
qor::string8_t Json(qor::IServiceLocator* locator, const qor::any_struct_t& settings) {
  return meta::helpers::ToJsonOrThrow(locator, qor::struct_view_t{settings.object(), settings.descriptor(), nullptr});
}

std::string_view View(const qor::string8_t& text) { return {text.data(), text.size()}; }

// Each top-level value with its mandatory and locked flags, as applied and as read back.
// Only when the texts differ are the values written out in full, to find those that differ;
// answers how many do.
std::size_t PrintValues(const qor::string8_t& applied, const qor::string8_t& read, bool same,
                        std::size_t elementsShown) {
  const std::vector<ListedMember> in = ListMembers(View(applied), elementsShown, !same);
  const std::vector<ListedMember> out = ListMembers(View(read), elementsShown, !same);
  std::size_t differing = 0;
  for (const ListedMember& member : in) {
    const auto back = std::find_if(out.begin(), out.end(), [&](const ListedMember& m) { return m.name == member.name; });
    std::printf("job:   %-8s %-40s = %s\n", "applied", member.name.c_str(), member.shown.c_str());
    if (back == out.end()) {
      std::printf("job:   %-8s %-40s\n", "MISSING", member.name.c_str());
      ++differing;
    } else {
      const bool kept = back->whole == member.whole;
      std::printf("job:   %-8s %-40s = %s\n", kept ? "read" : "READ", member.name.c_str(), back->shown.c_str());
      differing += kept ? 0 : 1;
    }
  }
  return differing;
}

// "0x", the code's eight digits and its text, as the system's own traces write it.
std::string Described(qor::result_t result) {
  const qor::string8_t text = error_codes::DescribeResult(result).ToString();
  return std::string(text.data(), text.size());
}

// Memory that ran out is no fault of the policy.
bool IsOutOfMemory(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return true;
  const auto* framework = dynamic_cast<const qor::exception*>(&failure);
  return framework != nullptr && framework->result() == qor::results::out_of_memory;
}

// The policy file as the closing line names it.
std::string Named(const std::filesystem::path& policyFile) { return "policy file " + PathExcerpt(policyFile.native()); }

void ApplyAndReadBack(qor::IServiceLocator* locator, ISettingsCompatibilityFacade* facade,
                      const std::filesystem::path& policyFile, const std::string& text, HostServices& services,
                      ReportingTracer& tracer, const HeapFailurePoints& heapFailures, std::size_t elementsShown,
                      RunFailures& failures) {
  qor::types::vector_t<SettingsInfo> supported;
  const qor::result_t listed = facade->GetSupportedSettings(&supported, policy_type);
  std::printf("job: GetSupportedSettings(type 1) answers 0x%08x:", static_cast<unsigned>(listed));
  for (const SettingsInfo& entry : supported) std::printf(" 0x%08x", entry.id);
  std::printf("\n");
  if (qor::failed(listed)) return failures.Add("GetSupportedSettings answers " + Described(listed) + "; nothing applied");

  // A look-up that fails is told by its answer: the host's locator may have run out of memory.
  qor::IMetaInfoProvider* metainfo = nullptr;
  const qor::result_t served =
      locator->GetInterface(qor::IMetaInfoProvider::iid, 0, reinterpret_cast<void**>(&metainfo));
  if (qor::failed(served))
    return failures.Add("the host's look-up of the metainfo provider answers " + Described(served) +
                        "; nothing applied");
  if (metainfo == nullptr) return failures.Add("the host serves no metainfo provider; nothing applied");
  const qor::StructDescriptor* descriptor = nullptr;
  const qor::result_t found = metainfo->FindDescriptor(policy_kind, &descriptor);
  metainfo->Release();
  if (qor::failed(found) || descriptor == nullptr)
    return failures.Add("the schema describes no policy of the kind: FindDescriptor answers " + Described(found) +
                        "; nothing applied");
  std::printf("job: kind %s, id 0x%08x\n", descriptor->name, policy_kind);

  qor::IAllocator* allocator = nullptr;
  const qor::result_t lent = locator->GetInterface(qor::IAllocator::iid, 0, reinterpret_cast<void**>(&allocator));
  if (qor::failed(lent))
    return failures.Add("the host's look-up of the allocator answers " + Described(lent) + "; nothing applied");
  // Held so that a structure that memory cannot take lets the host's allocator go too.
  const qorhost::Ref<qor::IAllocator> heldAllocator(allocator);
  qor::any_struct_t policy;
  policy.emplace(descriptor, allocator);
  try {
    const HeapFailure failure(heapFailures.reading);
    meta::helpers::FromJson(locator, qor::string8_t(text.data(), text.size()), policy_kind, policy.object());
  } catch (const std::exception& e) {
    if (IsOutOfMemory(e)) return failures.Add("memory ran out while " + Named(policyFile) + " was read; nothing applied");
    return failures.Add(Named(policyFile) + " is no policy of the kind: " + ReasonExcerpt(FailureReason(e)) +
                        "; nothing applied");
  }
  std::printf("job: policy read from %s\n", policyFile.c_str());

  const tollenhost::TaskManager::Contents before = services.task_manager().contents();
  tracer.TakeFirstFailure();
  const qor::result_t applied = facade->ApplySettings(policy, policy_type);
  std::printf("job: ApplySettings(type 1) answers 0x%08x\n", static_cast<unsigned>(applied));
  if (qor::failed(applied)) {
    const ReportingTracer::FirstFailure first = tracer.TakeFirstFailure();
    const std::size_t changes =
        tollenhost::TaskManager::differences(before, services.task_manager().contents()).size();
    const bool outOfMemory =
        applied == qor::results::out_of_memory || first.lostForMemory || IsOutOfMemoryReason(first.reason);
    const std::string reason = first.lostForMemory ? "its reason was lost as memory ran out" : first.reason;
    return failures.Add((outOfMemory ? "memory ran out while applying " + Named(policyFile)
                                     : Named(policyFile) + " was refused by the settings layer") +
                        ": " + ReasonExcerpt(Described(applied) + (reason.empty() ? "" : ": " + reason)) +
                        (changes == 0 ? "; nothing applied"
                                      : "; yet the task manager changed in " + std::to_string(changes) +
                                            (changes == 1 ? " place" : " places")));
  }
  qor::any_struct_t read;
  const qor::result_t got = facade->GetSettings(policy_kind, &read, policy_type);
  std::printf("job: GetSettings(type 1) answers 0x%08x\n", static_cast<unsigned>(got));
  if (qor::failed(got))
    return failures.Add(Named(policyFile) + " was applied, but reading it back answers " + Described(got));

  qor::string8_t appliedText;
  qor::string8_t readText;
  try {
    const HeapFailure failure(heapFailures.comparison);
    appliedText = Json(locator, policy);
    readText = Json(locator, read);
  } catch (const std::exception& e) {
    const std::string reason = FailureReason(e);
    std::printf("job: the settings read back cannot be compared with those applied: %s\n", reason.c_str());
    return failures.Add(Named(policyFile) + " was applied, but the settings read back cannot be compared with it: " +
                        ReasonExcerpt(reason));
  }
  const bool same = View(appliedText) == View(readText);
  std::size_t differing = 0;
  try {
    differing = PrintValues(appliedText, readText, same, elementsShown);
  } catch (const std::exception& e) {
    const std::string reason = FailureReason(e);
    std::printf("job: the settings cannot be listed: %s\n", reason.c_str());
    return failures.Add(Named(policyFile) + " was applied, but the settings cannot be listed: " +
                        ReasonExcerpt(reason));
  }
  for (const auto& call : services.task_manager().calls())
    if (call.operation == "SetProfileInfo" || call.operation == "CreateProfile" || call.operation == "EnableProfile")
      std::printf("job: task manager received %s(%s)\n", call.operation.c_str(),
                  call.name.empty() ? "policy" : call.name.c_str());
  for (const char* type : {"oas", "trusted_zone_task"})
    std::printf("job: task manager holds %s policy of type \"%s\"\n",
                services.task_manager().policy(type) ? "a" : "no", type);
  std::printf("job: the settings read back %s\n", same ? "as applied" : "DIFFER from those applied");
  if (!same) {
    failures.Add(Named(policyFile) + " was applied, but " + std::to_string(differing) +
                 (differing == 1 ? " value reads" : " values read") + " back differently");
  }
}

// The product's tasks as the management side sees them.
void ListTasks(ISettingsCompatibilityFacade* facade, RunFailures& failures) {
  qor::types::vector_t<TaskInfo> tasks;
  const qor::result_t listed = facade->GetCurrentTaskList(&tasks);
  std::printf("job: GetCurrentTaskList answers 0x%08x, %u tasks\n", static_cast<unsigned>(listed),
              static_cast<unsigned>(tasks.size()));
  for (const TaskInfo& task : tasks)
    std::printf("job:   task %-20s type %-12s settings 0x%08x state 0x%08x\n", task.profileName.c_str(),
                task.profileType.c_str(), task.id, task.state);
  if (qor::failed(listed)) failures.Add("GetCurrentTaskList answers " + Described(listed));
}

// A module's object served through the locator, which holds its reference until this ends.
class LentService {
 public:
  LentService(qorhost::ServiceLocator& locator, uint32_t iid, qor::IObject* object) : locator_(locator), iid_(iid) {
    locator_.provide(iid_, object);
  }
  LentService(const LentService&) = delete;
  LentService& operator=(const LentService&) = delete;
  ~LentService() { locator_.remove(iid_); }

 private:
  qorhost::ServiceLocator& locator_;
  const uint32_t iid_;
};

}  // namespace

void RunPolicyJob(const std::filesystem::path& moduleDir, const std::filesystem::path& policyFile,
                  const std::string& policyText, qorhost::ServiceLocator& locator, HostServices& services,
                  ReportingTracer& tracer, std::size_t elementsShown, RunFailures& failures) {
  const HeapFailurePoints heapFailures{HeapFailurePoint(reading_heap_failure), HeapFailurePoint(comparison_heap_failure)};
  try {
    const qorhost::Module setmorph(moduleDir / "setmorph.so");
    const qorhost::Module hallmark(moduleDir / "hallmark.so");
    std::printf("job: loaded setmorph and hallmark\n");
    // Held from its creation, so that a step that ends the job by exception (lending it among
    // them) still lets it go before its module.
    qor::result_t created = qor::results::ok;
    const qorhost::Ref<ISettingsCompatibilityFacade> facade(static_cast<ISettingsCompatibilityFacade*>(
        CreateObject(setmorph, &locator, facade_class, ISettingsCompatibilityFacade::iid, created)));
    if (!facade) return failures.Add("setmorph's facade was not created: " + Described(created) + "; nothing applied");
    // The settings levels ask the host for the module's own facade.
    const LentService lent(locator, ISettingsCompatibilityFacade::iid, facade.get());
    ApplyAndReadBack(&locator, facade.get(), policyFile, policyText, services, tracer, heapFailures, elementsShown,
                     failures);
    ListTasks(facade.get(), failures);
  } catch (const qorhost::ModuleLoadError& e) {
    failures.Add("job: " + ReasonExcerpt(e.what()) + "; nothing applied");
  }
}
