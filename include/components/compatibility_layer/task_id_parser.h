#pragma once

// Task ids of the management side: the settings id in hexadecimal, the product profile's
// type and its name, joined by "@" (further fields are ignored); and the names of group-task
// instances, which carry the marker "$zm", one character and a decimal instance number.
#include <cstdint>
#include <utility>

#include "qor/types/string.h"

namespace compatibility_layer {

class TaskIdParser {
 public:
  // Throws qor::CheckFailedException for fewer than three fields, an empty profile name or
  // a first field that is not hexadecimal digits only; std::invalid_argument for an empty
  // first field and std::out_of_range for an id beyond 32 bits.
  explicit TaskIdParser(const qor::string8_t& taskId);

  qor::string8_t settingsIdText;
  qor::string8_t profileType;
  qor::string8_t profileName;
  uint32_t settingsId = 0;
};

// {base name, instance number}: the whole name and 0 without the marker. Throws
// std::out_of_range when the name ends with the marker or the number passes 32 bits, and
// std::invalid_argument when no number follows.
std::pair<qor::string8_t, uint32_t> SplitTaskProfileName(const qor::string8_t& profileName);

}  // namespace compatibility_layer
