#pragma once

// The host program's real job: a policy of the file anti-virus kind, read from a JSON file,
// applied through the facade of the loaded setmorph and read back.
#include <filesystem>

#include "host_services.h"
#include "qorhost/service_locator.h"

// Prints a summary; 0 when every step succeeded and the settings read back as applied.
int RunPolicyJob(const std::filesystem::path& moduleDir, const std::filesystem::path& policyFile,
                 qorhost::ServiceLocator& locator, HostServices& services);
