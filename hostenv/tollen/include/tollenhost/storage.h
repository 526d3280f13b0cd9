#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qor/tollen/root.h"

// A profile's storage of the task manager: the byte form of each structure stored, by value
// name. The root object stores and loads through it.
struct tollen::Storage {
  std::mutex lock;
  std::map<std::string, std::vector<uint8_t>> values;
};
