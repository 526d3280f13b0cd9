/*
 * Builds a constant table of structure descriptors for the scheduler's condition types and hands
 * it out as a span of pointers. Each descriptor pairs a serialization id and a name with the
 * type's size, an empty field list and a TypeOpsFor instance for that type. Code that uses the
 * table can therefore tell the conditions apart by id and size, but it has no fields to walk.
 * CompositeCondition is described three times, under three ids and three names.
 */
#include "qorhost/scheduler_conditions.h"

#include "qor/scheduler/conditions.h"
#include "schema/type_ops_for.h"

namespace qorhost {
namespace {

namespace ids = qor::scheduler::condition_ids;
using namespace qor::scheduler;

// The system reaches the conditions' fields by their C++ layout, never by field walks.
constexpr qor::FieldDescriptor no_fields[] = {qor::terminator_field};

// One constant operations object per described type. All descriptors of the same T point at that
// one object, so the three CompositeCondition entries share their operations.
template <typename T>
constexpr schema::TypeOpsFor<T> type_ops{};

// The field list is always no_fields, which holds only the terminator, so any field walk over
// these descriptors ends at once.
template <typename T>
constexpr qor::StructDescriptor Describe(uint32_t serId, const char* name) {
  return {serId, name, sizeof(T), no_fields, &type_ops<T>};
}

// The order here sets the order of the span that SchedulerConditionDescriptors returns.
constexpr qor::StructDescriptor descriptors[] = {
    Describe<CompositeCondition>(ids::composite, "CompositeCondition"),
    Describe<CompositeCondition>(ids::any_composite, "AnyOfCondition"),
    Describe<CompositeCondition>(ids::every_composite, "SequenceCondition"),
    Describe<IntervalCondition>(ids::interval, "IntervalCondition"),
    Describe<DailyCondition>(ids::daily, "DailyCondition"),
    Describe<WeeklyCondition>(ids::weekly, "WeeklyCondition"),
    Describe<MonthlyCondition>(ids::monthly, "MonthlyCondition"),
    Describe<OnceCondition>(ids::once, "OnceCondition"),
    Describe<StartedUpCondition>(ids::started_up, "StartedUpCondition"),
    Describe<NetworkCondition>(ids::network, "NetworkCondition"),
    Describe<ExtendedCondition>(ids::extended, "ExtendedCondition"),
    Describe<ClosingCondition>(ids::closing, "ClosingCondition"),
    Describe<Timeout>(ids::timeout, "Timeout"),
};

// The pointers are listed by hand. A new descriptor needs a matching entry here, and the
// static_assert below checks that the two counts agree.
constexpr const qor::StructDescriptor* descriptor_list[] = {
    &descriptors[0], &descriptors[1], &descriptors[2], &descriptors[3],  &descriptors[4],
    &descriptors[5], &descriptors[6], &descriptors[7], &descriptors[8],  &descriptors[9],
    &descriptors[10], &descriptors[11], &descriptors[12],
};
// A descriptor added without its pointer, or a pointer added without its descriptor, fails the
// build here.
static_assert(std::size(descriptor_list) == std::size(descriptors));

}  // namespace

// The span refers to static constant storage, so it stays valid for as long as the program runs.
std::span<const qor::StructDescriptor* const> SchedulerConditionDescriptors() { return descriptor_list; }

}  // namespace qorhost
