#pragma once

// Whether the components that a settings id depends on are installed in the product.
#include "components/compatibility_layer/settings_type.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/interfaces/service_locator.h"
#include "qor/tollen/task_manager.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

// Sets the installed flag of every profile of one settings id. Policy settings (types 0, 1,
// 4, 5, 6) need their profile in the tree; task settings (types 2, 3) a task type that the
// product knows. In standalone mode some component and task types count as installed. Any
// other type throws qor::CheckFailedException; a host service that cannot be asked throws
// too, failing the whole listing, and so does memory that runs out while the tree, the task
// manager or the host is asked.
void CheckInstalledComponents(TollenTaskManager* taskManager, qor::IServiceLocator* locator, cTmProfileTree& tree,
                              qor::types::vector_t<ProfileInfo>& profiles, SettingsType type);

// Whether a listed entry is offered: every required profile installed or, when none is
// required, at least one; an entry without profiles never.
bool IsOffered(const SettingsInfo& entry);

}  // namespace dremo_settings_compatibility
