#include "json_syntax_check.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "qorhost/text_excerpt.h"

namespace qorhost::detail {

namespace {

using Json = nlohmann::json;

// Takes every value without keeping it, and keeps where the first error lies and why.
class SyntaxOnly final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error) override {
    position_ = position;
    problem_ = Problem(error.what(), last_token);
    return false;
  }

  // Counted in bytes from 1: the byte at which the parser stopped, one past the end when
  // the text ended too early.
  std::size_t position() const { return position_; }
  const std::string& problem() const { return problem_; }

 private:
  // The parser's message without the library's "[json.exception.K.N] ", its own position,
  // its "syntax error while parsing X - " and the echo of the token read last, which may be
  // long and hold any byte. A token that the message quotes otherwise shows by its excerpt.
  static std::string Problem(std::string message, const std::string& last_token) {
    if (message.rfind("[json.exception.", 0) == 0) {
      if (const std::size_t close = message.find("] "); close != std::string::npos) message.erase(0, close + 2);
    }
    if (message.rfind("parse error", 0) == 0) {
      if (const std::size_t colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
    }
    if (message.rfind("syntax error", 0) == 0) {
      if (const std::size_t dash = message.find(" - "); dash != std::string::npos) message.erase(0, dash + 3);
    }
    const std::string echo = "; last read: '" + last_token + "'";
    if (const std::size_t at = message.find(echo); at != std::string::npos) message.erase(at, echo.size());
    const std::string quoted = "'" + last_token + "'";
    if (const std::size_t at = message.find(quoted); at != std::string::npos)
      message.replace(at, quoted.size(), Excerpt(last_token, name_excerpt_limit, Quoting::single));
    return message;
  }

  std::size_t position_ = 0;
  std::string problem_;
};

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "line L, column C" of the byte at `offset`, the column counted in characters.
std::string Position(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const auto column =
      1 + std::count_if(before.begin() + static_cast<std::ptrdiff_t>(line_start), before.end(),
                        [](char c) { return !IsContinuationByte(c); });
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The offset just past the string or comment that starts at `at`, or `at` itself when none
// starts there.
std::size_t PastStringOrComment(std::string_view text, std::size_t at) {
  if (text[at] == '"') {
    for (std::size_t n = at + 1; n < text.size(); ++n) {
      if (text[n] == '\\') {
        ++n;
      } else if (text[n] == '"') {
        return n + 1;
      }
    }
    return text.size();
  }
  if (text[at] != '/' || at + 1 == text.size()) return at;
  if (text[at + 1] == '/') {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  if (text[at + 1] == '*') {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  return at;
}

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string JsonSyntaxProblem(std::string_view text) {
  SyntaxOnly checker;
  if (Json::sax_parse(text.begin(), text.end(), &checker, Json::input_format_t::json, true, false)) return {};
  return Position(text, checker.position() > 0 ? checker.position() - 1 : 0) + ": " + checker.problem();
}

std::string NestingProblem(std::string_view text) {
  std::size_t depth = 0;
  // Set where a value begins unless the container closes: after an array's opening bracket
  // and after a member's colon.
  bool value_follows = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (IsWhitespace(c)) {
      ++at;
      continue;
    }
    if (c == '/') {
      if (const std::size_t past = PastStringOrComment(text, at); past != at) {
        at = past;
        continue;
      }
    }
    if (value_follows && depth >= nesting_limit && c != ']')
      return Position(text, at) + ": nesting deeper than " + nesting_limit_text + " levels";
    value_follows = false;
    switch (c) {
      case '[':
        ++depth;
        value_follows = true;
        break;
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ':':
        value_follows = true;
        break;
      case '"':
        at = PastStringOrComment(text, at);
        continue;
      default:
        break;
    }
    ++at;
  }
  return {};
}

}  // namespace qorhost::detail
