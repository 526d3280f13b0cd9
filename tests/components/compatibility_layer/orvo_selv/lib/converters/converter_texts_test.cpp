/*
 * Table tests for three helpers that turn converter texts into values: merging the arrays kept
 * under one key across several JSON texts, composing and parsing an agent URL from a host and a
 * port, and reading 32-bit decimal numbers from UTF-16 text. Text16 and Std16 move text between
 * std::u16string and qor::string16_t, so expectations can be written as u"" literals. Merge wraps
 * MergeTelemetryRuleSets and uses "rules" as the default key. Each table case runs under
 * SCOPED_TRACE, so a failure names the case that broke.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "converters/agent_url.h"
#include "converters/decimal_text.h"
#include "converters/telemetry_rule_sets.h"
#include "qor/exception/exception.h"

namespace {

using dremo_settings_compatibility::orvo::ComposeAgentUrl;
using dremo_settings_compatibility::orvo::MergeTelemetryRuleSets;
using dremo_settings_compatibility::orvo::ParseAgentUrl;
using dremo_settings_compatibility::orvo::ReadSigned32;
using dremo_settings_compatibility::orvo::ReadUnsigned32;

// Builds from a pointer and a length rather than from a terminated string, so every unit of the
// text is passed, lone surrogates included.
qor::string16_t Text16(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }
std::u16string Std16(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }

// Converts each text and merges the results under one key; MergeTable passes another key at its
// end to show that only the named member is joined.
std::u16string Merge(const std::vector<std::u16string>& texts, const char* key = "rules") {
  std::vector<qor::string16_t> converted;
  for (const std::u16string& text : texts) converted.push_back(Text16(text));
  return Std16(MergeTelemetryRuleSets(converted, key));
}

TEST(TelemetryRuleSets, MergeTable) {
  struct Case {
    const char* what;
    std::vector<std::u16string> texts;
    std::u16string merged;
  };
  // The second case traces the rule: [1] and [2, 3] join to [1,2,3], the first text's "version"
  // survives and the second's "other" is dropped, and the output is compact JSON with no spaces.
  // The first text's member decides the result: an object or null there gives the empty text,
  // while a missing member or an empty text starts from an empty array.
  const Case cases[] = {
      {"no texts", {}, u""},
      {"the second text's rules follow the first's; its other members are dropped",
       {u"{\"rules\": [1], \"version\": \"a\"}", u"{\"rules\": [2, 3], \"other\": true}"},
       u"{\"rules\":[1,2,3],\"version\":\"a\"}"},
      {"a first member that is no array gives the empty text", {u"{\"rules\": {}}", u"{\"rules\": [2]}"}, u""},
      {"a null member is no array either", {u"{\"rules\": null}", u"{\"rules\": [2]}"}, u""},
      {"a second root that is an array is skipped", {u"{\"rules\": [1]}", u"[{\"rules\": [2]}]"}, u"{\"rules\":[1]}"},
      {"later texts without an array under the key add nothing",
       {u"{\"rules\": [1]}", u"{\"rules\": 5}", u"{}", u"", u"7"},
       u"{\"rules\":[1]}"},
      {"texts that are all empty stay empty", {u"", u""}, u""},
      {"an empty first text starts from an empty array", {u"", u"{\"rules\": [2]}"}, u"{\"rules\":[2]}"},
      {"a first object without the member starts from an empty array",
       {u"{\"a\": 1}", u"{\"rules\": [{\"x\": \"y\"}]}"},
       u"{\"a\":1,\"rules\":[{\"x\":\"y\"}]}"},
      {"an empty list of rules stays", {u"{\"rules\": []}"}, u"{\"rules\":[]}"},
      {"comments are allowed", {u"// rules\n{\"rules\": [1] /* one */}"}, u"{\"rules\":[1]}"},
      {"non-ASCII text is written as itself", {u"{\"rules\": [\"\u00e9\U0001F600\"]}"}, u"{\"rules\":[\"\u00e9\U0001F600\"]}"},
      {"a lone high surrogate becomes U+FFFD and keeps the unit after it",
       {std::u16string(u"{\"rules\": [\"") + char16_t(0xD800) + u"A\"]}"},
       u"{\"rules\":[\"\uFFFDA\"]}"},
      {"a lone low surrogate becomes U+FFFD",
       {std::u16string(u"{\"rules\": [\"") + char16_t(0xDC00) + u"\"]}"},
       u"{\"rules\":[\"\uFFFD\"]}"},
      {"so does an escaped lone low surrogate", {u"{\"rules\": [\"\\udc00\"]}"}, u"{\"rules\":[\"\uFFFD\"]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Merge(c.texts), c.merged);
  }
  // Under "inclusiveRules" the second text's "rules" array is not carried over, because only
  // arrays under the given key are joined.
  EXPECT_EQ(Merge({u"{\"inclusiveRules\": [1]}", u"{\"inclusiveRules\": [2], \"rules\": [3]}"}, "inclusiveRules"),
            u"{\"inclusiveRules\":[1,2]}");
}

// The two kinds of failure throw different types. Unparsable text in any position fails a check
// with qor::CheckFailedException, while a parsable first root that is not an object raises
// Json::LogicError.
TEST(TelemetryRuleSets, TextsThatAreNotJsonOrWhoseFirstRootIsNoObjectFail) {
  for (const std::vector<std::u16string>& texts : std::vector<std::vector<std::u16string>>{
           {u"{\"rules\": [1"}, {u"{\"rules\": [1]}", u"{\"rules\": [2"}, {u"not json"}}) {
    EXPECT_THROW(Merge(texts), qor::CheckFailedException);
  }
  // Each root parses but is not an object. It is paired with a valid second text, so the failure
  // can only come from the first.
  for (const std::u16string root : {u"[1]", u"\"text\"", u"3", u"true"}) {
    SCOPED_TRACE(std::string(root.begin(), root.end()));
    EXPECT_THROW(Merge({root, u"{\"rules\": [2]}"}), Json::LogicError);
  }
}

TEST(AgentUrl, ComposeAndParseTable) {
  struct Case {
    std::u16string host;
    uint16_t port;
    std::u16string url;
  };
  // Each case must compose to the URL and parse back to the same host and port. An IPv6 host gains
  // brackets on the way out and loses them on the way in, and port 0 is written like any other
  // port.
  const Case round_trips[] = {
      {u"10.0.0.1", 8443, u"https://10.0.0.1:8443/apt/agent/"},
      {u"server.example", 0, u"https://server.example:0/apt/agent/"},
      {u"fe80::1", 443, u"https://[fe80::1]:443/apt/agent/"},
  };
  for (const Case& c : round_trips) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    EXPECT_EQ(Std16(ComposeAgentUrl(Text16(c.host), c.port)), c.url);
    const auto parsed = ParseAgentUrl(Text16(c.url));
    EXPECT_EQ(Std16(parsed.host), c.host);
    EXPECT_EQ(parsed.port, c.port);
  }
  // Written only: an empty host or one already in brackets reads back otherwise.
  const Case composes[] = {
      {u"", 8443, u""},
      {u"[fe80::1]", 443, u"https://[fe80::1]:443/apt/agent/"},
  };
  for (const Case& c : composes) {
    SCOPED_TRACE(std::string(c.host.begin(), c.host.end()));
    EXPECT_EQ(Std16(ComposeAgentUrl(Text16(c.host), c.port)), c.url);
  }

  // Cases that are only parsed. A URL with no port reads as 443, and a bare host:port without a
  // scheme is accepted. A port followed by other text keeps its leading digits ("12abc" gives 12),
  // and a port with no digits reads as 0. Port 70000 wraps modulo 65536 to 4464. Text that cannot
  // be split cleanly gives an empty host with port 443: an unbracketed IPv6 address with a port,
  // two colons, an unclosed bracket, or text after a closing bracket.
  const Case reads[] = {
      {u"", 443, u""},
      {u"10.0.0.1", 443, u"https://10.0.0.1/apt/agent/"},
      {u"host", 8080, u"host:8080"},
      {u"host", 12, u"https://host:12abc/apt/agent/"},
      {u"host", 0, u"host:abc"},
      {u"host", 4464, u"host:70000"},
      {u"fe80::1", 443, u"https://[fe80::1]/apt/agent/"},
      {u"", 443, u"https://fe80::1:8443/apt/agent/"},
      {u"", 443, u"a:1:2"},
      {u"", 443, u"https://[fe80::1/apt/agent/"},
      {u"", 443, u"[fe80::1]x"},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    const auto parsed = ParseAgentUrl(Text16(c.url));
    EXPECT_EQ(Std16(parsed.host), c.host);
    EXPECT_EQ(parsed.port, c.port);
  }
}

// A slash, an @, a ? , a # or a backslash in the host would change which server the composed URL
// names, so ComposeAgentUrl fails a check on such hosts.
TEST(AgentUrl, HostsThatWouldNameAnotherServerAreRefused) {
  for (const std::u16string host : {u"evil.example/x", u"user@host", u"host?q", u"host#f", u"host\\path"}) {
    SCOPED_TRACE(std::string(host.begin(), host.end()));
    EXPECT_THROW(ComposeAgentUrl(Text16(host), 443), qor::CheckFailedException);
  }
}

TEST(DecimalText, ReadsAsTheCLibraryOnA32BitTarget) {
  struct Case {
    std::u16string text;
    uint32_t unsigned_value;
    int32_t signed_value;
  };
  // Leading whitespace and a sign are skipped, reading stops at the first non-digit, and
  // out-of-range values clamp. For "-2147483649" the unsigned reader negates 2147483649 modulo
  // 2^32 and gets 2147483647, while the signed reader clamps to INT32_MIN. In "- 1" a space
  // follows the sign, so no digits are read and both readers give 0.
  const Case cases[] = {
      {u"", 0, 0},
      {u"abc", 0, 0},
      {u"  \t+42x", 42, 42},
      {u"-5", 0xFFFFFFFB, -5},
      {u"4294967295", 0xFFFFFFFF, INT32_MAX},
      {u"4294967296", 0xFFFFFFFF, INT32_MAX},
      {u"99999999999999999999999", 0xFFFFFFFF, INT32_MAX},
      {u"2147483648", 2147483648u, INT32_MAX},
      {u"-2147483648", 2147483648u, INT32_MIN},
      {u"-2147483649", 2147483647u, INT32_MIN},
      {u"- 1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // The readers get an explicit end pointer, so they stop at the text's size.
    EXPECT_EQ(ReadUnsigned32(c.text.data(), c.text.data() + c.text.size()), c.unsigned_value);
    EXPECT_EQ(ReadSigned32(c.text.data(), c.text.data() + c.text.size()), c.signed_value);
  }
}

}  // namespace
