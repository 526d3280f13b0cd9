/*
 * Builds and takes apart the agent URL text. ComposeAgentUrl refuses hosts with separator
 * characters, brackets a host holding a colon unless it already starts with a bracket, and always
 * writes the port. ParseAgentUrl strips the first scheme and path it finds, then splits host from
 * port, with a branch of its own for bracketed hosts.
 */
#include "converters/agent_url.h"

#include <string>
#include <string_view>

#include "converters/decimal_text.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/agent_url";
constexpr int32_t host_characters_line = 50;
constexpr std::u16string_view scheme = u"https://";
constexpr std::u16string_view path = u"/apt/agent/";
constexpr std::u16string_view refused_host_characters = u"/@?#\\";
constexpr uint16_t default_port = 443;

// Only the first occurrence is removed, wherever it stands; a text without the part is left
// unchanged.
void EraseFirst(std::u16string& text, std::u16string_view part) {
  const auto found = text.find(part);
  if (found != std::u16string::npos) text.erase(found, part.size());
}

qor::string16_t ToString16(std::u16string_view text) { return qor::string16_t(text.data(), text.size()); }

// Example: "70000" reads as 70000 and keeps 70000 - 65536 = 4464.
uint16_t ReadPort(std::u16string_view text) noexcept {
  return static_cast<uint16_t>(ReadUnsigned32(text.data(), text.data() + text.size()));
}

AgentAddress Unreadable() { return {default_port, {}}; }

// "[" host "]" with an optional ":" port after it.
AgentAddress ParseBracketedHost(std::u16string_view rest) {
  const auto close = rest.find(u']');
  if (close == std::u16string_view::npos) return Unreadable();
  // Example: "[::1]:8080" gives host "::1" and port 8080; "[::1]" alone gives port 443.
  const std::u16string_view host = rest.substr(1, close - 1);
  const std::u16string_view after = rest.substr(close + 1);
  if (after.empty()) return {default_port, ToString16(host)};
  // After the bracket only one colon and a port may follow; "[::1]x" or "[::1]:1:2" reads as
  // unreadable.
  if (after.front() != u':' || after.find(u':', 1) != std::u16string_view::npos) return Unreadable();
  return {ReadPort(after.substr(1)), ToString16(host)};
}

}  // namespace

qor::string16_t ComposeAgentUrl(const qor::string16_t& host, uint16_t port) {
  if (host.empty()) return {};
  const std::u16string_view name(host.data(), host.size());
  if (name.find_first_of(refused_host_characters) != std::u16string_view::npos) {
    throw qor::CheckFailedException(source_file, host_characters_line);
  }
  const bool bracketed = name.find(u':') != std::u16string_view::npos && !name.starts_with(u'[');
  std::u16string url(scheme);
  if (bracketed) url += u'[';
  url += name;
  if (bracketed) url += u']';
  url += u':';
  const std::string digits = std::to_string(port);
  url.append(digits.begin(), digits.end());
  url += path;
  return ToString16(url);
}

AgentAddress ParseAgentUrl(const qor::string16_t& url) {
  std::u16string rest(url.data(), url.size());
  EraseFirst(rest, scheme);
  EraseFirst(rest, path);
  if (rest.starts_with(u'[')) return ParseBracketedHost(rest);

  const auto colon = rest.find(u':');
  if (colon == std::u16string::npos) return {default_port, ToString16(rest)};
  // A second colon outside brackets leaves the port unclear, so "a:1:2" gives an empty host and
  // port 443.
  if (rest.find(u':', colon + 1) != std::u16string::npos) return Unreadable();
  const std::u16string_view text(rest);
  return {ReadPort(text.substr(colon + 1)), ToString16(text.substr(0, colon))};
}

}  // namespace dremo_settings_compatibility::orvo
