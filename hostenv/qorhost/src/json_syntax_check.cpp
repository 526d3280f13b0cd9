#include "json_syntax_check.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>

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
  // The parser's message without its own position, its "syntax error while parsing X - "
  // and the echo of the token read last, which may be long and hold any byte.
  static std::string Problem(std::string message, const std::string& last_token) {
    if (const std::size_t colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
    if (message.rfind("syntax error", 0) == 0) {
      if (const std::size_t dash = message.find(" - "); dash != std::string::npos) message.erase(0, dash + 3);
    }
    const std::string echo = "; last read: '" + last_token + "'";
    if (const std::size_t at = message.find(echo); at != std::string::npos) message.erase(at, echo.size());
    return message;
  }

  std::size_t position_ = 0;
  std::string problem_;
};

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string JsonSyntaxProblem(std::string_view text) {
  SyntaxOnly checker;
  if (Json::sax_parse(text.begin(), text.end(), &checker, Json::input_format_t::json, true, false)) return {};
  const std::size_t offset = std::min(checker.position() > 0 ? checker.position() - 1 : 0, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const auto column =
      1 + std::count_if(before.begin() + static_cast<std::ptrdiff_t>(line_start), before.end(),
                        [](char c) { return !IsContinuationByte(c); });
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + checker.problem();
}

}  // namespace qorhost::detail
