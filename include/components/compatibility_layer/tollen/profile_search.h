#pragma once

#include "components/compatibility_layer/tollen/catalogue.h"

// The profile of a tree whose name matches: the node itself when `checkSelf` is set, then its
// direct children in order, then each child's subtree in order; null when none matches. A
// null or empty name matches every profile; names compare without regard to case. A comparison
// that runs out of memory throws std::bad_alloc.
cTmProfileTree* FindProfileByName(cTmProfileTree* node, const char* name, bool checkSelf);
