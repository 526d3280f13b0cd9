#pragma once

#include <cstdint>

#include "qor/result.h"

namespace qor {

// The module's live-object counter: every class factory and every object handed to the
// host counts itself here while alive. Each module links its own copy of the runtime and
// so has its own counter.
int32_t module_object_count();
void module_object_count_increment();
void module_object_count_decrement();

// The answer of qorCanUnloadModule: 0 when nothing of the module is alive, else 1.
result_t CanUnloadModule();

}  // namespace qor
