#include "components/compatibility_layer/tollen/catalogue.h"

// A member without a bit reads false from either mask.
bool cPolicyBitsStruct::TestMandatoryBit(const void* member) const noexcept {
  return TestPolicyBit(m_mandatoryMask, member);
}

bool cPolicyBitsStruct::TestLockedBit(const void* member) const noexcept { return TestPolicyBit(m_lockedMask, member); }
