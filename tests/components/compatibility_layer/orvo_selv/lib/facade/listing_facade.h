/*
 * Stands in for ISettingsCompatibilityFacade in tests: GetSupportedSettings is the only working
 * method, and every other method returns not_implemented. A test fills the public fields ids,
 * profiles and answer before the facade is used. Each call to GetSupportedSettings reads those
 * fields again, so a change made between calls shows in the next answer. The class derives from
 * qorhost::RefCounted with itself as the first template argument.
 */
#pragma once

// A facade that answers a fixed supported-settings list (or a chosen failure) and nothing
// else: what the support check and the settings levels ask of it.
#include <vector>

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "qorhost/ref_counted.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

// Answers a fixed list, or fails.
class ListingFacade final : public qorhost::RefCounted<ListingFacade, ISettingsCompatibilityFacade> {
 public:
  // Appends to whatever settings already holds rather than clearing it, and ignores the
  // SettingsType argument, so every type gets the same list.
  qor::result_t QOR_CALL GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings, SettingsType) override {
    // A failing answer is returned before anything is appended, so the output vector is left
    // exactly as the caller passed it.
    if (qor::failed(answer)) return answer;
    // With ids {5, 7} and two profiles, two entries are appended, each carrying both profiles;
    // empty ids gives ok with nothing appended.
    for (const uint32_t id : ids) {
      SettingsInfo info;
      info.id = id;
      // Every id gets the whole profiles list, in its stored order, not a per-id subset.
      for (const ProfileInfo& profile : profiles) info.dependentProfiles.push_back(profile);
      settings->push_back(info);
    }
    return qor::results::ok;
  }
  // These methods read none of their arguments; a caller reaching any of them simply sees
  // not_implemented.
  qor::result_t QOR_CALL GetSupportedSettingsDescription(uint32_t, SettingsType, qor::string16_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL GetSettings(uint32_t, qor::any_struct_t*, SettingsType) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL GetSettingsInfo(uint32_t, SettingsInfo*, SettingsType) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL ApplySettings(const qor::any_struct_t&, SettingsType) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL DeletePolicyProfile(const qor::string8_t&) override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t&, qor::any_struct_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t&, const qor::any_struct_t&) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL GetCurrentTaskList(qor::types::vector_t<TaskInfo>*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL GetTaskInfo(const qor::string8_t&, TaskInfo*, qor::bool_t) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL GetTaskInfoById(uint32_t, TaskInfo*) override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL GetTaskInfoByRuntimeId(uint32_t, TaskInfo*, qor::any_struct_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL GetTaskInfoByProfileName(const qor::string8_t&, TaskInfo*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL DeleteTask(const qor::string8_t&) override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL GetTaskStatistics(const qor::string8_t&, qor::any_struct_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL IsSupportedTaskStatistics(const qor::string8_t&, qor::bool_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>&,
                                                 SettingsType) override {
    return qor::results::not_implemented;
  }

  // Each listed id with the dependent profiles given for it.
  std::vector<uint32_t> ids;
  std::vector<ProfileInfo> profiles;
  // Defaults to ok; any failing result set here makes GetSupportedSettings return it unchanged,
  // whatever ids holds.
  qor::result_t answer = qor::results::ok;
};

}  // namespace dremo_settings_compatibility
