#pragma once

// The telemetry rule sets that the product keeps as JSON text: a document whose member under
// the key ("inclusiveRules" or "rules") is the array of rules.
#include <span>

#include "qor/types/string.h"

namespace dremo_settings_compatibility::orvo {

// The first text's document with the rules of every later text appended to its array under
// `key`, written compactly. No texts, or texts that are all empty, give the empty text; so
// does a first document whose member is not an array. A first text that is empty or lacks
// the member starts from an empty array. Later texts whose root is not an object or whose
// member is not an array add nothing. A non-empty text that is not JSON throws
// qor::CheckFailedException; a first root that is an array, string, number or boolean
// throws Json::LogicError.
qor::string16_t MergeTelemetryRuleSets(std::span<const qor::string16_t> texts, const char* key);

}  // namespace dremo_settings_compatibility::orvo
