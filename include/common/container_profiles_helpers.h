#pragma once

// The container profiles "Protection" (always there) and "Controls" (optional) are enabled
// exactly when one of their children is. These keep that rule while settings are written.
// Everything throws the framework's exceptions; nothing is caught.
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/tracer.h"
#include "qor/tollen/task_manager.h"

namespace lumdal_common::container_profile_helpers {

// The info mask of the trees read to switch containers on before writes.
inline constexpr uint32_t enabling_info_mask = 0x20;

// The trees of both containers, as the recompute reads them.
struct ContainerTrees {
  // The records' info mask: 0 for the recompute, 0x20 for switching on before writes.
  explicit ContainerTrees(uint32_t infoMask = 0) : protection(infoMask), controls(infoMask) {}

  cTmProfileTree protection;
  cTmProfileTree controls;
  bool hasControls = false;
};

// Reads both trees; "Controls" may be missing. A policy save reads them before its first write:
// they are most of the recompute's work, and a read that runs out of memory there fails the
// save with nothing written. What a policy changes is read again child by child afterwards.
void ReadContainerTrees(TollenTaskManager* taskManager, ContainerTrees& trees);

// Both containers recomputed from all their children of the trees read before (after a policy
// save).
void EnableContainerProfiles(TollenTaskManager* taskManager, ContainerTrees& trees, qor::ITracer* tracer);

// Both containers recomputed from all their children, their trees read now.
void EnableContainerProfiles(TollenTaskManager* taskManager, qor::ITracer* tracer);

// Each container that is off and holds the named child while that child is still off is
// switched on (before the child is written enabled).
void EnableContainerProfilesIfNecessary(TollenTaskManager* taskManager, const char* childName, qor::ITracer* tracer);

// The same for a save of several profiles, which reads both trees once before its first write
// (ReadTreesForEnabling, with the same failures as the read above), so that the read cannot run
// out of memory between two writes. Each profile is written once, so the children's states in
// the trees stay true; a container switched on is marked so in its tree.
void ReadTreesForEnabling(TollenTaskManager* taskManager, ContainerTrees& trees);
void EnableContainerProfilesIfNecessary(TollenTaskManager* taskManager, ContainerTrees& trees, const char* childName,
                                        qor::ITracer* tracer);

namespace detail {

// Whether a child is enabled, each judged by the policy imposed on it when there is one.
bool AreAnyChildrenEnabled(cTmProfileTree& container, TollenTaskManager* taskManager, qor::ITracer* tracer);
void SetEnabledForContainerProfile(TollenTaskManager* taskManager, cTmProfileTree& container, const char* name,
                                   qor::ITracer* tracer);
// Whether it switched the container on.
bool EnableContainerProfileIfChildEnabled(TollenTaskManager* taskManager, const cTmProfileTree& container,
                                          const char* name, const char* childName, qor::ITracer* tracer);

}  // namespace detail

}  // namespace lumdal_common::container_profile_helpers
