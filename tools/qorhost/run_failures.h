#pragma once

// The failed steps of a run, and the one line on stderr that ends a failed run: what the
// first failure said.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RunFailures {
 public:
  // A step that failed, and what happened; the first such line ends the run.
  void Add(std::string line);

  int count() const { return count_; }
  // Flushes the report on stdout, a report that could not be written all being a failure of
  // its own, then "qorhost: " and the first line on stderr when a step failed.
  void PrintClosingLine();

 private:
  int count_ = 0;
  std::string line_;
};

// "0x" and eight hex digits, as the report and its lines write ids and codes.
std::string Hex(uint32_t value);

// A path or a reason from outside the program as a line quotes it: escaped, and cut short
// when long.
std::string PathExcerpt(std::string_view path);
std::string ReasonExcerpt(std::string_view reason);
