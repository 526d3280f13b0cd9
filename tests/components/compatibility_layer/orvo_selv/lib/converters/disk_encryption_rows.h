/*
 * Registers the disk encryption fields as rows of a DistinctFieldTable. Each row pairs a compat
 * accessor, built from the caller's reach function, with a product member and the value expected
 * on each side. Scalar rows go through Add, which takes the compat value and the value it should
 * be stored as. Lists, and bits packed into one word, go through AddWith, whose four lambdas fill
 * the compat side, check the product, fill the product and check the compat side. Rows writing
 * into a shared word name its first row with SharingFlagsOf, and StartOtherwise presets product
 * members whose rows expect zero.
 */
#pragma once

// The distinct-value rows of the disk encryption settings, for the disk encryption converter
// and for the encryption task, which carries the same settings inside its own structure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "distinct_field_table.h"

namespace disk_encryption_rows {

namespace de = dremo_settings_compatibility::orvo::DiskEncryption;
namespace dft = distinct_field_table;

// Adds every field of the disk encryption settings that `reach` finds in a `Compat`, against
// the members of `product`. The account switches share one flag word, which takes the flags of
// the first; the password policy has no masks and takes those of single sign-on, kept on its
// flag word; the password failover is the authentication mode 2 and takes its flags.
template <typename Compat, typename Reach>
void Add(DistinctFieldTable<Compat>& table, Reach reach, cDiskEncryptionSettings& product) {
  // Each compat lambda holds its own copy of reach. The product lambdas capture product and the
  // section references by reference, so product must stay alive for as long as the table's rows
  // are run. Here the technology value 2 is expected as 2 in the product.
  table.Add(
      "fixedDisksEncryptionTechnology", [reach](auto& s) -> auto& { return reach(s).fixedDisksEncryptionTechnology; },
      [&] { return FieldOf(product, product.m_technology); }, 2u, 2u);

  cFdeFixedDisksSettings& fixed = product.m_fixedDisks;
  // The compat mode 0 is expected as 2 in the product; the BitLocker and removable modes below use
  // the same pair.
  table.Add(
      "fixed.encryptionMode", [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.encryptionMode; },
      [&] { return FieldOf(fixed, fixed.m_encryptionMode); }, 0u, 2u);
  // Booleans here and below pair compat true with the integer 1 in the product member.
  table.Add(
      "fixed.encryptOnlyUsedSpace",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.encryptOnlyUsedSpace; },
      [&] { return FieldOf(fixed, fixed.m_encryptOnlyUsedSpace); }, true, 1u);
  table.Add(
      "fixed.useUsbLegacySupport",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.useUsbLegacySupport; },
      [&] { return FieldOf(fixed, fixed.m_useUsbLegacySupport); }, true, 1u);
  table.Add(
      "fixed.addAccountsForProfiles",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.addAccountsForProfiles; },
      [&] { return FieldOf(fixed, fixed.m_addAccountsForProfiles); }, true, 1u);
  // Exclusions are a list, so the row gives its own fill and check lambdas for both directions
  // instead of two values.
  table.AddWith(
      "fixed.exclusions", [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.exclusions; },
      [&] { return FieldOf(fixed, fixed.m_exclusions); },
      [](qor::types::vector_t<de::FixedDiskDescriptor>& list) {
        // Only serialId is set on the compat side; the two ids differ, so a reversed or duplicated
        // entry fails the check.
        list.emplace_back().serialId = u"SERIAL-1";
        list.emplace_back().serialId = u"SERIAL-2";
      },
      [](const cVector<cFdeDiskDescriptor>& list) {
        // ASSERT_EQ returns from this lambda on a wrong count, so the indexing below never runs
        // past the end.
        ASSERT_EQ(list.count(), 2u);
        EXPECT_EQ(dft::Plain(list[0].m_deviceId), u"SERIAL-1");
        EXPECT_EQ(dft::Plain(list[1].m_deviceId), u"SERIAL-2");
        // The compat exclusion carries no name, so the converted descriptor's device name is
        // expected to stay empty.
        EXPECT_TRUE(list[0].m_deviceName.empty());
      },
      [](cVector<cFdeDiskDescriptor>& list) {
        // The fill goes on only if resize returns 0 for two slots.
        ASSERT_EQ(list.resize(2), 0);
        dft::Assign(list[0].m_deviceId, u"SERIAL-1");
        dft::Assign(list[1].m_deviceId, u"SERIAL-2");
        // This name has no place in the compat exclusion, so the check below looks at the serial
        // ids only.
        dft::Assign(list[1].m_deviceName, u"a name the exclusion does not carry");
      },
      [](const qor::types::vector_t<de::FixedDiskDescriptor>& list) {
        // ASSERT_EQ leaves the lambda on a wrong count before either entry is read.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(dft::Plain(list[0].serialId), u"SERIAL-1");
        EXPECT_EQ(dft::Plain(list[1].serialId), u"SERIAL-2");
      });

  cFdePrebootSettings& preboot = product.m_preboot;
  table.Add(
      "preboot.saveUserName",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.prebootSettings.saveUserName; },
      [&] { return FieldOf(preboot, preboot.m_saveUserName); }, true, 1u);
  // The three preboot texts are each a different string expected unchanged on both sides, so text
  // written into a neighbouring member shows.
  table.Add(
      "preboot.logonText",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.prebootSettings.logonText; },
      [&] { return FieldOf(preboot, preboot.m_logonText); }, std::u16string(u"logon"), std::u16string(u"logon"));
  table.Add(
      "preboot.passwordChangeText",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.prebootSettings.passwordChangeText; },
      [&] { return FieldOf(preboot, preboot.m_passwordChangeText); }, std::u16string(u"change"),
      std::u16string(u"change"));
  table.Add(
      "preboot.passwordRecoveryText",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.prebootSettings.passwordRecoveryText; },
      [&] { return FieldOf(preboot, preboot.m_passwordRecoveryText); }, std::u16string(u"recovery"),
      std::u16string(u"recovery"));

  cFdeAccountsSettings& accounts = product.m_accounts;
  // This switch has its own member, m_enableInclusion, outside the inclusion flag word that the
  // switches below share.
  table.Add(
      "accounts.enableInclusion",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.enableInclusion;
      },
      [&] { return FieldOf(accounts, accounts.m_enableInclusion); }, true, 1u);
  // Builds a switch row on m_inclusionFlags. The compat bool is set to on, and the product word
  // must have bit set when on is true and clear when it is false. In the reverse direction the bit
  // is set or cleared, and the bool read back must equal on. For example, bit 0x04 with on true
  // expects word & 0x04 to be 0x04, while bit 0x02 with on false clears 0x02 and expects 0.
  const auto include = [&](const char* name, auto compatOf, uint32_t bit, bool on) {
    table
        .AddWith(
            name, compatOf, [&] { return FieldOf(accounts, accounts.m_inclusionFlags); },
            [on](qor::bool_t& value) { value = on; },
            [bit, on](const uint32_t& word) { EXPECT_EQ(word & bit, on ? bit : 0u); },
            [bit, on](uint32_t& word) { word = on ? word | bit : word & ~bit; },
            [on](const qor::bool_t& value) { EXPECT_EQ(value, on); })
        .SharingFlagsOf("accounts.allLocalProfiles.include");
  };
  // The first switch, written out in full with bit 0x01 on; the helper rows name it in
  // SharingFlagsOf to take its flags.
  table.AddWith(
      "accounts.allLocalProfiles.include",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.allLocalProfiles.include;
      },
      [&] { return FieldOf(accounts, accounts.m_inclusionFlags); }, [](qor::bool_t& value) { value = true; },
      [](const uint32_t& word) { EXPECT_EQ(word & 0x01u, 0x01u); }, [](uint32_t& word) { word |= 0x01; },
      [](const qor::bool_t& value) { EXPECT_TRUE(value); });
  // The on values alternate from bit to bit: 0x01 on, 0x02 off, 0x04 on and so on up to 0x40 on.
  // Each bit's expected state therefore differs from its neighbours', and a switch mapped to the
  // wrong bit fails.
  include(
      "accounts.domainLocalProfiles.include",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.domainLocalProfiles.include;
      },
      0x02, false);
  include(
      "accounts.allLocalUsers.include",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.allLocalUsers.include;
      },
      0x04, true);
  include(
      "accounts.includeLocalAdministrator",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.includeLocalAdministrator;
      },
      0x08, false);
  include(
      "accounts.includeHostManager",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.includeHostManager;
      },
      0x10, true);
  include(
      "accounts.includeActiveUsers",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.includeActiveUsers;
      },
      0x20, false);
  include(
      "accounts.includeServiceAccount",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.includeServiceAccount;
      },
      0x40, true);
  // The activity and day settings are separate members, not bits. The days 11, 12 and 13 differ
  // per group, so two groups mixed up show.
  table.Add(
      "accounts.allLocalProfiles.shouldBeActive",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.allLocalProfiles.shouldBeActive;
      },
      [&] { return FieldOf(accounts, accounts.m_allLocalProfilesActive); }, true, 1u);
  table.Add(
      "accounts.allLocalProfiles.lastActivityDays",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.allLocalProfiles.lastActivityDays;
      },
      [&] { return FieldOf(accounts, accounts.m_allLocalProfilesDays); }, 11u, 11u);
  table.Add(
      "accounts.domainLocalProfiles.shouldBeActive",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.domainLocalProfiles.shouldBeActive;
      },
      [&] { return FieldOf(accounts, accounts.m_domainLocalProfilesActive); }, true, 1u);
  table.Add(
      "accounts.domainLocalProfiles.lastActivityDays",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.domainLocalProfiles.lastActivityDays;
      },
      [&] { return FieldOf(accounts, accounts.m_domainLocalProfilesDays); }, 12u, 12u);
  table.Add(
      "accounts.allLocalUsers.shouldBeActive",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.allLocalUsers.shouldBeActive;
      },
      [&] { return FieldOf(accounts, accounts.m_allLocalUsersActive); }, true, 1u);
  table.Add(
      "accounts.allLocalUsers.lastActivityDays",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.allLocalUsers.lastActivityDays;
      },
      [&] { return FieldOf(accounts, accounts.m_allLocalUsersDays); }, 13u, 13u);
  // The service account name is expected unchanged in m_serviceAccountName in both directions.
  table.Add(
      "accounts.serviceAccountName",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.accountsGenerationSettings.serviceAccountName;
      },
      [&] { return FieldOf(accounts, accounts.m_serviceAccountName); }, std::u16string(u"svc-encrypt"),
      std::u16string(u"svc-encrypt"));

  cFdePasswordPolicy& policy = product.m_passwordPolicy;
  // Same shape as the account switch helper, but on the policy's m_policyFlags, with product
  // rather than policy passed to FieldOf as owner. These rows share the flags of the single
  // sign-on row.
  const auto policyFlag = [&](const char* name, auto compatOf, uint32_t bit, bool on) {
    table
        .AddWith(
            name, compatOf, [&] { return FieldOf(product, policy.m_policyFlags); },
            [on](qor::bool_t& value) { value = on; },
            [bit, on](const uint32_t& word) { EXPECT_EQ(word & bit, on ? bit : 0u); },
            [bit, on](uint32_t& word) { word = on ? word | bit : word & ~bit; },
            [on](const qor::bool_t& value) { EXPECT_EQ(value, on); })
        .SharingFlagsOf("policy.enableSingleSignOn");
  };
  // For policy values that have their own member: a plain Add whose FieldOf also receives the
  // policy flag word, again sharing the single sign-on row's flags.
  const auto policyWord = [&](const char* name, auto compatOf, auto& member, auto compat, auto stored) {
    table.Add(name, compatOf, [&] { return FieldOf(product, member, policy.m_policyFlags); }, compat, stored)
        .SharingFlagsOf("policy.enableSingleSignOn");
  };
  // Anchor row of the policy word, with bit 0x100 on; the helper rows refer to it by this name.
  table.AddWith(
      "policy.enableSingleSignOn",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.enableSingleSignOn;
      },
      [&] { return FieldOf(product, policy.m_policyFlags); }, [](qor::bool_t& value) { value = true; },
      [](const uint32_t& word) { EXPECT_EQ(word & 0x100u, 0x100u); }, [](uint32_t& word) { word |= 0x100; },
      [](const qor::bool_t& value) { EXPECT_TRUE(value); });
  // The policy bits alternate too: 0x100 on, 0x80 off, 0x01 on and so on up to 0x40 on. A flag
  // landing on the wrong bit therefore fails, as with the account switches.
  policyFlag(
      "policy.askActiveUserToChangeDefaultPassword",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.askActiveUserToChangeDefaultPassword;
      },
      0x80, false);
  policyFlag(
      "policy.checkComplexity",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.checkComplexity;
      },
      0x01, true);
  policyFlag(
      "policy.forceUseCapitalSymbols",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.forceUseCapitalSymbols;
      },
      0x02, false);
  policyFlag(
      "policy.forceUseDigits",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.forceUseDigits; },
      0x04, true);
  policyFlag(
      "policy.forceUseSpecialSymbols",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.forceUseSpecialSymbols;
      },
      0x08, false);
  policyFlag(
      "policy.denyPreviousPasswordUsage",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.denyPreviousPasswordUsage;
      },
      0x10, true);
  policyFlag(
      "policy.forceChange",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.forceChange; },
      0x20, false);
  policyFlag(
      "policy.limitInputAttempts",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.limitInputAttempts;
      },
      0x40, true);
  // True is expected as 1 in its own member. The numbers below, 14, 90 and 5, differ from each
  // other, so a value written to the wrong policy member shows.
  policyWord(
      "policy.autoWrapSingleSignOn",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.autoWrapSingleSignOn;
      },
      policy.m_autoWrapSingleSignOn, true, 1u);
  policyWord(
      "policy.minimumLength",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.minimumLength; },
      policy.m_minimumLength, 14u, 14u);
  policyWord(
      "policy.forceChangePasswordAfterDays",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.forceChangePasswordAfterDays;
      },
      policy.m_changeAfterDays, 90u, 90u);
  policyWord(
      "policy.maximumInputAttempts",
      [reach](auto& s) -> auto& {
        return reach(s).varnholtFdeFixedDisksSettings.passwordPolicySettings.maximumInputAttempts;
      },
      policy.m_maximumAttempts, 5u, 5u);

  cBitLockerFixedDisksSettings& bitLocker = product.m_bitLocker;
  // BitLocker values have no flag word, so this helper is a plain Add without SharingFlagsOf.
  const auto bitLockerField = [&](const char* name, auto compatOf, auto& member, auto compat, auto stored) {
    table.Add(name, compatOf, [&] { return FieldOf(bitLocker, member); }, compat, stored);
  };
  // Compat 0 is expected as 2, as for the other encryption modes.
  bitLockerField(
      "bitLocker.encryptionMode",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.encryptionMode; },
      bitLocker.m_encryptionMode, 0u, 2u);
  // Authentication mode 0 with the failover allowed is the product's mode 2.
  bitLockerField(
      "bitLocker.authenticationMode",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.authenticationMode; },
      bitLocker.m_authenticationMode, 0u, 2u);
  // Writes the same m_authenticationMode member as the row before and expects 2 when the failover
  // is true. It is declared as sharing that row's flags.
  table
      .Add(
          "bitLocker.allowPasswordFailover",
          [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.allowPasswordFailover; },
          [&] { return FieldOf(bitLocker, bitLocker.m_authenticationMode); }, true, 2u)
      .SharingFlagsOf("bitLocker.authenticationMode");
  bitLockerField(
      "bitLocker.usePin", [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.usePin; },
      bitLocker.m_usePin, true, 1u);
  bitLockerField(
      "bitLocker.allowEnhancedPin",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.allowEnhancedPin; },
      bitLocker.m_allowEnhancedPin, true, 1u);
  // These three rows expect false stored as 0, which an untouched zero member would also pass;
  // StartOtherwise sets them to 1 first.
  bitLockerField(
      "bitLocker.allowInputProtectorsOnSlates",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.allowInputProtectorsOnSlates; },
      bitLocker.m_allowInputProtectorsOnSlates, false, 0u);
  bitLockerField(
      "bitLocker.useHardwareEncryption",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.useHardwareEncryption; },
      bitLocker.m_useHardwareEncryption, false, 0u);
  bitLockerField(
      "bitLocker.encryptOnlyUsedSpace",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.encryptOnlyUsedSpace; },
      bitLocker.m_encryptOnlyUsedSpace, false, 0u);
  // Lengths 6 and 9 and the days 30 and 31 are all different, so a length or day count landing in
  // the wrong member fails.
  bitLockerField(
      "bitLocker.minimumPinLength",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.minimumPinLength; },
      bitLocker.m_minimumPinLength, 6u, 6u);
  bitLockerField(
      "bitLocker.minimumPasswordLength",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.minimumPasswordLength; },
      bitLocker.m_minimumPasswordLength, 9u, 9u);
  bitLockerField(
      "bitLocker.autoRenewPassword",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.autoRenewPassword; },
      bitLocker.m_autoRenewPassword, true, 1u);
  bitLockerField(
      "bitLocker.autoRenewPasswordDays",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.autoRenewPasswordDays; },
      bitLocker.m_autoRenewPasswordDays, 30u, 30u);
  bitLockerField(
      "bitLocker.autoRenewRecovery",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.autoRenewRecovery; },
      bitLocker.m_autoRenewRecovery, true, 1u);
  bitLockerField(
      "bitLocker.autoRenewRecoveryDays",
      [reach](auto& s) -> auto& { return reach(s).bitlockerFixedDisksSettings.autoRenewRecoveryDays; },
      bitLocker.m_autoRenewRecoveryDays, 31u, 31u);

  cFdeRemovableDisksSettings& removable = product.m_removableDisks;
  // Removable encryption mode follows the same 0 to 2 pair as the fixed disks.
  table.Add(
      "removable.encryptionMode",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeRemovableDisksSettings.encryptionMode; },
      [&] { return FieldOf(removable, removable.m_encryptionMode); }, 0u, 2u);
  table.Add(
      "removable.encryptOnlyUsedSpace",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeRemovableDisksSettings.encryptOnlyUsedSpace; },
      [&] { return FieldOf(removable, removable.m_encryptOnlyUsedSpace); }, true, 1u);
  // The delayed recovery switch is stored in m_delayedRecoveryDelivering, whose name differs from
  // the compat field's.
  table.Add(
      "removable.enableDelayedRecoveryDelivering",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeRemovableDisksSettings.enableDelayedRecoveryDelivering; },
      [&] { return FieldOf(removable, removable.m_delayedRecoveryDelivering); }, true, 1u);
  // Each rule with values of its own: id type 1 is the product's 2, mode 1 the product's 0.
  table.AddWith(
      "removable.specificRules",
      [reach](auto& s) -> auto& { return reach(s).varnholtFdeRemovableDisksSettings.specificRules; },
      [&] { return FieldOf(removable, removable.m_rules); },
      [](qor::types::vector_t<de::RemovableDiskEncryptionRule>& rules) {
        // A single rule with every field set, so any field the conversion leaves out fails the
        // product check.
        de::RemovableDiskEncryptionRule& rule = rules.emplace_back();
        rule.deviceId = u"USB\\1";
        rule.deviceName = u"stick";
        rule.deviceIdType = 1;
        rule.encryptionMode = 1;
        rule.encryptOnlyUsedSpace = true;
      },
      [](const cVector<cFdeRemovableDiskRule>& rules) {
        // ASSERT_EQ leaves the lambda on a wrong count before rules[0] is read.
        ASSERT_EQ(rules.count(), 1u);
        EXPECT_EQ(dft::Plain(rules[0].m_deviceId), u"USB\\1");
        EXPECT_EQ(dft::Plain(rules[0].m_deviceName), u"stick");
        EXPECT_EQ(rules[0].m_idType, 2u);
        EXPECT_EQ(rules[0].m_encryptionMode, 0u);
        EXPECT_EQ(rules[0].m_encryptOnlyUsedSpace, 1u);
      },
      [](cVector<cFdeRemovableDiskRule>& rules) {
        // The reverse fill writes the product's 2 and 0 and expects 1 and 1 back in the compat
        // rule. Together with the forward check, both directions of the id type and mode
        // translation are covered.
        ASSERT_EQ(rules.resize(1), 0);
        dft::Assign(rules[0].m_deviceId, u"USB\\1");
        dft::Assign(rules[0].m_deviceName, u"stick");
        rules[0].m_idType = 2;
        rules[0].m_encryptionMode = 0;
        rules[0].m_encryptOnlyUsedSpace = 1;
      },
      [](const qor::types::vector_t<de::RemovableDiskEncryptionRule>& rules) {
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(dft::Plain(rules[0].deviceId), u"USB\\1");
        EXPECT_EQ(dft::Plain(rules[0].deviceName), u"stick");
        EXPECT_EQ(rules[0].deviceIdType, 1u);
        EXPECT_EQ(rules[0].encryptionMode, 1u);
        EXPECT_TRUE(rules[0].encryptOnlyUsedSpace);
      });
}

// The members that the rows turn off start on, so that a dropped write shows.
inline void StartOtherwise(cDiskEncryptionSettings& product) {
  // These are the three BitLocker members whose rows expect 0. A row added later that expects 0
  // needs its member set here too, or a skipped write would go unnoticed.
  product.m_bitLocker.m_allowInputProtectorsOnSlates = 1;
  product.m_bitLocker.m_useHardwareEncryption = 1;
  product.m_bitLocker.m_encryptOnlyUsedSpace = 1;
}

}  // namespace disk_encryption_rows
