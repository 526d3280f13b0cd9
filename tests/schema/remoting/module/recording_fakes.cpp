/*
 * Implements the text form of each value the fakes receive and the fake targets' methods. Every
 * method builds its log line from its arguments first, including the values its out-parameters
 * arrive with, then writes fixed values into those out-parameters, and only then calls Record,
 * which logs the line and answers the configured result or throws. Out-structures are built by
 * HoldInfo through the fake's provider and allocator, so Fill depends on both being set on the
 * fake. FakeSubscription is the one fake that keeps state besides its log: the sinks it holds a
 * reference on.
 */
#include "recording_fakes.h"

#include <cstdio>

namespace remoting_module_test {

// Narrow text is quoted unchanged: "task-1" prints as 'task-1'.
std::string Describe(const qor::string8_t& text) { return "'" + std::string(text.data(), text.size()) + "'"; }

// Wide text gets a u prefix and keeps only ASCII: u"C:\rules.xml" prints unchanged, while any unit
// of 0x80 or above prints as a single '?'.
std::string Describe(const qor::string16_t& text) {
  std::string narrow = "u'";
  for (const char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  return narrow + "'";
}

// The id and the number of dependent profiles: Info(13) prints as "info 13/1", and the default
// structure the adapter's target receives prints as "info 0/0".
std::string Describe(const SettingsInfo& info) {
  return "info " + std::to_string(info.id) + "/" + std::to_string(info.dependentProfiles.size());
}

// The id, the quoted description and the progress as an unsigned decimal, e.g. "task 21 u'task' "
// followed by the progress.
std::string Describe(const TaskInfo& info) {
  return "task " + std::to_string(info.id) + " " + Describe(info.description) + " " + std::to_string(info.progress);
}

// Each byte in decimal after the word blob: {9, 8, 7} prints as "blob 9 8 7".
std::string Describe(const qor::blob_t& blob) {
  std::string text = "blob";
  for (const uint8_t byte : blob) text += " " + std::to_string(byte);
  return text;
}

// An empty holder prints "empty"; otherwise the serId as eight lowercase hex digits, followed by
// the SettingsInfo text only when the held type is SettingsInfo, so a holder of any other type
// shows just its id.
std::string Describe(const qor::any_struct_t& value) {
  if (value.empty()) return "empty";
  char id[16];
  std::snprintf(id, sizeof id, "%08x", value.descriptor()->serId);
  if (value.descriptor()->serId == schema::ser_id_v<SettingsInfo>)
    return std::string(id) + " " + Describe(*static_cast<const SettingsInfo*>(value.object()));
  return id;
}

qor::any_struct_t HoldInfo(qor::IMetaInfoProvider* provider, qor::IAllocator* allocator, uint32_t id) {
  const qor::StructDescriptor* descriptor = nullptr;
  // Without a descriptor for SettingsInfo the result is an empty holder, which Describe prints as
  // "empty".
  if (qor::failed(provider->FindDescriptor(schema::ser_id_v<SettingsInfo>, &descriptor))) return {};
  // The holder creates the structure from the provider's descriptor through the given allocator,
  // and the SettingsInfo is then assigned into it.
  qor::any_struct_t holder(descriptor, allocator);
  *static_cast<SettingsInfo*>(holder.object()) = Info(id);
  return holder;
}

SettingsInfo Info(uint32_t id) {
  SettingsInfo info;
  info.id = id;
  // One dependent profile, which is why every Info value reports the count 1.
  info.dependentProfiles.emplace_back(qor::string8_t("profile"), qor::string8_t("type"), true, false);
  return info;
}

// Only the id and the description are set; the progress keeps whatever TaskInfo defaults it to.
TaskInfo Task(uint32_t id) {
  TaskInfo task;
  task.id = id;
  task.description = u"task";
  return task;
}

// The adapter.

qor::result_t FakeCompatibleSettings::GetSettings(uint32_t id, qor::any_struct_t* settings) {
  // The line is built before Fill, so it records the structure the call brought in rather than the
  // one it leaves behind.
  const std::string call = "GetSettings " + std::to_string(id) + " " + Describe(*settings);
  Fill(settings);
  return Record(call);
}

qor::result_t FakeCompatibleSettings::ApplyUnlockedSettings(const qor::any_struct_t& settings) {
  return Record("ApplyUnlockedSettings " + Describe(settings));
}

qor::result_t FakeCompatibleSettings::GetSettingsByLevel(uint32_t serId, uint32_t level, qor::any_struct_t* settings) {
  const std::string call =
      "GetSettingsByLevel " + std::to_string(serId) + " " + std::to_string(level) + " " + Describe(*settings);
  Fill(settings);
  return Record(call);
}

// The level is written before Record, so the caller sees 2 whatever the answer.
qor::result_t FakeCompatibleSettings::GetLevelBySettings(const qor::any_struct_t& settings, uint32_t* level) {
  *level = 2;
  return Record("GetLevelBySettings " + Describe(settings));
}

qor::result_t FakeCompatibleSettings::GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) {
  const std::string call = "GetTaskSettings " + Describe(taskId) + " " + Describe(*settings);
  Fill(settings);
  return Record(call);
}

qor::result_t FakeCompatibleSettings::ApplyTaskSettings(const qor::string8_t& taskId,
                                                        const qor::any_struct_t& settings) {
  return Record("ApplyTaskSettings " + Describe(taskId) + " " + Describe(settings));
}

// The sink and the subscription.

qor::result_t FakeEvents::OnChanged(uint32_t id) { return Record("OnChanged " + std::to_string(id)); }

// The sink is kept, with a reference of its own, only when it is non-null and Record answered
// success; a failing answer keeps nothing, and a throwing Record leaves before the check.
qor::result_t FakeSubscription::Subscribe(compatibility_layer::ICompatibleSettingsEvents* sink) {
  const qor::result_t answer = Record(sink ? "Subscribe sink" : "Subscribe null");
  if (sink && qor::succeeded(answer)) {
    sink->AddRef();
    sinks.push_back(sink);
  }
  return answer;
}

// Only the first entry equal to the pointer is released and removed; a sink that was never kept,
// or null, changes nothing, and the call is recorded either way.
qor::result_t FakeSubscription::Unsubscribe(compatibility_layer::ICompatibleSettingsEvents* sink) {
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (*it == sink) {
      (*it)->Release();
      sinks.erase(it);
      break;
    }
  }
  return Record(sink ? "Unsubscribe sink" : "Unsubscribe null");
}

// Releases the references of the sinks still held.
FakeSubscription::~FakeSubscription() {
  for (compatibility_layer::ICompatibleSettingsEvents* sink : sinks) sink->Release();
}

// The facade.

namespace {
// The enum prints as its number: SettingsType{2} gives " type 2".
std::string Type(SettingsType type) { return " type " + std::to_string(static_cast<uint32_t>(type)); }
}  // namespace

// Whatever list arrives is replaced by two entries with ids 11 and 12.
qor::result_t FakeFacade::GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings, SettingsType type) {
  const std::string call = "GetSupportedSettings " + Describe(*settings) + Type(type);
  settings->clear();
  settings->push_back(Info(11));
  settings->push_back(Info(12));
  return Record(call);
}

qor::result_t FakeFacade::GetSupportedSettingsDescription(uint32_t id, SettingsType type,
                                                          qor::string16_t* description) {
  const std::string call = "GetSupportedSettingsDescription " + std::to_string(id) + Type(type) + " " +
                           Describe(*description);
  *description = u"described";
  return Record(call);
}

qor::result_t FakeFacade::GetSettings(uint32_t id, qor::any_struct_t* settings, SettingsType type) {
  const std::string call = "GetSettings " + std::to_string(id) + " " + Describe(*settings) + Type(type);
  Fill(settings);
  return Record(call);
}

// Both in and out: the line shows the caller's value, which is then overwritten with Info(13).
qor::result_t FakeFacade::GetSettingsInfo(uint32_t id, SettingsInfo* info, SettingsType type) {
  const std::string call = "GetSettingsInfo " + std::to_string(id) + " " + Describe(*info) + Type(type);
  *info = Info(13);
  return Record(call);
}

qor::result_t FakeFacade::ApplySettings(const qor::any_struct_t& settings, SettingsType type) {
  return Record("ApplySettings " + Describe(settings) + Type(type));
}

qor::result_t FakeFacade::DeletePolicyProfile(const qor::string8_t& profileType) {
  return Record("DeletePolicyProfile " + Describe(profileType));
}

qor::result_t FakeFacade::GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) {
  const std::string call = "GetTaskSettings " + Describe(taskId) + " " + Describe(*settings);
  Fill(settings);
  return Record(call);
}

qor::result_t FakeFacade::ApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) {
  return Record("ApplyTaskSettings " + Describe(taskId) + " " + Describe(settings));
}

// The caller's list is replaced by the single task 21.
qor::result_t FakeFacade::GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) {
  const std::string call = "GetCurrentTaskList " + Describe(*tasks);
  tasks->clear();
  tasks->push_back(Task(21));
  return Record(call);
}

qor::result_t FakeFacade::GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info, qor::bool_t withProgress) {
  const std::string call =
      "GetTaskInfo " + Describe(taskId) + " " + Describe(*info) + (withProgress ? " progress" : " no progress");
  *info = Task(22);
  return Record(call);
}

qor::result_t FakeFacade::GetTaskInfoById(uint32_t taskId, TaskInfo* info) {
  const std::string call = "GetTaskInfoById " + std::to_string(taskId) + " " + Describe(*info);
  *info = Task(23);
  return Record(call);
}

// Both outs are filled: the task becomes 24 and the statistics a SettingsInfo holder.
qor::result_t FakeFacade::GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info, qor::any_struct_t* statistics) {
  const std::string call =
      "GetTaskInfoByRuntimeId " + std::to_string(runtimeId) + " " + Describe(*info) + " " + Describe(*statistics);
  *info = Task(24);
  Fill(statistics);
  return Record(call);
}

qor::result_t FakeFacade::GetTaskInfoByProfileName(const qor::string8_t& profileName, TaskInfo* info) {
  const std::string call = "GetTaskInfoByProfileName " + Describe(profileName) + " " + Describe(*info);
  *info = Task(25);
  return Record(call);
}

qor::result_t FakeFacade::DeleteTask(const qor::string8_t& taskId) { return Record("DeleteTask " + Describe(taskId)); }

qor::result_t FakeFacade::GetTaskStatistics(const qor::string8_t& profileName, qor::any_struct_t* statistics) {
  const std::string call = "GetTaskStatistics " + Describe(profileName) + " " + Describe(*statistics);
  Fill(statistics);
  return Record(call);
}

qor::result_t FakeFacade::IsSupportedTaskStatistics(const qor::string8_t& profileName, qor::bool_t* supported) {
  *supported = true;
  return Record("IsSupportedTaskStatistics " + Describe(profileName));
}

// Each element prints through Describe(any_struct_t), so a default element shows as "empty".
qor::result_t FakeFacade::ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                  SettingsType type) {
  return Record("ApplyAggregatedSettings " + Describe(settings) + Type(type));
}

// The rules converter.

qor::result_t FakeRulesConverter::ConvertRulesToBlob(const qor::types::vector_t<RuleWithCategory>& rules,
                                                     qor::blob_t* blob) {
  // Only the rule count is logged, since RuleWithCategory has no Describe overload; the blob then
  // becomes 9 8 7.
  const std::string call = "ConvertRulesToBlob " + std::to_string(rules.size()) + " " + Describe(*blob);
  *blob = qor::blob_t{9, 8, 7};
  return Record(call);
}

qor::result_t FakeRulesConverter::ConvertBlobToRules(const qor::blob_t& blob,
                                                     qor::types::vector_t<RuleWithCategory>* rules) {
  const std::string call = "ConvertBlobToRules " + Describe(blob) + " " + std::to_string(rules->size());
  // The incoming size is logged first, then the list holds two default elements.
  rules->resize(2);
  return Record(call);
}

}  // namespace remoting_module_test
