#pragma once

// A compatibility schedule against the framework scheduler's schedule record, whose main
// condition is one condition structure or a composite of them. Both directions throw
// qor::CheckFailedException for what the other cannot express.
#include <cstdint>

#include "qor/any_struct.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/service_locator.h"
#include "qor/objptr.h"
#include "qor/scheduler/schedule.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::details {

// Makes default condition structures through the host's metainfo provider and allocator.
class ConditionFactory {
 public:
  ConditionFactory(qor::objptr_t<qor::IMetaInfoProvider> provider, qor::objptr_t<qor::IAllocator> allocator);
  // The locator's provider and allocator; qor::GetInterfaceException when one is missing.
  static ConditionFactory FromLocator(qor::IServiceLocator* locator);

  // qor::CheckResultFailedException with the provider's result when it does not know the id;
  // std::bad_alloc when the structure cannot be made.
  qor::any_struct_t Create(uint32_t conditionId) const;

 private:
  qor::objptr_t<qor::IMetaInfoProvider> provider_;
  qor::objptr_t<qor::IAllocator> allocator_;
};

qor::scheduler::Schedule ConvertToQorSchedule(qor::IServiceLocator* locator, const ConditionFactory& factory,
                                              const Task::Schedule& schedule);
Task::Schedule ConvertFromQorSchedule(qor::IServiceLocator* locator, const qor::scheduler::Schedule& schedule);

// `added` joins `current` in a composite: `current` itself when it is one (or `added`, when
// that is the composite), else a new composite of the two in that order.
qor::any_struct_t AppendToCompositeCondition(const ConditionFactory& factory, qor::any_struct_t current,
                                             qor::any_struct_t added);

}  // namespace dremo_settings_compatibility::details
