#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorhost::detail {

// Standard base64 with padding, as the host's JSON documents carry bytes.
std::string EncodeBase64(const uint8_t* data, std::size_t size);
// Null for text that is not canonical padded base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace qorhost::detail
