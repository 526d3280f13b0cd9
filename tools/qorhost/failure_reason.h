#pragma once

// Why a step failed, as one line that a person can act on. A framework exception's text for
// developers (source location, properties, call stack) stays out: what is left is its
// description, the reader's reason among them.
#include <exception>
#include <string>

// One line without control characters (each written as \u00XX).
std::string FailureReason(const std::exception& failure);

// Whether a failure record's reason says that memory ran out: it is all a failed allocation's
// text, or it ends with the result code of memory that ran out, as the settings layer may
// answer a conversion that failed whatever failed in it.
bool IsOutOfMemoryReason(const std::string& reason);
