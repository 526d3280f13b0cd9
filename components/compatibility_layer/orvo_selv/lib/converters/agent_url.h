#pragma once

// The address of the targeted-attack platform as the product's agent keeps it: one URL text
// "https://" host ":" port "/apt/agent/", an IPv6 host in brackets.
#include <cstdint>

#include "qor/types/string.h"

namespace dremo_settings_compatibility::orvo {

struct AgentAddress {
  uint16_t port;
  qor::string16_t host;
};

// The URL of a host and port; an empty host gives the empty text. A host holding "/", "@",
// "?", "#" or "\", which would make the agent contact another server, throws
// qor::CheckFailedException.
qor::string16_t ComposeAgentUrl(const qor::string16_t& host, uint16_t port);

// The host and port of a stored URL; scheme and path may be missing. A host without port
// reads with port 443; a text that cannot be taken apart reads as an empty host with port
// 443. The port is read as an unsigned 32-bit decimal number whose low 16 bits are kept.
AgentAddress ParseAgentUrl(const qor::string16_t& url);

}  // namespace dremo_settings_compatibility::orvo
