#include "run_failures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "qorhost/text_excerpt.h"

namespace {

// What a path and a reason show of themselves, so that a closing line takes at most 512 bytes
// with its newline. Each excerpt adds "… (N bytes)" when cut, N of at most 6 digits for a path
// (no argument of the command line is longer) and 20 for a reason: a path takes at most 114
// bytes and a reason 272. The longest words of a line's own, with "qorhost: " and the newline,
// take 119 (a refusal by the settings layer, with a task manager changed in up to 10^20
// places): 505 bytes in all.
constexpr std::size_t path_limit = 96;
constexpr std::size_t reason_limit = 240;

}  // namespace

void RunFailures::Add(std::string line) {
  ++count_;
  if (line_.empty()) line_ = std::move(line);
}

void RunFailures::PrintClosingLine() {
  // After the report, where both streams go to one place.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // A write that failed before the last one may have left nothing to flush, and no reason.
  if (!flushed || std::ferror(stdout)) {
    std::string line = "the report could not be written to stdout";
    if (!flushed) line += std::string(": ") + std::strerror(error);
    Add(std::move(line));
  }
  if (count_ == 0) return;
  std::fprintf(stderr, "qorhost: %s\n", line_.c_str());
}

std::string Hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

std::string PathExcerpt(std::string_view path) { return qorhost::Excerpt(path, path_limit, qorhost::Quoting::none); }

std::string ReasonExcerpt(std::string_view reason) {
  return qorhost::Excerpt(reason, reason_limit, qorhost::Quoting::none);
}
