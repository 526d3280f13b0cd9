#pragma once

// The host program's real job: a policy of the file anti-virus kind, given as JSON text,
// applied through the facade of the loaded setmorph and read back. The schema is served by
// the host already.
#include <cstddef>
#include <filesystem>
#include <string>

#include "host_services.h"
#include "qorhost/service_locator.h"
#include "reporting_tracer.h"
#include "run_failures.h"

// Prints a summary, where a list shows its first `elementsShown` elements and its count, and
// adds each failed step to `failures`, with what happened: a policy that is no policy, that
// the settings layer refuses (with the reason of the first failure that `tracer` took then,
// and whether the task manager was left as it was), or that reads back differently.
// `policyText` is the content of `policyFile`, already taken by ReadPolicyFile.
void RunPolicyJob(const std::filesystem::path& moduleDir, const std::filesystem::path& policyFile,
                  const std::string& policyText, qorhost::ServiceLocator& locator, HostServices& services,
                  ReportingTracer& tracer, std::size_t elementsShown, RunFailures& failures);
