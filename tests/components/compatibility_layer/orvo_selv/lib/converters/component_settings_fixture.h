#pragma once

// A converter test over one profile of the store, which holds component settings of type T.
#include <utility>

#include "../manager_fixture.h"

// A member's mandatory and locked bits, or a policy value's two flags.
using PolicyFlags = std::pair<bool, bool>;

template <typename T>
class ComponentSettingsTest : public ManagerTest {
 protected:

  explicit ComponentSettingsTest(const char* profileName) : profile_(store_.profiles[profileName]) {
    EXPECT_EQ(profile_.m_settings.m_settingsObject.create(T::ser_id), 0);
  }

  T& Product() { return static_cast<T&>(*profile_.m_settings.m_settingsObject.get()); }

  // The member's mandatory and locked bits.
  template <typename M>
  PolicyFlags Bits(const M& member) {
    const T& product = Product();
    return {product.TestPolicyBit(product.m_mandatoryMask, &member), product.TestPolicyBit(product.m_lockedMask, &member)};
  }

  cTmProfileInfo& profile_;
};
