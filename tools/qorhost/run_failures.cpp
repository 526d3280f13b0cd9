#include "run_failures.h"

#include <cstdio>
#include <utility>

#include "qorhost/text_excerpt.h"

namespace {

// What a path and a reason show of themselves: the closing line stays at a few hundred bytes.
constexpr std::size_t path_limit = 128;
constexpr std::size_t reason_limit = 240;

}  // namespace

void RunFailures::Add(std::string line) {
  ++count_;
  if (line_.empty()) line_ = std::move(line);
}

void RunFailures::PrintClosingLine() const {
  if (count_ == 0) return;
  // After the report, where both streams go to one place.
  std::fflush(stdout);
  std::fprintf(stderr, "qorhost: %s\n", line_.c_str());
}

std::string PathExcerpt(std::string_view path) { return qorhost::Excerpt(path, path_limit, qorhost::Quoting::none); }

std::string ReasonExcerpt(std::string_view reason) {
  return qorhost::Excerpt(reason, reason_limit, qorhost::Quoting::none);
}
