#include "converters/telemetry_rule_sets.h"

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "qor/exception/exception.h"
#include "qor/text/code_point.h"
#include "qor/text/utf8_to_utf16_iterator.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/telemetry_rule_sets";
constexpr int32_t unparsable_text_line = 46;

bool IsSurrogate(uint32_t codePoint) noexcept { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

// Only a high surrogate followed by a low one is a pair; any other surrogate unit becomes
// U+FFFD by itself, so the unit after it is kept.
std::string ToUtf8(const qor::string16_t& text) {
  std::string out;
  out.reserve(text.size());
  const char16_t* position = text.data();
  const char16_t* const end = position + text.size();
  while (position != end) {
    const qor::text::decoded_t decoded = qor::text::utf16_decode(position, end);
    position += decoded.length;
    const uint32_t codePoint = IsSurrogate(decoded.code_point) ? qor::text::replacement_character : decoded.code_point;
    char bytes[4];
    out.append(bytes, qor::text::utf8_encode(codePoint, bytes));
  }
  return out;
}

// The document of a rule-set text; an empty text is a null document.
Json::Value Parse(const qor::string16_t& text) {
  Json::Value document;
  if (text.empty()) return document;
  const std::string utf8 = ToUtf8(text);
  Json::Reader reader;
  if (!reader.parse(utf8.data(), utf8.data() + utf8.size(), document, false)) {
    throw qor::CheckFailedException(source_file, unparsable_text_line);
  }
  return document;
}

qor::string16_t Write(const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  const std::string utf8 = Json::writeString(builder, document);
  qor::string16_t text = qor::text::utf8_to_utf16_string(qor::string8_t(utf8.data(), utf8.size()));
  // The reader keeps a lone surrogate escape as the surrogate's value, which is no character:
  // it leaves as U+FFFD like any other malformed sequence.
  char16_t* position = text.data();
  char16_t* const end = position + text.size();
  while (position != end) {
    const qor::text::decoded_t decoded = qor::text::utf16_decode(position, end);
    if (IsSurrogate(decoded.code_point)) *position = static_cast<char16_t>(qor::text::replacement_character);
    position += decoded.length;
  }
  return text;
}

}  // namespace

qor::string16_t MergeTelemetryRuleSets(std::span<const qor::string16_t> texts, const char* key) {
  if (std::all_of(texts.begin(), texts.end(), [](const qor::string16_t& text) { return text.empty(); })) return {};

  Json::Value merged = Parse(texts.front());
  // A member that is missing starts the array; one of another kind (null included) cannot
  // take rules.
  if (merged.isNull() || (merged.isObject() && !merged.isMember(key))) merged[key] = Json::Value(Json::arrayValue);
  Json::Value& rules = merged[key];
  if (!rules.isArray()) return {};

  for (const qor::string16_t& text : texts.subspan(1)) {
    const Json::Value document = Parse(text);
    if (!document.isObject()) continue;
    const Json::Value& more = document[key];
    if (!more.isArray()) continue;
    for (const Json::Value& rule : more) rules.append(rule);
  }
  return Write(merged);
}

}  // namespace dremo_settings_compatibility::orvo
