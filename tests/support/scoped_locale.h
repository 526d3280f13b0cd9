#pragma once

#include <clocale>
#include <stdexcept>
#include <string>

// Sets the C runtime's locale for one test and restores the previous one afterwards.
class scoped_locale {
 public:
  explicit scoped_locale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    if (std::setlocale(LC_ALL, name) == nullptr) throw std::runtime_error(std::string("locale not available: ") + name);
  }
  scoped_locale(const scoped_locale&) = delete;
  scoped_locale& operator=(const scoped_locale&) = delete;
  ~scoped_locale() { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};
