#pragma once

// A store of product profile records by name, in the role of the legacy settings facade: a
// missing profile throws as a policy store does, writes and saves are counted, stored objects
// are kept, and every operation can be made to throw.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/exception/exception.h"

class ProfileStore final : public dremo_settings_compatibility::IProfileSettingsAccess {
 public:
  // What a missing profile throws (0xA07F0003, "Compatibility specific not found").
  static constexpr qor::result_t missing_profile = qor::make_result(0xA07F0003);

  bool IsLegacyStorage() override {
    Check();
    return legacy;
  }
  bool IsProfileExist(const qor::string8_t& name) override {
    Check();
    return profiles.count(Key(name)) != 0;
  }
  cTmProfileInfo& GetProfileForWrite(const qor::string8_t& name) override {
    Check();
    written.push_back(Key(name));
    return Find(name);
  }
  cTmProfileInfo& operator[](const qor::string8_t& name) override {
    Check();
    return Find(name);
  }
  void StoreObject(const qor::string8_t& key, qor::objptr_t<qor::IObject> object) override {
    Check();
    stored.emplace_back(Key(key), std::move(object));
  }
  void SaveChanges() override {
    Check();
    ++saves;
  }
  dremo_settings_compatibility::ITaskProfileContext* GetTaskContext() override {
    Check();
    return nullptr;
  }

  std::map<std::string, cTmProfileInfo> profiles;
  // Names asked for writing, in order, repeats included.
  std::vector<std::string> written;
  std::vector<std::pair<std::string, qor::objptr_t<qor::IObject>>> stored;
  unsigned saves = 0;
  bool legacy = true;
  // Non-zero: every operation throws qor::ResultCodeException with this code.
  qor::result_t failure = 0;

 private:
  static std::string Key(const qor::string8_t& name) { return std::string(name.data(), name.size()); }
  void Check() const {
    if (failure != 0) throw qor::ResultCodeException(failure);
  }
  cTmProfileInfo& Find(const qor::string8_t& name) {
    const auto found = profiles.find(Key(name));
    if (found == profiles.end()) throw qor::ResultCodeException(missing_profile);
    return found->second;
  }
};
