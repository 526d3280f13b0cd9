#pragma once

// What the host knows of the installed product: components, features and the standalone mode.
#include "qor/interfaces/object.h"

namespace dremo_settings_compatibility {
struct ProfileInfo;
}  // namespace dremo_settings_compatibility

struct IComponentInfo : qor::IObject {
  static constexpr uint32_t iid = 0x534bfc10u;

  // *installed is written only when the host knows the profile's component.
  virtual qor::result_t QOR_CALL IsInstalled(const dremo_settings_compatibility::ProfileInfo& profile,
                                             bool* installed) = 0;
};

struct IFeatureInstallationInfo : qor::IObject {
  static constexpr uint32_t iid = 0x26745b50u;

  virtual qor::result_t QOR_CALL IsFeatureInstalled(const char16_t* feature, bool* installed) = 0;
};

// Non-zero flags: the product runs without its management server.
struct IStandaloneModeInfo : qor::IObject {
  static constexpr uint32_t iid = 0xc7e15511u;

  virtual qor::result_t QOR_CALL GetStandaloneModeFlags(uint32_t* flags) = 0;
};

// Whether a policy of the management server is active: state 0.
struct IPolicyState : qor::IObject {
  static constexpr uint32_t iid = 0x972e09ffu;

  virtual qor::result_t QOR_CALL GetState(uint32_t* state) = 0;
};

// The mode the product runs in. The call may write the mode and still fail. In mode 2 the
// product's default notifications leave ten events out.
struct IProductMode : qor::IObject {
  static constexpr uint32_t iid = 0xa8d9c462u;

  virtual qor::result_t QOR_CALL GetMode(uint32_t* mode) = 0;
};
