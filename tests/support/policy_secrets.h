#pragma once

// Policies that hold a secret of each kind a policy read decrypts: the product's proxy
// passwords, the anti-virus record lists and the integrity monitor's rules. They are stored
// as a policy save stores them, encrypted with the host's crypto, so that a read that loses
// one of them shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "legacy_settings_facade.h"
#include "product_crypto_keyring_helper/product_cryptoutils.h"
#include "tollenhost/task_manager.h"

namespace policy_secrets {

struct Profile {
  const char* name;
  const char* type;
};

inline constexpr Profile profiles[] = {{"Product", "Product"}, {"AVService", "avs"}, {"SystemIntegrityMonitor", "sim"}};

inline void Assign(cStringObj& target, const char* text) {
  EXPECT_EQ(target.assign(text, tollen::code_pages::narrow_text), 0);
}

template <typename Record>
Record& Append(cVector<Record>& list) {
  Record* record = list.append();
  EXPECT_NE(record, nullptr);
  return *record;
}

inline std::string Text(const cStringObj& text) {
  const qor::string8_t narrow = text.ToString8();
  return std::string(narrow.data(), narrow.size());
}

// The local profiles with their secrets in plain text, and their entries for a facade.
inline void AddProfiles(tollenhost::TaskManager& tm, dremo_settings_compatibility::DependentProfiles& dependents) {
  cProductSettings product;
  Assign(product.m_proxy.m_strProxyPassword, "proxy secret");
  Assign(product.m_proxy.m_strUserDefinedProxyPassword, "own proxy secret");
  tm.add(tollenhost::ProfileBuilder("Product", "Product").settings(product));

  cAvsSettings avs;
  Assign(Append(avs.m_records196).m_secret.m_path, "base record secret");
  Assign(Append(avs.m_records196).m_secret.m_path, "second base record secret");
  Assign(Append(avs.m_records264).m_secret.m_path, "own record secret");
  tm.add(tollenhost::ProfileBuilder("AVService", "avs").settings(avs));

  cSimSettings sim;
  cStructD2C17777& rule = Append(sim.onAccessScope.m_monitoring.m_rules);
  Assign(Append(rule.m_filePart.m_scopes).m_path, "watched path");
  Assign(Append(rule.m_registryPart.m_sids), "watched sid");
  Assign(Append(Append(sim.onDemandScope.m_monitoring.m_rules).m_filePart.m_accounts), "scanned account");
  tm.add(tollenhost::ProfileBuilder("SystemIntegrityMonitor", "sim").settings(sim));

  for (const Profile& profile : profiles) {
    dremo_settings_compatibility::ProfileInfo info;
    info.name = profile.name;
    info.type = profile.type;
    dependents.insert(info);
  }
}

// Stores each local profile as a new policy, through the save that encrypts its secrets.
inline void StorePolicies(qor::IServiceLocator* locator, tollenhost::TaskManager& tm,
                          const dremo_settings_compatibility::DependentProfiles& dependents) {
  dremo_settings_compatibility::LegacySettingsFacade facade(
      locator, dremo_settings_compatibility::SettingsType{1}, dependents, &tm, std::nullopt, std::nullopt, true,
      dremo_settings_compatibility::LegacySettingsFacade::no_level);
  for (const Profile& profile : profiles) facade.GetProfileForWrite(profile.name);
  facade.SaveChanges();
}

// The secrets that the settings of a profile or policy record hold, in the order they are
// transformed.
inline std::vector<std::string> Secrets(const cTmProfileSettings& record) {
  std::vector<std::string> texts;
  const cSerStruct* settings = record.m_settingsObject.get();
  if (settings == nullptr) return texts;
  if (settings->IsBasedOn(cProductSettings::ser_id)) {
    const cProxySettings& proxy = static_cast<const cProductSettings*>(settings)->m_proxy;
    texts = {Text(proxy.m_strProxyPassword), Text(proxy.m_strUserDefinedProxyPassword)};
  } else if (settings->IsBasedOn(cAvsSettings::ser_id)) {
    const auto& avs = *static_cast<const cAvsSettings*>(settings);
    for (const auto* list : {&avs.m_records196, &avs.m_records264})
      for (const cStructF0F00& record : *list) texts.push_back(Text(record.m_secret.m_path));
  } else if (settings->IsBasedOn(cSimSettings::ser_id)) {
    const auto& sim = *static_cast<const cSimSettings*>(settings);
    for (const cSimScope* scope : {&sim.onAccessScope, &sim.onDemandScope})
      for (const cStructD2C17777& rule : scope->m_monitoring.m_rules) {
        for (const cStruct4094E312& record : rule.m_filePart.m_scopes) texts.push_back(Text(record.m_path));
        for (const cStringObj& account : rule.m_filePart.m_accounts) texts.push_back(Text(account));
        for (const cStringObj& sid : rule.m_registryPart.m_sids) texts.push_back(Text(sid));
      }
  }
  return texts;
}

// The secrets of the stored policy of the profile type, decrypted with the crypto.
inline std::vector<std::string> StoredSecrets(qor::IServiceLocator* locator, const tollenhost::TaskManager& tm,
                                              ISensitiveDataCrypto* crypto, const char* profileType) {
  const auto policy = tm.policy(profileType);
  if (policy == nullptr) return {"(no policy)"};
  cStruct160B00 copy;
  EXPECT_EQ(copy.AssignChecked(policy.get(), false, false), 0);
  EXPECT_EQ(product::cryptoutils::Transform(locator, &copy, product::cryptoutils::TransformType::Decrypt,
                                            product::cryptoutils::MakeDecryptTransformation(crypto)),
            0);
  return Secrets(copy);
}

// The secrets of the profile in plain text, as AddProfiles gave them.
inline std::vector<std::string> PlainSecrets(const std::string& name) {
  if (name == "Product") return {"proxy secret", "own proxy secret"};
  if (name == "AVService") return {"base record secret", "second base record secret", "own record secret"};
  return {"watched path", "watched sid", "scanned account"};
}

}  // namespace policy_secrets
