#pragma once

#include "qor/interfaces/object.h"

// The older framework's task manager: its profiles, tasks and settings. Borrowed from the
// host; never released by the system.
struct TollenTaskManager;

// Hands out the older framework's task manager.
struct ITaskManagerProvider : qor::IObject {
  static constexpr uint32_t iid = 0x4b789beeu;

  virtual qor::result_t QOR_CALL GetTaskManager(TollenTaskManager** taskManager) = 0;
};
