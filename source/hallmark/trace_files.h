#pragma once

// Names and folders of trace, log and dump files. Every value comes from the local product
// information, read anew on every call.
#include "qor/result.h"
#include "qor/types/string.h"

namespace hallmark {

// stem "." version hotfix, then "." partA when it is not empty, then "." partB when it is
// not empty, otherwise "_".
qor::string16_t MakeFilePrefix(const qor::string16_t& stem, const qor::string16_t& partA,
                               const qor::string16_t& partB);

// stem "." version hotfix "_", then (unless pidOnly) the local month "." day "_" hour "."
// minute "_", then the process id (at least 3 digits) "." tail.
qor::string16_t MakeFileName(const qor::string16_t& stem, const qor::string16_t& tail, bool pidOnly);

// The temporary folder by its long name (as GetTempPathW answers it when that has no long
// name); a failure result otherwise, `folder` untouched.
qor::result_t GetTempFolder(qor::string16_t& folder);

// The environment value TraceRoot (else DataRoot) as a folder; the temporary folder when
// that folder does not exist and the temporary folder can be obtained.
qor::string16_t GetTraceFolder();

// The trace folder joined with the file name of MakeFileName for the product type prefix and
// name "." extension (the name alone for an empty extension).
qor::string16_t MakeTraceFilePath(const qor::string16_t& name, const qor::string16_t& extension, bool pidOnly);

}  // namespace hallmark
