#pragma once

#include "win32/types.h"

// Security descriptors of new kernel objects are not modelled: every object gets the
// default one, whatever a caller passes here.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
