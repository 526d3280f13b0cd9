#pragma once

// A serializer of the older framework for value handlers: string members of the current
// record by name, and the operations that the handlers hand on, recorded in call order.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qor/tollen/value_handlers.h"

namespace tollenhost {

class RecordingSerializer : public tollen::Serializer {
 public:
  RecordingSerializer();

  // The string members written, or to be read.
  std::map<std::string, std::string> members;
  // The names of the operations reached ("BeginValue", "EndValue", "SkipValue",
  // "CompareValue"), each with the two arguments it was given.
  struct Call {
    std::string operation;
    const void* descriptor;
    void* value;
  };
  std::vector<Call> calls;
  // What the four handed-on operations answer.
  tollen::error_t answer = 0;
  // Non-zero: every string read and write fails with it.
  tollen::error_t string_failure = 0;
};

}  // namespace tollenhost
