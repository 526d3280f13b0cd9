#pragma once

// The container profiles "Protection" (always there) and "Controls" (optional) are enabled
// exactly when one of their children is. These keep that rule while settings are written.
// Everything throws the framework's exceptions; nothing is caught.
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/tracer.h"
#include "qor/tollen/task_manager.h"

namespace lumdal_common::container_profile_helpers {

// Both containers recomputed from all their children (after a policy save).
void EnableContainerProfiles(TollenTaskManager* taskManager, qor::ITracer* tracer);

// Each container that is off and holds the named child while that child is still off is
// switched on (before the child is written enabled).
void EnableContainerProfilesIfNecessary(TollenTaskManager* taskManager, const char* childName, qor::ITracer* tracer);

namespace detail {

// Whether a child is enabled, each judged by the policy imposed on it when there is one.
bool AreAnyChildrenEnabled(cTmProfileTree& container, TollenTaskManager* taskManager, qor::ITracer* tracer);
void SetEnabledForContainerProfile(TollenTaskManager* taskManager, cTmProfileTree& container, const char* name,
                                   qor::ITracer* tracer);
void EnableContainerProfileIfChildEnabled(TollenTaskManager* taskManager, const cTmProfileTree& container,
                                          const char* name, const char* childName, qor::ITracer* tracer);

}  // namespace detail

}  // namespace lumdal_common::container_profile_helpers
