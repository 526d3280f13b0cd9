#pragma once

// Decimal numbers at the start of a text, read as the C library reads them on the 32-bit
// target where `long` has 32 bits: blanks and a sign may lead, reading stops at the first
// character that is no digit, no digits give 0.
#include <cstdint>

namespace dremo_settings_compatibility::orvo {

// As wcstoul in base 10: a value beyond the 32 bits gives 0xFFFFFFFF; a minus sign negates
// modulo 2^32.
uint32_t ReadUnsigned32(const char16_t* text, const char16_t* end) noexcept;

// As atol: a value beyond the 32-bit range gives the nearest limit.
int32_t ReadSigned32(const char16_t* text, const char16_t* end) noexcept;

}  // namespace dremo_settings_compatibility::orvo
