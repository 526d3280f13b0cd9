#include "components/compatibility_layer/task_id_parser.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qor/exception/exception.h"

namespace compatibility_layer {
namespace {

constexpr const char source_file[] = "include/components/compatibility_layer/task_id_parser";
constexpr int32_t too_few_fields_line = 42;
constexpr int32_t empty_profile_name_line = 43;
constexpr int32_t not_hexadecimal_line = 46;

constexpr std::string_view group_task_marker = "$zm";

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t separator = text.find('@', start);
    fields.push_back(text.substr(start, separator == std::string_view::npos ? std::string_view::npos : separator - start));
    if (separator == std::string_view::npos) return fields;
    start = separator + 1;
  }
}

// The standard unsigned-long conversion as the product's 32-bit target runs it: leading
// white space and a sign are accepted, the number ends at the first character that is not
// a digit of the base, a magnitude beyond 32 bits is out of range and a negative number
// wraps around.
uint32_t ToUnsigned32(std::string_view text, int base) {
  size_t position = 0;
  while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])) != 0) ++position;
  const bool negative = position < text.size() && text[position] == '-';
  if (position < text.size() && (text[position] == '-' || text[position] == '+')) ++position;
  const std::string digits(text.substr(position));
  if (digits.empty() || std::isxdigit(static_cast<unsigned char>(digits[0])) == 0) throw std::invalid_argument("stoul");
  char* end = nullptr;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits.c_str(), &end, base);
  if (end == digits.c_str()) throw std::invalid_argument("stoul");
  if (errno == ERANGE || magnitude > UINT32_MAX) throw std::out_of_range("stoul");
  const auto value = static_cast<uint32_t>(magnitude);
  return negative ? 0u - value : value;
}

qor::string8_t ToString8(std::string_view text) { return qor::string8_t(text.data(), text.size()); }

}  // namespace

TaskIdParser::TaskIdParser(const qor::string8_t& taskId) {
  const std::vector<std::string_view> fields = SplitFields(std::string_view(taskId.data(), taskId.size()));
  if (fields.size() < 3) throw qor::CheckFailedException(source_file, too_few_fields_line);
  // An empty name would match an unrelated profile in the task manager's name look-up.
  if (fields[2].empty()) throw qor::CheckFailedException(source_file, empty_profile_name_line);
  settingsIdText = ToString8(fields[0]);
  profileType = ToString8(fields[1]);
  profileName = ToString8(fields[2]);
  for (char c : fields[0])
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) throw qor::CheckFailedException(source_file, not_hexadecimal_line);
  settingsId = ToUnsigned32(fields[0], 16);
}

std::pair<qor::string8_t, uint32_t> SplitTaskProfileName(const qor::string8_t& profileName) {
  const std::string_view name(profileName.data(), profileName.size());
  const size_t marker = name.find(group_task_marker);
  if (marker == std::string_view::npos) return {profileName, 0};
  const size_t number_start = marker + group_task_marker.size() + 1;
  if (number_start > name.size()) throw std::out_of_range("qor::basic_string_t::append()");
  return {ToString8(name.substr(0, marker)), ToUnsigned32(name.substr(number_start), 10)};
}

}  // namespace compatibility_layer
