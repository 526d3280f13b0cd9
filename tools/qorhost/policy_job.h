#pragma once

// The host program's real job: a policy of the file anti-virus kind, given as JSON text,
// applied through the facade of the loaded setmorph and read back. The schema is served by
// the host already.
#include <cstddef>
#include <filesystem>
#include <string>

#include "host_services.h"
#include "qorhost/service_locator.h"

// Prints a summary, where a list shows its first `elementsShown` elements and its count; 0
// when every step succeeded and the settings read back as applied. `policyText` is the
// content of `policyFile`, already taken by ReadPolicyFile.
int RunPolicyJob(const std::filesystem::path& moduleDir, const std::filesystem::path& policyFile,
                 const std::string& policyText, qorhost::ServiceLocator& locator, HostServices& services,
                 std::size_t elementsShown);
