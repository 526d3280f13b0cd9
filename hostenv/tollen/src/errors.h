#pragma once

#include "qor/tollen/root.h"

// The older framework's error codes that its root object and text functions answer.
namespace tollenhost::errors {

constexpr tollen::error_t ok = 0;
constexpr tollen::error_t out_of_memory = static_cast<tollen::error_t>(0x80000041u);
constexpr tollen::error_t buffer_too_small = static_cast<tollen::error_t>(0x80000044u);
constexpr tollen::error_t invalid_argument = static_cast<tollen::error_t>(0x80000046u);
constexpr tollen::error_t not_implemented = static_cast<tollen::error_t>(0x80000043u);
constexpr tollen::error_t not_found = static_cast<tollen::error_t>(0x800000C5u);
constexpr tollen::error_t out_of_range = static_cast<tollen::error_t>(0x80064001u);

}  // namespace tollenhost::errors
