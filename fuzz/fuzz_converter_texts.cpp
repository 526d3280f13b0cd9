// Texts the converters take apart: the telemetry rule sets and the agent URL, read from
// settings that came from outside. The input is UTF-8 (surrogate values pass as themselves)
// holding texts separated by 0 bytes. Merging either fails cleanly or gives a text that is
// empty or JSON again; every text reads as an agent address.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "converters/agent_url.h"
#include "converters/telemetry_rule_sets.h"
#include "qor/exception/exception.h"
#include "qor/text/utf8_to_utf16_iterator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dremo_settings_compatibility::orvo;
  if (size > 0xFFFF) return 0;
  std::vector<qor::string16_t> texts;
  const char* const begin = reinterpret_cast<const char*>(data);
  const char* start = begin;
  for (const char* p = begin;; ++p) {
    if (p == begin + size || *p == '\0') {
      texts.push_back(qor::text::utf8_to_utf16_string(qor::string8_t(start, static_cast<size_t>(p - start))));
      if (p == begin + size) break;
      start = p + 1;
    }
  }

  for (const qor::string16_t& text : texts) {
    const AgentAddress address = ParseAgentUrl(text);
    try {
      ComposeAgentUrl(address.host, address.port);
    } catch (const qor::CheckFailedException&) {
    }
  }

  qor::string16_t merged;
  try {
    merged = MergeTelemetryRuleSets(texts, "rules");
  } catch (const qor::CheckFailedException&) {
    return 0;
  } catch (const Json::LogicError&) {
    return 0;
  }
  if (merged.empty()) return 0;
  // The merged text is JSON again and merges with itself.
  const qor::string16_t again[] = {merged};
  if (MergeTelemetryRuleSets(again, "rules") != merged) std::abort();
  return 0;
}
