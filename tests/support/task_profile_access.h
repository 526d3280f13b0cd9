/*
 * Passes each profile-store call straight to the wrapped store and answers the task-context calls
 * itself, so one object serves a converter as both store and context. A test turns the context off
 * with withContext and sets a header to have GetTaskHeader return it.
 */
#pragma once

// A profile store as the legacy settings facade offers it to a task converter: with the
// task's context and, when a test gives one, the task's header.
#include <optional>
#include <utility>

#include "../../components/compatibility_layer/orvo_selv/lib/legacy_settings_facade.h"
#include "components/compatibility_layer/profile_settings_access.h"

class TaskProfileAccess final : public dremo_settings_compatibility::IProfileSettingsAccess,
                                public dremo_settings_compatibility::ITaskProfileContext {
 public:
  // The store and the name are held, not copied or owned, so both must outlive this object.
  TaskProfileAccess(dremo_settings_compatibility::IProfileSettingsAccess& store, const char* taskProfile)
      : store_(store), taskProfile_(taskProfile) {}

  bool IsLegacyStorage() override { return store_.IsLegacyStorage(); }
  bool IsProfileExist(const qor::string8_t& name) override { return store_.IsProfileExist(name); }
  cTmProfileInfo& GetProfileForWrite(const qor::string8_t& name) override { return store_.GetProfileForWrite(name); }
  cTmProfileInfo& operator[](const qor::string8_t& name) override { return store_[name]; }
  void StoreObject(const qor::string8_t& key, qor::objptr_t<qor::IObject> object) override {
    store_.StoreObject(key, std::move(object));
  }
  void SaveChanges() override { store_.SaveChanges(); }
  // While withContext is false, the converter sees a store without any task context.
  dremo_settings_compatibility::ITaskProfileContext* GetTaskContext() override { return withContext ? this : nullptr; }

  qor::string8_t GetTaskProfileBaseName() override { return qor::string8_t(taskProfile_); }
  // Null until a test gives a header; the pointer then stays valid while header holds a value and
  // this object lives.
  const dremo_settings_compatibility::Task::Header* GetTaskHeader() override { return header ? &*header : nullptr; }

  bool withContext = true;
  std::optional<dremo_settings_compatibility::Task::Header> header;

 private:
  dremo_settings_compatibility::IProfileSettingsAccess& store_;
  const char* taskProfile_;
};
