#pragma once

#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

// One profile of aggregated settings: its name and its record in the older framework's byte
// form.
struct AggregatedProfile {
  qor::string8_t profileName;
  qor::blob_t data;
};

// The sink a save reports its end to; its four operations answer 0.
struct IAggregatedSettingsSaveSink : qor::IObject {
  static constexpr uint32_t iid = 0x90036df0u;

  virtual qor::result_t QOR_CALL OnStarted() = 0;
  virtual qor::result_t QOR_CALL OnProgress(uint32_t percent) = 0;
  virtual qor::result_t QOR_CALL OnCompleted(qor::result_t result) = 0;
  virtual qor::result_t QOR_CALL OnCancelled() = 0;
};

// A save handed back to its caller, who starts it once.
struct IAggregatedSettingsOperation : qor::IObject {
  static constexpr uint32_t iid = 0x90036df1u;

  virtual qor::result_t QOR_CALL Start() = 0;
};

// The host's store of settings aggregated from several profiles.
struct IAggregatedSettingsStore : qor::IObject {
  static constexpr uint32_t iid = 0x00be87e7u;

  virtual qor::result_t QOR_CALL Save(const qor::types::vector_t<AggregatedProfile>& profiles,
                                      IAggregatedSettingsSaveSink* sink, IAggregatedSettingsOperation** operation) = 0;
};
