/*
 * Tests a converter that moves disk encryption settings between the compatibility structure
 * `de::Settings` and the product object `cDiskEncryptionSettings`, which is held in the profile
 * record "DiskEncryption" of `store_`. In `de::Settings`, each policy value carries a value, a
 * mandatory flag and a locked flag. The fixture creates the product object, and tests reach it
 * through `Product()`. `Read` runs the converter's get path and `Apply` runs its apply path on the
 * same store, so most tests apply, inspect the product, and read back. The checks cover
 * field-by-field mapping, shifted enums, the authentication mode folded together with password
 * failover, switch groups packed into one flag word whose flags a leader field holds, list order,
 * failures on out-of-range values, wrong or missing product objects, allocation failure, and a
 * full dispatch through a settings manager.
 */
#include "converters/disk_encryption_settings_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "converter_test_support.h"
#include "disk_encryption_rows.h"
#include "hostenv/win32_controls.h"
#include "settings_round_trip.h"

namespace {

namespace de = dremo_settings_compatibility::orvo::DiskEncryption;
using dremo_settings_compatibility::PolicyValue;
using Converter = dremo_settings_compatibility::orvo::DiskEncryptionSettingsConverter;
using Flag = PolicyValue<qor::bool_t>;

// The structure id under which the dispatch test wraps `Sample()` and later asks the manager for
// the settings back.
constexpr uint32_t settings_id = 0x3fbbaaad;
// The key of the profile record that holds the product object; the dispatch test expects the
// manager to report and write exactly this name.
constexpr char profile_name[] = "DiskEncryption";
// The source path that a failure on a missing or foreign product object must report as its file.
constexpr char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/disk_encryption_settings_converter";

// Each `char16_t` is narrowed to a `char` on its own, so the result matches expectations only for
// text in the ASCII range, which every text in these tests is.
std::string Narrow(const char16_t* text, size_t length) { return std::string(text, text + length); }
std::string Narrow(const qor::string16_t& text) { return Narrow(text.data(), text.size()); }
std::string Narrow(const cStringObj& text) { return Narrow(text.c_str(), text.length()); }

template <typename T>
uint32_t Value(const PolicyValue<T>& value) {
  // The cast lets enum-like, boolean and numeric policy values compare against unsigned literals
  // such as `0u`.
  return static_cast<uint32_t>(value.QXPOLV_Val);
}
template <typename T>
std::pair<bool, bool> Flags(const PolicyValue<T>& value) {
  // The pair is `{mandatory, locked}`, the same order as the second and third entries of the brace
  // triples `{value, mandatory, locked}` used to set policy values below.
  return {value.QXPOLV_Mnd, value.QXPOLV_ValLck};
}

// Builds a removable-disk rule with its five fields given in declaration order, so rule lists can
// be written in one line each.
de::RemovableDiskEncryptionRule Rule(const char16_t* id, uint32_t idType, const char16_t* name, uint32_t mode,
                                     bool usedSpace) {
  de::RemovableDiskEncryptionRule rule;
  rule.deviceId = id;
  rule.deviceIdType = idType;
  rule.deviceName = name;
  rule.encryptionMode = mode;
  rule.encryptOnlyUsedSpace = usedSpace;
  return rule;
}

// Joins all five fields with slashes, so two rules compare as one string and a mismatch prints
// every field; `Rule(u"USB\\VID_1", 1, u"Stick", 2, true)` gives "USB\VID_1/1/Stick/2/1".
std::string Describe(const de::RemovableDiskEncryptionRule& rule) {
  return Narrow(rule.deviceId) + "/" + std::to_string(rule.deviceIdType) + "/" + Narrow(rule.deviceName) + "/" +
         std::to_string(rule.encryptionMode) + "/" + std::to_string(rule.encryptOnlyUsedSpace);
}

// The nine switches of the password policy and their bits in the product's flag word.
struct PolicySwitch {
  const char* name;
  // A pointer to member, so one loop can set or read any of the nine switches of a
  // `PasswordPolicySettings`.
  Flag de::PasswordPolicySettings::*field;
  // The single bit that this switch alone must leave in the product's `m_policyFlags` when it is
  // the only one set.
  uint32_t bit;
};
const PolicySwitch policy_switches[] = {
    {"enableSingleSignOn", &de::PasswordPolicySettings::enableSingleSignOn, 0x100},
    {"askActiveUserToChangeDefaultPassword", &de::PasswordPolicySettings::askActiveUserToChangeDefaultPassword, 0x80},
    {"checkComplexity", &de::PasswordPolicySettings::checkComplexity, 0x01},
    {"forceUseCapitalSymbols", &de::PasswordPolicySettings::forceUseCapitalSymbols, 0x02},
    {"forceUseDigits", &de::PasswordPolicySettings::forceUseDigits, 0x04},
    {"forceUseSpecialSymbols", &de::PasswordPolicySettings::forceUseSpecialSymbols, 0x08},
    {"denyPreviousPasswordUsage", &de::PasswordPolicySettings::denyPreviousPasswordUsage, 0x10},
    {"forceChange", &de::PasswordPolicySettings::forceChange, 0x20},
    {"limitInputAttempts", &de::PasswordPolicySettings::limitInputAttempts, 0x40},
};

// Collects the flag pairs of all thirteen password policy fields, switches and numbers alike, so
// one comparison checks that every field carries the same flags.
std::vector<std::pair<bool, bool>> PolicyFlags(const de::PasswordPolicySettings& p) {
  return {Flags(p.enableSingleSignOn),   Flags(p.autoWrapSingleSignOn),  Flags(p.askActiveUserToChangeDefaultPassword),
          Flags(p.checkComplexity),      Flags(p.minimumLength),         Flags(p.forceUseCapitalSymbols),
          Flags(p.forceUseDigits),       Flags(p.forceUseSpecialSymbols), Flags(p.denyPreviousPasswordUsage),
          Flags(p.forceChange),          Flags(p.forceChangePasswordAfterDays), Flags(p.limitInputAttempts),
          Flags(p.maximumInputAttempts)};
}

// The seven include switches of the accounts record and their bits in the product's flag word.
struct IncludeSwitch {
  const char* name;
  // A callable rather than a pointer to member, because some switches sit inside a nested record
  // (`allLocalProfiles.include`) and others directly in the accounts record.
  std::function<Flag&(de::AccountsGenerationSettings&)> field;
  uint32_t bit;
};
// The bits are disjoint single bits, so an inclusion word equal to one entry's bit proves that
// exactly that switch was written.
const IncludeSwitch include_switches[] = {
    {"allLocalProfiles", [](de::AccountsGenerationSettings& a) -> Flag& { return a.allLocalProfiles.include; }, 0x01},
    {"domainLocalProfiles", [](de::AccountsGenerationSettings& a) -> Flag& { return a.domainLocalProfiles.include; },
     0x02},
    {"allLocalUsers", [](de::AccountsGenerationSettings& a) -> Flag& { return a.allLocalUsers.include; }, 0x04},
    {"includeLocalAdministrator", [](de::AccountsGenerationSettings& a) -> Flag& { return a.includeLocalAdministrator; },
     0x08},
    {"includeHostManager", [](de::AccountsGenerationSettings& a) -> Flag& { return a.includeHostManager; }, 0x10},
    {"includeActiveUsers", [](de::AccountsGenerationSettings& a) -> Flag& { return a.includeActiveUsers; }, 0x20},
    {"includeServiceAccount", [](de::AccountsGenerationSettings& a) -> Flag& { return a.includeServiceAccount; },
     0x40},
};

// Settings with a value and flags in every field, the flags shared as the product shares its
// bits: the password policy's and the include switches' with their designated field, password
// failover with the authentication mode.
de::Settings Sample() {
  de::Settings s;
  // Here and below, the braces are `{value, mandatory, locked}`.
  s.fixedDisksEncryptionTechnology = {2, true, false};
  de::VarnholtFdeFixedDisksSettings& fixed = s.varnholtFdeFixedDisksSettings;
  fixed.encryptionMode = {2, false, true};
  fixed.encryptOnlyUsedSpace = {true, true, true};
  fixed.useUsbLegacySupport = {false, true, false};
  fixed.addAccountsForProfiles = {true, false, false};
  // Exclusions are added in descending serial order, so a converter that sorted the list would
  // fail the dispatch round trip.
  fixed.exclusions.QXPOLV_Val.emplace_back().serialId = u"SERIAL-2";
  fixed.exclusions.QXPOLV_Val.emplace_back().serialId = u"SERIAL-1";
  // A list's flags sit on the policy value that wraps the whole vector, not on its elements.
  fixed.exclusions.QXPOLV_Mnd = true;
  fixed.prebootSettings.saveUserName = {true, false, true};
  fixed.prebootSettings.logonText = {u"Welcome", true, false};
  fixed.prebootSettings.passwordChangeText = {u"Change it", false, true};
  fixed.prebootSettings.passwordRecoveryText = {u"Call the desk", true, true};
  de::AccountsGenerationSettings& accounts = fixed.accountsGenerationSettings;
  accounts.enableInclusion = {true, true, false};
  for (const IncludeSwitch& include : include_switches)
    include.field(accounts) = {(include.bit & 0x15) != 0, false, true};
  accounts.allLocalProfiles.shouldBeActive = {true, false, false};
  // The day counts differ per group (30, 60, 90), so a count written into the wrong group shows in
  // the round trip.
  accounts.allLocalProfiles.lastActivityDays = {30, true, true};
  accounts.domainLocalProfiles.shouldBeActive = {false, true, false};
  accounts.domainLocalProfiles.lastActivityDays = {60, false, true};
  accounts.allLocalUsers.shouldBeActive = {true, true, true};
  accounts.allLocalUsers.lastActivityDays = {90, false, false};
  accounts.serviceAccountName = {u"svc-fde", true, false};
  de::PasswordPolicySettings& policy = fixed.passwordPolicySettings;
  // The mask 0x1A5 is 0x100|0x80|0x20|0x04|0x01, which turns on single sign-on, the
  // default-password prompt, `forceChange`, digits and complexity. Every policy field gets `{true,
  // true}`, because all thirteen read back with the flags of single sign-on.
  for (const PolicySwitch& change : policy_switches) policy.*change.field = {(change.bit & 0x1A5) != 0, true, true};
  policy.autoWrapSingleSignOn = {true, true, true};
  policy.minimumLength = {12, true, true};
  policy.forceChangePasswordAfterDays = {45, true, true};
  policy.maximumInputAttempts = {7, true, true};
  de::BitLockerFixedDisksSettings& bitLocker = s.bitlockerFixedDisksSettings;
  bitLocker.encryptionMode = {1, true, false};
  // Mode 0 with failover on is written as product mode 2, which the dispatch test checks. Failover
  // carries the authentication mode's flags `{false, true}`, because those are the flags it reads
  // back with.
  bitLocker.authenticationMode = {0, false, true};
  bitLocker.allowPasswordFailover = {true, false, true};
  bitLocker.usePin = {true, true, false};
  bitLocker.allowEnhancedPin = {false, false, true};
  bitLocker.allowInputProtectorsOnSlates = {true, false, false};
  bitLocker.useHardwareEncryption = {false, true, true};
  bitLocker.encryptOnlyUsedSpace = {true, true, true};
  bitLocker.minimumPinLength = {6, false, true};
  bitLocker.minimumPasswordLength = {10, true, false};
  bitLocker.autoRenewPassword = {true, false, false};
  bitLocker.autoRenewPasswordDays = {180, true, true};
  bitLocker.autoRenewRecovery = {false, true, false};
  bitLocker.autoRenewRecoveryDays = {365, false, true};
  de::VarnholtFdeRemovableDisksSettings& removable = s.varnholtFdeRemovableDisksSettings;
  removable.encryptionMode = {0, true, true};
  removable.encryptOnlyUsedSpace = {false, false, true};
  removable.enableDelayedRecoveryDelivering = {true, true, false};
  // The rules use both id types and are listed with type 1 first, so a reordering or an id-type
  // mix-up breaks the round trip.
  removable.specificRules.QXPOLV_Val.push_back(Rule(u"USB\\VID_1", 1, u"Stick", 2, true));
  removable.specificRules.QXPOLV_Val.push_back(Rule(u"USB\\VID_0", 0, u"Drive", 1, false));
  // Only the locked flag is set on the rule list, so the list's two flags differ from each other.
  removable.specificRules.QXPOLV_ValLck = true;
  return s;
}

class DiskEncryptionConverter : public SettingsRoundTripTest {
 protected:
  // Creates the product object in the profile record before any test runs; `Product()` depends on
  // it, and tests that reset the record must create it again.
  DiskEncryptionConverter() { EXPECT_EQ(Record().m_settingsObject.create(cDiskEncryptionSettings::ser_id), 0); }

  cTmProfileSettings& Record() { return store_.profiles[profile_name].m_settings; }
  // The cast is unchecked, so this is valid only while the record holds an object created as
  // `cDiskEncryptionSettings`.
  cDiskEncryptionSettings& Product() { return *static_cast<cDiskEncryptionSettings*>(Record().m_settingsObject.get()); }

  // Goes through the converter's thunk, the same entry that the failure tests expect to report the
  // converter's file.
  de::Settings Read() { return Converter::GetSettingsThunk(converter_, store_); }
  void Apply(const de::Settings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  Converter converter_{host_.services()};
};

// The shared row list fills every compatibility field with a value and flags of its own. After the
// apply, each product member is checked for its value and its mandatory and locked bits, so a
// swapped or dropped field fails under its row name.
TEST_F(DiskEncryptionConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  DistinctFieldTable<de::Settings> table;
  disk_encryption_rows::Add(table, [](auto& s) -> auto& { return s; }, Product());
  disk_encryption_rows::StartOtherwise(Product());
  de::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

// The reverse direction: every product member and its bits are set from the same rows, and each
// field that is read back must carry that row's value and flags.
TEST_F(DiskEncryptionConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  DistinctFieldTable<de::Settings> table;
  disk_encryption_rows::Add(table, [](auto& s) -> auto& { return s; }, Product());
  table.FillProduct();
  table.ExpectRead(Read());
}

TEST_F(DiskEncryptionConverter, ProductModesReadShiftedInEveryGroupAndWriteBack) {
  const struct {
    uint32_t product, compatibility;
  } modes[] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto mode : modes) {
    SCOPED_TRACE(mode.product);
    cDiskEncryptionSettings& product = Product();
    product.m_fixedDisks.m_encryptionMode = mode.product;
    product.m_bitLocker.m_encryptionMode = mode.product;
    product.m_removableDisks.m_encryptionMode = mode.product;
    const de::Settings read = Read();
    EXPECT_EQ(Value(read.varnholtFdeFixedDisksSettings.encryptionMode), mode.compatibility);
    EXPECT_EQ(Value(read.bitlockerFixedDisksSettings.encryptionMode), mode.compatibility);
    EXPECT_EQ(Value(read.varnholtFdeRemovableDisksSettings.encryptionMode), mode.compatibility);

    // Overwrites every product mode with 9, so an apply that left a member untouched cannot pass
    // by keeping the original value.
    product.m_fixedDisks.m_encryptionMode = product.m_bitLocker.m_encryptionMode =
        product.m_removableDisks.m_encryptionMode = 9;
    Apply(read);
    EXPECT_EQ(product.m_fixedDisks.m_encryptionMode, mode.product);
    EXPECT_EQ(product.m_bitLocker.m_encryptionMode, mode.product);
    EXPECT_EQ(product.m_removableDisks.m_encryptionMode, mode.product);
  }
}

TEST_F(DiskEncryptionConverter, ProductAuthenticationTwoIsModeZeroWithPasswordFailover) {
  cBitLockerFixedDisksSettings& bitLocker = Product().m_bitLocker;
  bitLocker.m_authenticationMode = 2;
  // Sets only the mandatory bit of the authentication mode, so failover must read back as `(true,
  // false)`, the flags of that field.
  bitLocker.m_mandatoryMask.Set(bitLocker.GetFieldIndex(&bitLocker.m_authenticationMode), true);
  const de::Settings read = Read();
  EXPECT_EQ(Value(read.bitlockerFixedDisksSettings.authenticationMode), 0u);
  EXPECT_TRUE(read.bitlockerFixedDisksSettings.allowPasswordFailover.QXPOLV_Val);
  EXPECT_EQ(Flags(read.bitlockerFixedDisksSettings.allowPasswordFailover), std::make_pair(true, false))
      << "failover reads the flags of the authentication mode";

  const struct {
    uint32_t mode;
    bool failover;
    uint32_t product;
  } writes[] = {{0, true, 2}, {0, false, 0}, {1, true, 1}, {1, false, 1}};
  for (const auto write : writes) {
    SCOPED_TRACE(testing::Message() << write.mode << write.failover);
    de::Settings settings;
    settings.bitlockerFixedDisksSettings.authenticationMode = {write.mode, false,
                                                               true};
    settings.bitlockerFixedDisksSettings.allowPasswordFailover = {write.failover, true, false};
    Apply(settings);
    EXPECT_EQ(bitLocker.m_authenticationMode, write.product);
    // The authentication mode keeps its own flags `{false, true}`. Failover's flags `{true,
    // false}` are discarded on apply.
    EXPECT_EQ(Flags(Read().bitlockerFixedDisksSettings.authenticationMode), std::make_pair(false, true))
        << "the flags of failover are not used";
  }
}

TEST_F(DiskEncryptionConverter, ValuesOutsideTheTablesFail) {
  // The expected messages name the offending value and the direction of the conversion, with the
  // compatibility enum spelled in full.
  const std::string compatibility = "enum dremo_settings_compatibility::orvo::DiskEncryption::";
  struct Case {
    const char* name;
    std::function<void(cDiskEncryptionSettings&, de::Settings&)> set;
    bool apply;
    std::string message;
  };
  const Case cases[] = {
      {"fixed-disk mode 3", [](cDiskEncryptionSettings& p, de::Settings&) { p.m_fixedDisks.m_encryptionMode = 3; },
       false,
       "Unsupported value \"3\" for conversion[enum FixedDiskEncryptionModes::Type -> " + compatibility +
           "EncryptionMode]"},
      {"authentication 3", [](cDiskEncryptionSettings& p, de::Settings&) { p.m_bitLocker.m_authenticationMode = 3; },
       false, "Unsupported value \"3\" for conversion[enum AuthenticationModes::Type -> " + compatibility +
                  "AuthenticationMode]"},
      {"rule id type 0",
       [](cDiskEncryptionSettings& p, de::Settings&) {
         cFdeRemovableDiskRule* rule = p.m_removableDisks.m_rules.append();
         ASSERT_NE(rule, nullptr);
         // Product id type 0 has no compatibility counterpart: product types are compatibility
         // types plus one, so product 1 and 2 map to compatibility 0 and 1.
         rule->m_idType = 0;
       },
       false,
       "Unsupported value \"0\" for conversion[enum DiskSerialIDTypes::Type -> " + compatibility + "DeviceIdType]"},
      {"compatibility authentication 2",
       [](cDiskEncryptionSettings&, de::Settings& s) {
         s.bitlockerFixedDisksSettings.authenticationMode.QXPOLV_Val = 2;
       },
       true, "Unsupported value \"2\" for conversion[" + compatibility +
                 "AuthenticationMode -> enum AuthenticationModes::Type]"},
      {"technology 3",
       [](cDiskEncryptionSettings&, de::Settings& s) {
         s.fixedDisksEncryptionTechnology.QXPOLV_Val = 3;
       },
       true, "Unsupported value \"3\" for conversion[" + compatibility +
                 "EncryptionTechnology -> enum EncryptionTechnology::Type]"},
      {"rule id type 2",
       [](cDiskEncryptionSettings&, de::Settings& s) {
         // Compatibility id type 2 would map to product 3, which is outside the table, so the
         // apply side fails.
         s.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_Val.push_back(Rule(u"id", 2, u"name", 0, false));
       },
       true, "Unsupported value \"2\" for conversion[" + compatibility + "DeviceIdType -> enum DiskSerialIDTypes::Type]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recreates the product object for every case, so a rule appended or a mode changed by an
    // earlier case cannot affect a later one.
    Record().m_settingsObject.reset();
    ASSERT_EQ(Record().m_settingsObject.create(cDiskEncryptionSettings::ser_id), 0);
    de::Settings settings;
    c.set(Product(), settings);
    // `RunOperation` captures the failure instead of letting it end the test, so its success flag
    // and message can be checked.
    const Outcome outcome = RunOperation([&] {
      if (c.apply)
        Apply(settings);
      else
        Read();
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(Narrow(outcome.message.data(), outcome.message.size()), c.message);
  }
}

// Each round turns on one password switch alone. Single sign-on is given the flags `{true,
// false}`, and every other field `{false, true}`, so taking flags from any field other than the
// leader shows.
TEST_F(DiskEncryptionConverter, EveryPasswordPolicyFieldTakesTheFlagsOfSingleSignOn) {
  for (const PolicySwitch& change : policy_switches) {
    SCOPED_TRACE(change.name);
    de::Settings settings;
    de::PasswordPolicySettings& policy = settings.varnholtFdeFixedDisksSettings.passwordPolicySettings;
    for (const PolicySwitch& other : policy_switches) policy.*other.field = {false, false, true};
    policy.minimumLength = {8, false, true};
    policy.forceChangePasswordAfterDays = {30, false, true};
    policy.maximumInputAttempts = {5, false, true};
    policy.autoWrapSingleSignOn = {true, false, true};
    (policy.*change.field).QXPOLV_Val = true;
    policy.enableSingleSignOn.QXPOLV_Mnd = true;
    policy.enableSingleSignOn.QXPOLV_ValLck = false;
    // Starts the flag word with all low sixteen bits set, so any bit the apply fails to clear
    // makes the exact comparison fail.
    Product().m_passwordPolicy.m_policyFlags = 0xFFFF;
    Apply(settings);

    const cFdePasswordPolicy& product = Product().m_passwordPolicy;
    EXPECT_EQ(product.m_policyFlags, change.bit);
    EXPECT_EQ(product.m_minimumLength, 8u);
    EXPECT_EQ(product.m_changeAfterDays, 30u);
    EXPECT_EQ(product.m_maximumAttempts, 5u);
    EXPECT_EQ(product.m_autoWrapSingleSignOn, 1u);

    const de::PasswordPolicySettings read = Read().varnholtFdeFixedDisksSettings.passwordPolicySettings;
    for (const PolicySwitch& other : policy_switches) EXPECT_EQ((read.*other.field).QXPOLV_Val, &other == &change);
    // All thirteen fields, numbers included, must read back with the single sign-on flags `(true,
    // false)`, not with the `(false, true)` each was given.
    EXPECT_EQ(PolicyFlags(read), (std::vector<std::pair<bool, bool>>(13, {true, false})));
  }
}

// Works like the password test, but for the inclusion word: `allLocalProfiles.include` leads with
// `(false, true)`, while the others are given `(true, true)`.
TEST_F(DiskEncryptionConverter, EveryIncludeSwitchTakesTheFlagsOfAllLocalProfiles) {
  for (const IncludeSwitch& change : include_switches) {
    SCOPED_TRACE(change.name);
    de::Settings settings;
    de::AccountsGenerationSettings& accounts = settings.varnholtFdeFixedDisksSettings.accountsGenerationSettings;
    for (const IncludeSwitch& other : include_switches) other.field(accounts) = {false, true, true};
    change.field(accounts).QXPOLV_Val = true;
    accounts.allLocalProfiles.include.QXPOLV_Mnd = false;
    accounts.allLocalProfiles.include.QXPOLV_ValLck = true;
    accounts.allLocalProfiles.shouldBeActive = {true, true, false};
    // High bits outside every switch are set beforehand, so the exact comparison proves the apply
    // replaces the whole word.
    Product().m_accounts.m_inclusionFlags = 0xFF00;
    Apply(settings);
    EXPECT_EQ(Product().m_accounts.m_inclusionFlags, change.bit);

    de::Settings read = Read();
    de::AccountsGenerationSettings& back = read.varnholtFdeFixedDisksSettings.accountsGenerationSettings;
    for (const IncludeSwitch& other : include_switches) {
      SCOPED_TRACE(other.name);
      EXPECT_EQ(other.field(back).QXPOLV_Val, &other == &change);
      EXPECT_EQ(Flags(other.field(back)), std::make_pair(false, true));
    }
    // `shouldBeActive` keeps its own flags; only the include switches share those of the leader.
    EXPECT_EQ(Flags(back.allLocalProfiles.shouldBeActive), std::make_pair(true, false));
  }
}

TEST_F(DiskEncryptionConverter, ListsKeepTheirOrderAndRulesKeepTheWordAfterTheIdType) {
  cDiskEncryptionSettings& product = Product();
  cFdeDiskDescriptor* old = product.m_fixedDisks.m_exclusions.append();
  ASSERT_NE(old, nullptr);
  // An existing exclusion with a device name shows that the apply replaces the list rather than
  // appending to it, and that it writes no device names.
  old->m_deviceId.assign(u"OLD", tollen::code_pages::utf16);
  old->m_deviceName.assign(u"Old disk", tollen::code_pages::utf16);

  de::Settings settings;
  for (const char16_t* serial : {u"C", u"A", u"B"})
    settings.varnholtFdeFixedDisksSettings.exclusions.QXPOLV_Val.emplace_back().serialId = serial;
  auto& rules = settings.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_Val;
  // Six rules: compatibility id types 1 then 0, each with modes 0 to 2. Mode 1 gets an empty name
  // and used-space off, so empty and false values also round-trip.
  for (const uint32_t idType : {1u, 0u})
    for (const uint32_t mode : {0u, 1u, 2u})
      rules.push_back(Rule(idType == 0 ? u"USB\\VID_0" : u"USB\\VID_1", idType, mode == 1 ? u"" : u"Name", mode,
                           mode != 1));
  Apply(settings);

  ASSERT_EQ(product.m_fixedDisks.m_exclusions.count(), 3u);
  for (const cFdeDiskDescriptor& disk : product.m_fixedDisks.m_exclusions)
    EXPECT_EQ(disk.m_deviceName.length(), 0u) << "an exclusion's device name is not kept";
  ASSERT_EQ(product.m_removableDisks.m_rules.count(), 6u);
  // Every written rule gets the same value in the word after the id type, whatever the rule holds.
  for (const cFdeRemovableDiskRule& rule : product.m_removableDisks.m_rules) EXPECT_EQ(rule.m_word40, 255u);
  // The first rule's compatibility id type 1 becomes product 2, and its mode 0 becomes product
  // mode 2, the same shift that the mode test shows.
  EXPECT_EQ(product.m_removableDisks.m_rules[0].m_idType, 2u);
  EXPECT_EQ(product.m_removableDisks.m_rules[3].m_idType, 1u);
  EXPECT_EQ(product.m_removableDisks.m_rules[0].m_encryptionMode, 2u);

  const de::Settings read = Read();
  std::vector<std::string> serials;
  for (const de::FixedDiskDescriptor& disk : read.varnholtFdeFixedDisksSettings.exclusions.QXPOLV_Val)
    serials.push_back(Narrow(disk.serialId));
  EXPECT_EQ(serials, (std::vector<std::string>{"C", "A", "B"}));
  const auto& back = read.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_Val;
  ASSERT_EQ(back.size(), rules.size());
  for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(Describe(back[i]), Describe(rules[i]));
}

// Fills both lists first, so the empty apply has something to remove.
TEST_F(DiskEncryptionConverter, EmptyVectorsEmptyTheListsAndStillSetTheirFlags) {
  de::Settings filled;
  filled.varnholtFdeFixedDisksSettings.exclusions.QXPOLV_Val.emplace_back().serialId = u"S";
  filled.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_Val.push_back(Rule(u"id", 0, u"n", 0, true));
  Apply(filled);
  ASSERT_EQ(Product().m_fixedDisks.m_exclusions.count(), 1u);
  ASSERT_EQ(Product().m_removableDisks.m_rules.count(), 1u);

  de::Settings empty;
  // Each empty list gets one flag (exclusions mandatory, rules locked), so the read shows that
  // flags are kept even when no elements are.
  empty.varnholtFdeFixedDisksSettings.exclusions.QXPOLV_Mnd = true;
  empty.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_ValLck = true;
  Apply(empty);
  EXPECT_TRUE(Product().m_fixedDisks.m_exclusions.empty());
  EXPECT_TRUE(Product().m_removableDisks.m_rules.empty());
  const de::Settings read = Read();
  EXPECT_EQ(Flags(read.varnholtFdeFixedDisksSettings.exclusions), std::make_pair(true, false));
  EXPECT_EQ(Flags(read.varnholtFdeRemovableDisksSettings.specificRules), std::make_pair(false, true));
}

TEST_F(DiskEncryptionConverter, SettingsMissingOrOfAnotherTypeFailBeforeAnythingIsTouched) {
  // Runs once with no product object and once with an object of the wipe settings type. Both read
  // and apply must fail, reporting the converter's own source position.
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "no settings" : "wipe settings");
    cTmProfileSettings& record = Record();
    record.m_settingsObject.reset();
    if (!missing) {
      ASSERT_EQ(record.m_settingsObject.create(cWipeSettings::ser_id), 0);
      static_cast<cWipeSettings*>(record.m_settingsObject.get())->m_wipeAlgorithm = 1;
    }
    const Outcome read = RunOperation([&] { Read(); });
    EXPECT_EQ(read.file, converter_file);
    EXPECT_EQ(read.line, 398);
    const Outcome applied = RunOperation([&] { Apply(Sample()); });
    EXPECT_EQ(applied.file, converter_file);
    EXPECT_EQ(applied.line, 417);
    if (!missing) {
      // The foreign object's field is still 1 after the failed apply, so the type check comes
      // before any write.
      EXPECT_EQ(static_cast<cWipeSettings*>(record.m_settingsObject.get())->m_wipeAlgorithm, 1u);
    }
  }
}

TEST_F(DiskEncryptionConverter, AHeapThatCannotHoldTheRuleListFailsTheApplyAndKeepsTheOldRules) {
  de::Settings settings;
  auto& rules = settings.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_Val;
  rules.push_back(Rule(u"USB\\VID_1", 1, u"First", 0, true));
  rules.push_back(Rule(u"USB\\VID_2", 1, u"Second", 2, false));
  cVector<cFdeRemovableDiskRule>& product = Product().m_removableDisks.m_rules;
  // Resets the product to one old rule before each run, so every failure point starts from the
  // same list.
  const auto fresh = [&] {
    ASSERT_EQ(product.clear(), 0);
    cFdeRemovableDiskRule* old = product.append();
    ASSERT_NE(old, nullptr);
    old->m_deviceId.assign(u"OLD", tollen::code_pages::utf16);
  };
  // The allocator is made to fail at each allocation in turn. The third callable expects the
  // single old rule to survive a failed apply, and the fourth expects the two new rules after a
  // successful one.
  ForEachAllocationFailure(
      host_.allocator.get(), fresh, [&] { Apply(settings); },
      [&] {
        ASSERT_EQ(product.count(), 1u);
        EXPECT_EQ(Narrow(product[0].m_deviceId), "OLD");
      },
      [&] {
        ASSERT_EQ(product.count(), 2u);
        EXPECT_EQ(Narrow(product[1].m_deviceName), "Second");
      });
}

TEST_F(DiskEncryptionConverter, TheDispatchAppliesAndReadsTheWholeStructure) {
  // Applies through the real manager, so the converter is reached by its structure id rather than
  // called directly.
  dremo_settings_compatibility::SettingsManager manager = RealManager(4);
  const qor::any_struct_t applied = Holding(settings_id, Sample());
  const auto profiles = manager.ApplySettings(applied, store_);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), profile_name);
  EXPECT_EQ(std::string(profiles[0].type.data(), profiles[0].type.size()), "fde");
  EXPECT_EQ(store_.written, std::vector<std::string>{profile_name});
  // Sample's mode 0 with failover on is stored as product mode 2.
  EXPECT_EQ(Product().m_bitLocker.m_authenticationMode, 2u);

  // Reading back through the manager must reproduce the applied structure exactly. This holds only
  // because `Sample()` gives shared-flag fields the flags of their leader. The save count stays 0,
  // because applying writes the record without saving the store.
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));
  EXPECT_EQ(store_.saves, 0u);
}

}  // namespace
