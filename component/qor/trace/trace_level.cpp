/*
 * Asks the tracer for an empty record and reads its answer as the level's state.
 */
#include "qor/trace/trace_level.h"

namespace qor {

bool IsTraceLevelEnabled(ITracer* tracer, int32_t level) noexcept {
  return tracer != nullptr && tracer->AllocateRecord(level, nullptr, 0) == results::trace_level_ok;
}

}  // namespace qor
