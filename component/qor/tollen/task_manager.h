#pragma once

// The older framework's task manager as the system calls it. Every operation answers an
// error code of the older framework, to be converted with tq_qor::TollenErrorToQorResult
// before it is tested. Records are product structures: the task manager reads or writes the
// parts that their masks select.
#include <cstdint>

#include "qor/interfaces/scheduler.h"
#include "qor/tollen/root.h"

class cSerStruct;

namespace tollen {

// What QueryTaskType answers of a task type; both words are zero on entry.
struct TaskTypeInfo {
  uint32_t word0;
  uint32_t word4;
};

// Write flag of SetProfileInfo as the system passes it.
constexpr uint32_t write_profile_flags = 0x1000000u;

}  // namespace tollen

struct TollenTaskManager {
  // A named profile into a cTmProfileInfo (a cTmProfileTree: with its children) or its
  // cTmProfileSettings (request mask 0x40: the settings a policy imposes on it); with no
  // name the policy of a cStruct160B00's typeName, or the whole tree into a cTmProfileTree.
  // 0x8000004C when the profile or policy does not exist.
  virtual tollen::error_t GetProfileInfo(const char* name, cSerStruct* record) = 0;
  // Writes the record back; with no name and a cStruct160B00 the policy of its type, which
  // an empty record removes.
  virtual tollen::error_t SetProfileInfo(const char* name, const cSerStruct* record, uint32_t reserved,
                                         uint32_t flags) = 0;
  virtual tollen::error_t EnableProfile(const char* name, bool enabled, uint32_t reserved, uint32_t flags) = 0;
  // Creates the profile that the record describes.
  virtual tollen::error_t CreateProfile(const char* name, const cSerStruct* record, uint32_t reserved,
                                        uint32_t flags) = 0;
  // The profile's settings as the preset of the product level has them.
  virtual tollen::error_t GetSettingsByLevel(const char* name, int32_t level, uint32_t reserved,
                                             cSerStruct* settings) = 0;
  virtual tollen::error_t GetProfileStorage(const char* name, uint32_t reserved, tollen::Storage** storage,
                                            uint32_t flags) = 0;
  // The task's profile record by task id or runtime task id.
  virtual tollen::error_t GetTaskInfo(uint32_t taskId, cSerStruct* record) = 0;
  virtual tollen::error_t CommitChanges() = 0;
  // 0, or 0x80000067 when the profile is gone; 0x8000004C when it did not exist, 0x800000C0
  // when it may not be deleted.
  virtual tollen::error_t DeleteProfile2(const char* name, uint32_t reserved) = 0;
  virtual tollen::error_t DeleteProfile(const char* name, uint32_t reserved) = 0;
  // Not negative when the product knows the task type.
  virtual tollen::error_t QueryTaskType(const char* typeName, tollen::TaskTypeInfo* info) = 0;
  // A new reference to the framework scheduler's access object.
  virtual tollen::error_t GetSchedulerAccess(qor::scheduler::ISchedulerAccess** access) = 0;
  // A message to the task manager, as every object of the older framework takes them.
  virtual tollen::error_t SendMessage(uint32_t msgClass, uint32_t msgId, void* context, void* data,
                                      uint32_t dataSize) = 0;

 protected:
  ~TollenTaskManager() = default;
};
