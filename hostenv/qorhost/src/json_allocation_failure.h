#pragma once

#include <json/json.h>

#include <string_view>

namespace qorhost::detail {

// jsoncpp copies a string value or a member name into a buffer of its own from malloc, and
// reports a buffer it does not get by an exception of its own kind, not std::bad_alloc.
inline bool IsAllocationFailure(const Json::Exception& failure) {
  return std::string_view(failure.what()).find("Failed to allocate") != std::string_view::npos;
}

}  // namespace qorhost::detail
