// Stored rules blobs: decompression may refuse bytes but must not crash or allocate beyond
// its limit, and what decompresses compresses and decompresses to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "appcontrol/helpers/eac_helpers.h"
#include "qor/exception/exception.h"
#include "qorhost/tracer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace appcontrol::common_helpers;
  static const qorhost::Ref<qorhost::RecordingTracer> recording = qorhost::Ref<qorhost::RecordingTracer>::make();
  const qor::objptr_t<qor::ITracer> tracer(recording.get());
  recording->clear();

  qor::blob_t compressed;
  compressed.append(data, data + size);
  qor::blob_t content;
  try {
    content = DecompressEacRulesWithCategories(tracer, compressed);
  } catch (const qor::CheckFailedException&) {
    return 0;
  }
  if (DecompressEacRulesWithCategories(tracer, CompressEacRulesWithCategories(tracer, content)) != content)
    std::abort();
  return 0;
}
