/*
 * Recorder holds what the tests set and read back: the call log, the result to answer, whether to
 * throw, and the provider and allocator used to build out-structures. Fake joins
 * qorhost::RefCounted for one interface with Recorder, so each fake is a reference-counted target
 * whose methods all end in Record. The Describe overloads turn each argument type into the text
 * those methods log, and the vector template reuses them per element. The exporter and importer
 * methods are generated from SETMORPH_RULE_LISTS through the two macros below.
 */
#pragma once

// Targets of the remoted interfaces that record what each call received, as text, and fill
// every out-value with fixed values whatever result they answer.
#include <stdexcept>
#include <string>
#include <vector>

#include "components/compatibility_layer/compatible_settings.h"
#include "components/compatibility_layer/rules_services.h"
#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "qor/any_struct.h"
#include "qor/interfaces/meta_info.h"
#include "qorhost/ref_counted.h"
#include "schema/structures.h"

namespace remoting_module_test {

using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using dremo_settings_compatibility::TaskInfo;

// These overloads are declared before the vector template so that its requires check finds them by
// ordinary lookup, since the qor argument types do not bring this namespace in through
// argument-dependent lookup.
std::string Describe(const qor::any_struct_t& value);
std::string Describe(const qor::string8_t& text);
std::string Describe(const qor::string16_t& text);
std::string Describe(const SettingsInfo& info);
std::string Describe(const TaskInfo& info);
std::string Describe(const qor::blob_t& blob);
template <typename T>
std::string Describe(const qor::types::vector_t<T>& elements) {
  std::string text = "[";
  for (const T& element : elements) {
    // An element type with a Describe overload adds its text and ';', any other adds "item;": two
    // SettingsInfo give "[info 11/1;info 12/1;]", four RuleWithCategory give
    // "[item;item;item;item;]", and an empty vector gives "[]".
    if constexpr (requires { Describe(element); }) {
      text += Describe(element) + ";";
    } else {
      text += "item;";
    }
  }
  return text + "]";
}

// A SettingsInfo of the given id held through the provider's descriptor.
qor::any_struct_t HoldInfo(qor::IMetaInfoProvider* provider, qor::IAllocator* allocator, uint32_t id);
// A SettingsInfo with the given id and one dependent profile.
SettingsInfo Info(uint32_t id);
TaskInfo Task(uint32_t id);

// The calls a target received, the result it answers and whether it throws.
class Recorder {
 public:
  // One line per call in arrival order; the tests compare the whole vector.
  std::vector<std::string> calls;
  // The result each method returns; the remoting tests set it from the test form.
  qor::result_t answer = 0;
  // When true, Record throws after the line is logged, so the call still shows in calls.
  bool throws = false;
  // Must be set before any method that fills an out-structure, because Fill builds through these
  // two.
  qor::IMetaInfoProvider* provider = nullptr;
  qor::IAllocator* allocator = nullptr;

 protected:
  // The line is taken by value and moved into the log.
  qor::result_t Record(std::string call) {
    calls.push_back(std::move(call));
    if (throws) throw std::runtime_error("target failed");
    return answer;
  }
  // Out-structures are filled with this SettingsInfo.
  void Fill(qor::any_struct_t* out) const { *out = HoldInfo(provider, allocator, 77); }
};

// The destructor is protected and RefCounted is a friend, so a fake is only destroyed through its
// reference count; the tests hold fakes in Ref.
template <typename Self, typename I>
class Fake : public qorhost::RefCounted<Self, I>, public Recorder {
 protected:
  ~Fake() override = default;
  friend class qorhost::RefCounted<Self, I>;
};

class FakeCompatibleSettings final : public Fake<FakeCompatibleSettings, compatibility_layer::ICompatibleSettings> {
 public:
  qor::result_t QOR_CALL GetSettings(uint32_t id, qor::any_struct_t* settings) override;
  qor::result_t QOR_CALL ApplyUnlockedSettings(const qor::any_struct_t& settings) override;
  qor::result_t QOR_CALL GetSettingsByLevel(uint32_t serId, uint32_t level, qor::any_struct_t* settings) override;
  qor::result_t QOR_CALL GetLevelBySettings(const qor::any_struct_t& settings, uint32_t* level) override;
  qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) override;
  qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;
};

class FakeEvents final : public Fake<FakeEvents, compatibility_layer::ICompatibleSettingsEvents> {
 public:
  qor::result_t QOR_CALL OnChanged(uint32_t id) override;
};

class FakeSubscription final
    : public Fake<FakeSubscription, compatibility_layer::ICompatibleSettingsEventsSubscription> {
 public:
  qor::result_t QOR_CALL Subscribe(compatibility_layer::ICompatibleSettingsEvents* sink) override;
  qor::result_t QOR_CALL Unsubscribe(compatibility_layer::ICompatibleSettingsEvents* sink) override;
  // Sinks of Subscribe, held until Unsubscribe.
  std::vector<compatibility_layer::ICompatibleSettingsEvents*> sinks;
  // Releases the sinks still held.
  ~FakeSubscription() override;
};

class FakeFacade final : public Fake<FakeFacade, dremo_settings_compatibility::ISettingsCompatibilityFacade> {
 public:
  qor::result_t QOR_CALL GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings, SettingsType type) override;
  qor::result_t QOR_CALL GetSupportedSettingsDescription(uint32_t id, SettingsType type,
                                                         qor::string16_t* description) override;
  qor::result_t QOR_CALL GetSettings(uint32_t id, qor::any_struct_t* settings, SettingsType type) override;
  qor::result_t QOR_CALL GetSettingsInfo(uint32_t id, SettingsInfo* info, SettingsType type) override;
  qor::result_t QOR_CALL ApplySettings(const qor::any_struct_t& settings, SettingsType type) override;
  qor::result_t QOR_CALL DeletePolicyProfile(const qor::string8_t& profileType) override;
  qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) override;
  qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;
  qor::result_t QOR_CALL GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) override;
  qor::result_t QOR_CALL GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info, qor::bool_t withProgress) override;
  qor::result_t QOR_CALL GetTaskInfoById(uint32_t taskId, TaskInfo* info) override;
  qor::result_t QOR_CALL GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info,
                                                qor::any_struct_t* statistics) override;
  qor::result_t QOR_CALL GetTaskInfoByProfileName(const qor::string8_t& profileName, TaskInfo* info) override;
  qor::result_t QOR_CALL DeleteTask(const qor::string8_t& taskId) override;
  qor::result_t QOR_CALL GetTaskStatistics(const qor::string8_t& profileName, qor::any_struct_t* statistics) override;
  qor::result_t QOR_CALL IsSupportedTaskStatistics(const qor::string8_t& profileName, qor::bool_t* supported) override;
  qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                 SettingsType type) override;
};

using dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory;

class FakeRulesConverter final : public Fake<FakeRulesConverter, compatibility_layer::orvo::IEacRulesConverter> {
 public:
  qor::result_t QOR_CALL ConvertRulesToBlob(const qor::types::vector_t<RuleWithCategory>& rules,
                                            qor::blob_t* blob) override;
  qor::result_t QOR_CALL ConvertBlobToRules(const qor::blob_t& blob,
                                            qor::types::vector_t<RuleWithCategory>* rules) override;
};

// Expands to one Export method per list that SETMORPH_RULE_LISTS passes, named by pasting the list
// name; M and id are not used. It logs the path and the item count, e.g. two items sent to
// ExportTrustedDevices log "ExportTrustedDevices u'C:\rules.xml' 2".
#define REMOTING_TEST_EXPORT_METHOD(M, id, list, item)                                                         \
  qor::result_t QOR_CALL Export##list(const qor::string16_t& path, const qor::types::vector_t<item>& items) override { \
    return Record("Export" #list " " + Describe(path) + " " + std::to_string(items.size()));                 \
  }
// An import logs the size of the list it received, then resizes it to 3 before Record, so the
// caller gets 3 items back whatever the answer.
#define REMOTING_TEST_IMPORT_METHOD(M, id, list, item)                                                         \
  qor::result_t QOR_CALL Import##list(const qor::string16_t& path, qor::types::vector_t<item>* items) override { \
    const std::string call = "Import" #list " " + Describe(path) + " " + std::to_string(items->size());        \
    items->resize(3);                                                                                          \
    return Record(call);                                                                                       \
  }

// Export methods only log, so the lists they receive are read but never changed.
class FakeExporter final : public Fake<FakeExporter, compatibility_layer::orvo::ISettingsExporter> {
 public:
  SETMORPH_RULE_LISTS(REMOTING_TEST_EXPORT_METHOD, unused)
};

class FakeImporter final : public Fake<FakeImporter, compatibility_layer::orvo::ISettingsImporter> {
 public:
  SETMORPH_RULE_LISTS(REMOTING_TEST_IMPORT_METHOD, unused)
};

}  // namespace remoting_module_test
