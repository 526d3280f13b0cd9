#pragma once

// The rules XML as the product keeps it: one zstd frame per rules list.
#include "qor/interfaces/tracer.h"
#include "qor/objptr.h"
#include "qor/types/vector.h"

namespace appcontrol::common_helpers {

// Content beyond this size is refused before anything is allocated for it: the frame header
// that states the size comes with the stored data.
inline constexpr uint64_t max_rules_size = uint64_t{256} << 20;

// One frame at zstd's default level; empty bytes stay empty. Throws qor::CheckFailedException
// without a tracer or when zstd fails, std::bad_alloc.
qor::blob_t CompressEacRulesWithCategories(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& bytes);

// The content of a frame that states its size; empty bytes stay empty. The output grows with
// the content that actually arrives, never ahead of it by the stated size, and its storage
// peaks at one and a half times the content of an honest frame. Throws
// qor::CheckFailedException without a tracer, for anything but such a frame of at most
// max_rules_size bytes whose content is the stated size, or when zstd fails; std::bad_alloc.
qor::blob_t DecompressEacRulesWithCategories(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& compressed);

}  // namespace appcontrol::common_helpers
