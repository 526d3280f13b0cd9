/*
 * Keeps the module's live-object count in one atomic, so that increments and decrements from any
 * thread stay exact. The unload query is answered from that count.
 */
#include "qor/module_objects.h"

#include <atomic>

namespace qor {

namespace {
std::atomic<int32_t> live_objects{0};
}

int32_t module_object_count() { return live_objects.load(); }

void module_object_count_increment() { ++live_objects; }

void module_object_count_decrement() { --live_objects; }

result_t CanUnloadModule() { return live_objects.load() == 0 ? results::ok : results::false_; }

}  // namespace qor
