/*
 * Five doubles that answer installation questions from values a test sets through constructors or
 * setters. Each also derives from RecordingDouble. Each has a private destructor with its
 * RefCounted base as a friend, so instances end through reference counting rather than through
 * delete.
 */
#pragma once

// Doubles of what the host knows of the installed product.
#include <set>
#include <string>

#include "components/compatibility_layer/installation_info.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// Every component installed unless told otherwise.
class ComponentInfo final : public RefCounted<ComponentInfo, IComponentInfo>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL IsInstalled(const dremo_settings_compatibility::ProfileInfo& profile, bool* installed) override;

  void installed(bool answer) { installed_ = answer; }

 private:
  ~ComponentInfo() override = default;
  friend class RefCounted<ComponentInfo, IComponentInfo>;

  bool installed_ = true;
};

// The features a test installs.
class FeatureInstallationInfo final : public RefCounted<FeatureInstallationInfo, IFeatureInstallationInfo>,
                                      public RecordingDouble {
 public:
  qor::result_t QOR_CALL IsFeatureInstalled(const char16_t* feature, bool* installed) override;

  // Features are kept in a set, so installing the same name twice keeps one entry, and names match
  // only as exact UTF-16 strings.
  void install(std::u16string feature) { features_.insert(std::move(feature)); }

 private:
  ~FeatureInstallationInfo() override = default;
  friend class RefCounted<FeatureInstallationInfo, IFeatureInstallationInfo>;

  std::set<std::u16string> features_;
};

class StandaloneModeInfo final : public RefCounted<StandaloneModeInfo, IStandaloneModeInfo>, public RecordingDouble {
 public:
  // The flags are fixed at construction, since no setter can change them later.
  explicit StandaloneModeInfo(uint32_t flags = 0) : flags_(flags) {}

  qor::result_t QOR_CALL GetStandaloneModeFlags(uint32_t* flags) override;

 private:
  ~StandaloneModeInfo() override = default;
  friend class RefCounted<StandaloneModeInfo, IStandaloneModeInfo>;

  uint32_t flags_;
};

// State 0: a policy is active.
class PolicyState final : public RefCounted<PolicyState, IPolicyState>, public RecordingDouble {
 public:
  // Defaults to 1, so a double built without an argument does not report the active-policy state
  // 0.
  explicit PolicyState(uint32_t state = 1) : state_(state) {}

  qor::result_t QOR_CALL GetState(uint32_t* state) override;

 private:
  ~PolicyState() override = default;
  friend class RefCounted<PolicyState, IPolicyState>;

  uint32_t state_;
};

// Writes the mode a test chooses; with a failure chosen through answer(), writes it first only
// when told to.
class ProductMode final : public RefCounted<ProductMode, IProductMode>, public RecordingDouble {
 public:
  // There is no default mode, so each test must choose the mode this double writes.
  explicit ProductMode(uint32_t mode) : mode_(mode) {}

  qor::result_t QOR_CALL GetMode(uint32_t* mode) override;

  void write_before_failing(bool write) { write_before_failing_ = write; }

 private:
  ~ProductMode() override = default;
  friend class RefCounted<ProductMode, IProductMode>;

  uint32_t mode_;
  // Off by default, so a failing GetMode leaves the caller's value untouched unless a test turns
  // this on.
  bool write_before_failing_ = false;
};

}  // namespace qorhost
