/*
 * Converts the disk-encryption settings of the converter's own profile between the product
 * structure cDiskEncryptionSettings and the compatibility DiskEncryption::Settings, in both
 * directions. GetSettings fetches the structure and fills each compatibility section through a
 * Read helper. ApplySettings fetches it for write and walks the same sections in the same order
 * through Write helpers. Enumerations cross through the row tables below, product flag words are
 * split into separate switches or built from them, and mandatory and locked flags travel with each
 * value. The password policy has no flags of its own, so both of its helpers take the enclosing
 * structure's context rather than the policy alone.
 */
#include "converters/disk_encryption_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_frame.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Source name and call-site numbers handed to the settings fetches and list builds below, so that
// a failure there carries a location.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/disk_encryption_settings_converter";
constexpr int32_t read_settings_line = 398;
constexpr int32_t write_settings_line = 417;
constexpr int32_t exclusions_line = 452;
constexpr int32_t rules_line = 471;

// Compatibility type name shared by the fixed-disk and removable-disk mode tables, which differ
// only in their product type name.
constexpr const char* encryption_mode_type = "enum dremo_settings_compatibility::orvo::DiskEncryption::EncryptionMode";

// Rows are {product, compatibility}: product 0 reads as compatibility 1, product 1 as 2 and
// product 2 as 0, and writing goes the other way, so compatibility 2 is stored as product 1.
constexpr EnumRow mode_rows[] = {{0, 1}, {1, 2}, {2, 0}};
constexpr EnumTable fixed_disk_mode_table = {mode_rows, "enum FixedDiskEncryptionModes::Type", encryption_mode_type};
constexpr EnumTable specific_disk_mode_table = {mode_rows, "enum SpecificDiskEncryptionModes::Type",
                                                encryption_mode_type};
// Product mode 2 stands for compatibility mode 0 with password failover allowed.
constexpr uint32_t password_failover_mode = 2;
// Product values 0 and 2 both read as compatibility 0, so the mode alone cannot tell them apart.
// ReadBitLocker carries the difference as allowPasswordFailover, and WriteBitLocker restores
// product value 2 from it.
constexpr EnumRow authentication_rows[] = {{0, 0}, {1, 1}, {password_failover_mode, 0}};
constexpr EnumTable authentication_table = {authentication_rows, "enum AuthenticationModes::Type",
                                            "enum dremo_settings_compatibility::orvo::DiskEncryption::AuthenticationMode"};
// Technology values cross unchanged, but the table still limits them to 0, 1 and 2.
constexpr EnumRow technology_rows[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr EnumTable technology_table = {
    technology_rows, "enum EncryptionTechnology::Type",
    "enum dremo_settings_compatibility::orvo::DiskEncryption::EncryptionTechnology"};
// Product id types start at 1: product 1 reads as compatibility 0 and product 2 as compatibility
// 1.
constexpr EnumRow device_id_type_rows[] = {{1, 0}, {2, 1}};
constexpr EnumTable device_id_type_table = {device_id_type_rows, "enum DiskSerialIDTypes::Type",
                                            "enum dremo_settings_compatibility::orvo::DiskEncryption::DeviceIdType"};

// The account groups in the inclusion flag word.
constexpr uint32_t include_all_local_profiles = 0x01;
constexpr uint32_t include_domain_local_profiles = 0x02;
constexpr uint32_t include_all_local_users = 0x04;
constexpr uint32_t include_local_administrator = 0x08;
constexpr uint32_t include_host_manager = 0x10;
constexpr uint32_t include_active_users = 0x20;
constexpr uint32_t include_service_account = 0x40;

// The switches of the password policy's flag word.
constexpr uint32_t policy_check_complexity = 0x01;
constexpr uint32_t policy_capital_symbols = 0x02;
constexpr uint32_t policy_digits = 0x04;
constexpr uint32_t policy_special_symbols = 0x08;
constexpr uint32_t policy_deny_previous_password = 0x10;
constexpr uint32_t policy_force_change = 0x20;
constexpr uint32_t policy_limit_input_attempts = 0x40;
constexpr uint32_t policy_ask_active_user = 0x80;
constexpr uint32_t policy_single_sign_on = 0x100;

// These wrap ConvertEnum for one direction each. They serve list elements, whose members are bare
// values without policy flags.
uint32_t ToProduct(const EnumTable& table, uint32_t value) {
  return ConvertEnum(table, ConversionDirection::CompatibilityToProduct, value);
}
uint32_t ToCompatibility(const EnumTable& table, uint32_t value) {
  return ConvertEnum(table, ConversionDirection::ProductToCompatibility, value);
}

// Pairs a value computed outside the field with the given field's mandatory and locked flags. It
// serves values that have no field of their own.
template <typename T, typename S, typename M>
PolicyValue<T> WithFlagsOf(T value, const tq_qor::FieldRef<S, M>& field) {
  return PolicyValue<T>{value, field.mandatory(), field.locked()};
}

// Returns the bit when the switch is on and 0 otherwise. The switch's mandatory and locked flags
// are dropped, so callers must set the flag word's flags separately.
uint32_t FlagIf(const PolicyValue<qor::bool_t>& value, uint32_t flag) { return value.QXPOLV_Val ? flag : 0; }

// --- GetSettings ---

void ReadFixedDisks(DiskEncryption::VarnholtFdeFixedDisksSettings& out, cFdeFixedDisksSettings& product) {
  // Field references from this context carry this structure's mandatory and locked bits for each
  // member. Each Read call takes the value together with those bits.
  tq_qor::StructContext<cFdeFixedDisksSettings> structure(product);
  ReadPolicyEnum(out.encryptionMode, structure.Field(product.m_encryptionMode), fixed_disk_mode_table);
  ReadPolicyValue(out.encryptOnlyUsedSpace, structure.Field(product.m_encryptOnlyUsedSpace));
  ReadPolicyValue(out.useUsbLegacySupport, structure.Field(product.m_useUsbLegacySupport));
  ReadPolicyValue(out.addAccountsForProfiles, structure.Field(product.m_addAccountsForProfiles));
  // ReadProductList fills only the elements, so the list's mandatory and locked flags are copied
  // from this field reference afterwards.
  const auto exclusions = structure.Field(product.m_exclusions);
  ReadProductList(out.exclusions.QXPOLV_Val, product.m_exclusions,
                  [](const cFdeDiskDescriptor& from, DiskEncryption::FixedDiskDescriptor& to) {
                    detail::LoadText(from.m_deviceId, to.serialId);
                  });
  out.exclusions.QXPOLV_Mnd = exclusions.mandatory();
  out.exclusions.QXPOLV_ValLck = exclusions.locked();
}

void ReadPreboot(DiskEncryption::PrebootSettings& out, cFdePrebootSettings& product) {
  tq_qor::StructContext<cFdePrebootSettings> structure(product);
  ReadPolicyValue(out.saveUserName, structure.Field(product.m_saveUserName));
  ReadPolicyValue(out.logonText, structure.Field(product.m_logonText));
  ReadPolicyValue(out.passwordChangeText, structure.Field(product.m_passwordChangeText));
  ReadPolicyValue(out.passwordRecoveryText, structure.Field(product.m_passwordRecoveryText));
}

void ReadAccounts(DiskEncryption::AccountsGenerationSettings& out, cFdeAccountsSettings& product) {
  tq_qor::StructContext<cFdeAccountsSettings> structure(product);
  // One product word holds seven include switches. Each ReadPolicyFlag below takes its bit from
  // this word and the flags of this one field, while the activity members between them are fields
  // of their own.
  const auto inclusion = structure.Field(product.m_inclusionFlags);
  ReadPolicyValue(out.enableInclusion, structure.Field(product.m_enableInclusion));
  ReadPolicyFlag(out.allLocalProfiles.include, inclusion, include_all_local_profiles);
  ReadPolicyValue(out.allLocalProfiles.shouldBeActive, structure.Field(product.m_allLocalProfilesActive));
  ReadPolicyValue(out.allLocalProfiles.lastActivityDays, structure.Field(product.m_allLocalProfilesDays));
  ReadPolicyFlag(out.domainLocalProfiles.include, inclusion, include_domain_local_profiles);
  ReadPolicyValue(out.domainLocalProfiles.shouldBeActive, structure.Field(product.m_domainLocalProfilesActive));
  ReadPolicyValue(out.domainLocalProfiles.lastActivityDays, structure.Field(product.m_domainLocalProfilesDays));
  ReadPolicyFlag(out.allLocalUsers.include, inclusion, include_all_local_users);
  ReadPolicyValue(out.allLocalUsers.shouldBeActive, structure.Field(product.m_allLocalUsersActive));
  ReadPolicyValue(out.allLocalUsers.lastActivityDays, structure.Field(product.m_allLocalUsersDays));
  ReadPolicyFlag(out.includeLocalAdministrator, inclusion, include_local_administrator);
  ReadPolicyFlag(out.includeHostManager, inclusion, include_host_manager);
  ReadPolicyFlag(out.includeActiveUsers, inclusion, include_active_users);
  ReadPolicyFlag(out.includeServiceAccount, inclusion, include_service_account);
  ReadPolicyValue(out.serviceAccountName, structure.Field(product.m_serviceAccountName));
}

// The policy has no masks of its own: every field takes the bits of its member in the
// enclosing settings, which are those of the member's first field.
void ReadPasswordPolicy(DiskEncryption::PasswordPolicySettings& out,
                        tq_qor::StructContext<cDiskEncryptionSettings>& settings) {
  // Raw values come straight from the policy member. Their flags come from the flag-word field,
  // whose bits, per the comment above, are those of the whole policy member.
  const cFdePasswordPolicy& policy = settings.structure().m_passwordPolicy;
  const auto flags = settings.Field(settings.structure().m_passwordPolicy.m_policyFlags);
  ReadPolicyFlag(out.enableSingleSignOn, flags, policy_single_sign_on);
  // autoWrapSingleSignOn is a separate member rather than a bit of the flag word, but it still
  // takes the flag word's flags.
  out.autoWrapSingleSignOn = WithFlagsOf<qor::bool_t>(policy.m_autoWrapSingleSignOn != 0, flags);
  ReadPolicyFlag(out.askActiveUserToChangeDefaultPassword, flags, policy_ask_active_user);
  ReadPolicyFlag(out.checkComplexity, flags, policy_check_complexity);
  // Numeric members are copied as they are: a minimum length of 8 reads as 8, with whatever
  // mandatory and locked bits the flag word has.
  out.minimumLength = WithFlagsOf(policy.m_minimumLength, flags);
  ReadPolicyFlag(out.forceUseCapitalSymbols, flags, policy_capital_symbols);
  ReadPolicyFlag(out.forceUseDigits, flags, policy_digits);
  ReadPolicyFlag(out.forceUseSpecialSymbols, flags, policy_special_symbols);
  ReadPolicyFlag(out.denyPreviousPasswordUsage, flags, policy_deny_previous_password);
  ReadPolicyFlag(out.forceChange, flags, policy_force_change);
  out.forceChangePasswordAfterDays = WithFlagsOf(policy.m_changeAfterDays, flags);
  ReadPolicyFlag(out.limitInputAttempts, flags, policy_limit_input_attempts);
  out.maximumInputAttempts = WithFlagsOf(policy.m_maximumAttempts, flags);
}

void ReadBitLocker(DiskEncryption::BitLockerFixedDisksSettings& out, cBitLockerFixedDisksSettings& product) {
  tq_qor::StructContext<cBitLockerFixedDisksSettings> structure(product);
  // Kept in a variable so that allowPasswordFailover below can share the authentication mode's
  // flags.
  const auto authentication = structure.Field(product.m_authenticationMode);
  ReadPolicyEnum(out.encryptionMode, structure.Field(product.m_encryptionMode), fixed_disk_mode_table);
  ReadPolicyEnum(out.authenticationMode, authentication, authentication_table);
  ReadPolicyValue(out.usePin, structure.Field(product.m_usePin));
  ReadPolicyValue(out.allowEnhancedPin, structure.Field(product.m_allowEnhancedPin));
  // True only when the product stores 2. Since authenticationMode above shows 0 for that same
  // value, product 2 reads as mode 0 with failover and product 0 reads as mode 0 without it.
  out.allowPasswordFailover =
      WithFlagsOf<qor::bool_t>(product.m_authenticationMode == password_failover_mode, authentication);
  ReadPolicyValue(out.allowInputProtectorsOnSlates, structure.Field(product.m_allowInputProtectorsOnSlates));
  ReadPolicyValue(out.useHardwareEncryption, structure.Field(product.m_useHardwareEncryption));
  ReadPolicyValue(out.encryptOnlyUsedSpace, structure.Field(product.m_encryptOnlyUsedSpace));
  ReadPolicyValue(out.minimumPinLength, structure.Field(product.m_minimumPinLength));
  ReadPolicyValue(out.minimumPasswordLength, structure.Field(product.m_minimumPasswordLength));
  ReadPolicyValue(out.autoRenewPassword, structure.Field(product.m_autoRenewPassword));
  ReadPolicyValue(out.autoRenewPasswordDays, structure.Field(product.m_autoRenewPasswordDays));
  ReadPolicyValue(out.autoRenewRecovery, structure.Field(product.m_autoRenewRecovery));
  ReadPolicyValue(out.autoRenewRecoveryDays, structure.Field(product.m_autoRenewRecoveryDays));
}

// Rule elements carry no flags, so the enums convert through the bare wrappers and the product's
// flag byte becomes a bool.
void ReadRule(const cFdeRemovableDiskRule& from, DiskEncryption::RemovableDiskEncryptionRule& to) {
  detail::LoadText(from.m_deviceId, to.deviceId);
  detail::LoadText(from.m_deviceName, to.deviceName);
  // Example: product id type 2 becomes compatibility 1, and product encryption mode 0 becomes
  // compatibility 1.
  to.deviceIdType = ToCompatibility(device_id_type_table, from.m_idType);
  to.encryptionMode = ToCompatibility(specific_disk_mode_table, from.m_encryptionMode);
  to.encryptOnlyUsedSpace = from.m_encryptOnlyUsedSpace != 0;
}

void ReadRemovableDisks(DiskEncryption::VarnholtFdeRemovableDisksSettings& out, cFdeRemovableDisksSettings& product) {
  tq_qor::StructContext<cFdeRemovableDisksSettings> structure(product);
  ReadPolicyEnum(out.encryptionMode, structure.Field(product.m_encryptionMode), specific_disk_mode_table);
  ReadPolicyValue(out.encryptOnlyUsedSpace, structure.Field(product.m_encryptOnlyUsedSpace));
  ReadPolicyValue(out.enableDelayedRecoveryDelivering, structure.Field(product.m_delayedRecoveryDelivering));
  const auto rules = structure.Field(product.m_rules);
  ReadProductList(out.specificRules.QXPOLV_Val, product.m_rules, &ReadRule);
  out.specificRules.QXPOLV_Mnd = rules.mandatory();
  out.specificRules.QXPOLV_ValLck = rules.locked();
}

// --- ApplySettings ---

void WriteFixedDisks(cFdeFixedDisksSettings& product, const DiskEncryption::VarnholtFdeFixedDisksSettings& in) {
  // Mirrors ReadFixedDisks member for member, writing each value with its mandatory and locked
  // flags.
  tq_qor::StructContext<cFdeFixedDisksSettings> structure(product);
  WritePolicyEnum(structure.Field(product.m_encryptionMode), in.encryptionMode, fixed_disk_mode_table);
  WritePolicyValue(structure.Field(product.m_encryptOnlyUsedSpace), in.encryptOnlyUsedSpace);
  WritePolicyValue(structure.Field(product.m_useUsbLegacySupport), in.useUsbLegacySupport);
  WritePolicyValue(structure.Field(product.m_addAccountsForProfiles), in.addAccountsForProfiles);
  // An exclusion names its disk by serial alone: the device name is left empty.
  BuildProductList(
      product.m_exclusions, in.exclusions.QXPOLV_Val,
      [](const DiskEncryption::FixedDiskDescriptor& from, cFdeDiskDescriptor& to) {
        detail::StoreText(from.serialId, to.m_deviceId);
      },
      {source_file, exclusions_line});
  // The flags are set only after the build, so a throw while building leaves the list's flags as
  // they were.
  SetPolicyFlags(structure.Field(product.m_exclusions), in.exclusions.QXPOLV_Mnd, in.exclusions.QXPOLV_ValLck);
}

void WritePreboot(cFdePrebootSettings& product, const DiskEncryption::PrebootSettings& in) {
  tq_qor::StructContext<cFdePrebootSettings> structure(product);
  WritePolicyValue(structure.Field(product.m_saveUserName), in.saveUserName);
  WritePolicyValue(structure.Field(product.m_logonText), in.logonText);
  WritePolicyValue(structure.Field(product.m_passwordChangeText), in.passwordChangeText);
  WritePolicyValue(structure.Field(product.m_passwordRecoveryText), in.passwordRecoveryText);
}

// The seven include switches share one flag word, which takes the flags of the first.
void WriteAccounts(cFdeAccountsSettings& product, const DiskEncryption::AccountsGenerationSettings& in) {
  tq_qor::StructContext<cFdeAccountsSettings> structure(product);
  // enableInclusion is its own member and is written before the flag word is composed.
  WritePolicyValue(structure.Field(product.m_enableInclusion), in.enableInclusion);
  // Example: with allLocalProfiles and includeHostManager on and the rest off, the word is 0x01 |
  // 0x10 = 0x11.
  const uint32_t inclusion = FlagIf(in.allLocalProfiles.include, include_all_local_profiles) |
                             FlagIf(in.domainLocalProfiles.include, include_domain_local_profiles) |
                             FlagIf(in.allLocalUsers.include, include_all_local_users) |
                             FlagIf(in.includeLocalAdministrator, include_local_administrator) |
                             FlagIf(in.includeHostManager, include_host_manager) |
                             FlagIf(in.includeActiveUsers, include_active_users) |
                             FlagIf(in.includeServiceAccount, include_service_account);
  // The mandatory and locked bits of the other six switches are stored nowhere.
  const PolicyValue<qor::bool_t>& first = in.allLocalProfiles.include;
  WritePolicyValue(structure.Field(product.m_inclusionFlags),
                   PolicyValue<uint32_t>{inclusion, first.QXPOLV_Mnd, first.QXPOLV_ValLck});
  // The per-group activity members are fields of their own and keep their own flags.
  WritePolicyValue(structure.Field(product.m_allLocalProfilesActive), in.allLocalProfiles.shouldBeActive);
  WritePolicyValue(structure.Field(product.m_allLocalProfilesDays), in.allLocalProfiles.lastActivityDays);
  WritePolicyValue(structure.Field(product.m_domainLocalProfilesActive), in.domainLocalProfiles.shouldBeActive);
  WritePolicyValue(structure.Field(product.m_domainLocalProfilesDays), in.domainLocalProfiles.lastActivityDays);
  WritePolicyValue(structure.Field(product.m_allLocalUsersActive), in.allLocalUsers.shouldBeActive);
  WritePolicyValue(structure.Field(product.m_allLocalUsersDays), in.allLocalUsers.lastActivityDays);
  WritePolicyValue(structure.Field(product.m_serviceAccountName), in.serviceAccountName);
}

// The policy is replaced as a whole and every one of its fields takes the flags of the
// single sign-on switch.
void WritePasswordPolicy(tq_qor::StructContext<cDiskEncryptionSettings>& settings,
                         const DiskEncryption::PasswordPolicySettings& in) {
  // Values go straight into the policy without WritePolicyValue, so no per-field flags are
  // written. The single SetPolicyFlags call at the end covers the whole member.
  cFdePasswordPolicy& policy = settings.structure().m_passwordPolicy;
  // Nine switches form the word, and autoWrapSingleSignOn goes into its own member below rather
  // than into a bit. Example: single sign-on plus check complexity gives 0x100 | 0x01 = 0x101.
  policy.m_policyFlags = FlagIf(in.enableSingleSignOn, policy_single_sign_on) |
                         FlagIf(in.askActiveUserToChangeDefaultPassword, policy_ask_active_user) |
                         FlagIf(in.checkComplexity, policy_check_complexity) |
                         FlagIf(in.forceUseCapitalSymbols, policy_capital_symbols) |
                         FlagIf(in.forceUseDigits, policy_digits) |
                         FlagIf(in.forceUseSpecialSymbols, policy_special_symbols) |
                         FlagIf(in.denyPreviousPasswordUsage, policy_deny_previous_password) |
                         FlagIf(in.forceChange, policy_force_change) |
                         FlagIf(in.limitInputAttempts, policy_limit_input_attempts);
  // Only the values of the numeric members are taken; their own mandatory and locked bits are
  // ignored.
  policy.m_minimumLength = in.minimumLength.QXPOLV_Val;
  policy.m_changeAfterDays = in.forceChangePasswordAfterDays.QXPOLV_Val;
  policy.m_maximumAttempts = in.maximumInputAttempts.QXPOLV_Val;
  policy.m_autoWrapSingleSignOn = in.autoWrapSingleSignOn.QXPOLV_Val ? 1 : 0;
  // Flags are set on the whole policy field. ReadPasswordPolicy later finds them through the flag
  // word, the policy's first field.
  SetPolicyFlags(settings.Field(policy), in.enableSingleSignOn.QXPOLV_Mnd, in.enableSingleSignOn.QXPOLV_ValLck);
}

void WriteBitLocker(cBitLockerFixedDisksSettings& product, const DiskEncryption::BitLockerFixedDisksSettings& in) {
  tq_qor::StructContext<cBitLockerFixedDisksSettings> structure(product);
  WritePolicyEnum(structure.Field(product.m_encryptionMode), in.encryptionMode, fixed_disk_mode_table);
  // Whatever product value compatibility 0 maps to here, the next step replaces it with 2 when
  // failover is allowed.
  WritePolicyEnum(structure.Field(product.m_authenticationMode), in.authenticationMode, authentication_table);
  // The test is on the compatibility value, not on the product value just written, so with mode 1
  // a set failover switch is dropped. The raw store keeps the flags that WritePolicyEnum took from
  // authenticationMode, and allowPasswordFailover's own flags are not stored.
  if (static_cast<uint32_t>(in.authenticationMode.QXPOLV_Val) == 0 && in.allowPasswordFailover.QXPOLV_Val)
    product.m_authenticationMode = password_failover_mode;
  WritePolicyValue(structure.Field(product.m_usePin), in.usePin);
  WritePolicyValue(structure.Field(product.m_allowEnhancedPin), in.allowEnhancedPin);
  WritePolicyValue(structure.Field(product.m_allowInputProtectorsOnSlates), in.allowInputProtectorsOnSlates);
  WritePolicyValue(structure.Field(product.m_useHardwareEncryption), in.useHardwareEncryption);
  WritePolicyValue(structure.Field(product.m_encryptOnlyUsedSpace), in.encryptOnlyUsedSpace);
  WritePolicyValue(structure.Field(product.m_minimumPinLength), in.minimumPinLength);
  WritePolicyValue(structure.Field(product.m_minimumPasswordLength), in.minimumPasswordLength);
  WritePolicyValue(structure.Field(product.m_autoRenewPassword), in.autoRenewPassword);
  WritePolicyValue(structure.Field(product.m_autoRenewPasswordDays), in.autoRenewPasswordDays);
  WritePolicyValue(structure.Field(product.m_autoRenewRecovery), in.autoRenewRecovery);
  WritePolicyValue(structure.Field(product.m_autoRenewRecoveryDays), in.autoRenewRecoveryDays);
}

// The product word that follows the id type keeps the value it is constructed with.
void WriteRule(const DiskEncryption::RemovableDiskEncryptionRule& from, cFdeRemovableDiskRule& to) {
  detail::StoreText(from.deviceId, to.m_deviceId);
  detail::StoreText(from.deviceName, to.m_deviceName);
  // Example: compatibility id type 0 is stored as product 1, and compatibility mode 2 is stored as
  // product 1.
  to.m_idType = ToProduct(device_id_type_table, from.deviceIdType);
  to.m_encryptionMode = ToProduct(specific_disk_mode_table, from.encryptionMode);
  to.m_encryptOnlyUsedSpace = from.encryptOnlyUsedSpace ? 1 : 0;
}

void WriteRemovableDisks(cFdeRemovableDisksSettings& product,
                         const DiskEncryption::VarnholtFdeRemovableDisksSettings& in) {
  tq_qor::StructContext<cFdeRemovableDisksSettings> structure(product);
  WritePolicyEnum(structure.Field(product.m_encryptionMode), in.encryptionMode, specific_disk_mode_table);
  WritePolicyValue(structure.Field(product.m_encryptOnlyUsedSpace), in.encryptOnlyUsedSpace);
  WritePolicyValue(structure.Field(product.m_delayedRecoveryDelivering), in.enableDelayedRecoveryDelivering);
  BuildProductList(product.m_rules, in.specificRules.QXPOLV_Val, &WriteRule, {source_file, rules_line});
  // As with the exclusions, the list's flags are set only after a successful build.
  SetPolicyFlags(structure.Field(product.m_rules), in.specificRules.QXPOLV_Mnd, in.specificRules.QXPOLV_ValLck);
}

}  // namespace

// The profile is fixed by the converter type through OwnProfile.
ProfileInfo DiskEncryptionSettingsConverter::GetProfileInfo() { return OwnProfile<DiskEncryptionSettingsConverter>(); }

// Binds GetSettings to the converter's own profile, for callers that do not supply a profile.
DiskEncryption::Settings DiskEncryptionSettingsConverter::GetSettingsThunk(DiskEncryptionSettingsConverter& converter,
                                                                           IProfileSettingsAccess& access) {
  const ProfileInfo profile = GetProfileInfo();
  return GetSettings(converter, access, profile);
}

DiskEncryption::Settings DiskEncryptionSettingsConverter::GetSettings(DiskEncryptionSettingsConverter&,
                                                                      IProfileSettingsAccess& access,
                                                                      const ProfileInfo& profile) {
  // Fetches the structure for reading; the location identifies this call in failures.
  cDiskEncryptionSettings& product = compatibility_layer::GetSettings<cDiskEncryptionSettings>(
      access, profile.name, {source_file, read_settings_line});
  DiskEncryption::Settings settings;
  tq_qor::StructContext<cDiskEncryptionSettings> structure(product);
  // The technology is a top-level member. The sections below follow the same order in which
  // ApplySettings writes them.
  ReadPolicyEnum(settings.fixedDisksEncryptionTechnology, structure.Field(product.m_technology), technology_table);
  DiskEncryption::VarnholtFdeFixedDisksSettings& fixed = settings.varnholtFdeFixedDisksSettings;
  ReadFixedDisks(fixed, product.m_fixedDisks);
  ReadPreboot(fixed.prebootSettings, product.m_preboot);
  ReadAccounts(fixed.accountsGenerationSettings, product.m_accounts);
  // Passes the enclosing context rather than m_passwordPolicy, because the policy's flags are
  // those of its member in this structure.
  ReadPasswordPolicy(fixed.passwordPolicySettings, structure);
  ReadBitLocker(settings.bitlockerFixedDisksSettings, product.m_bitLocker);
  ReadRemovableDisks(settings.varnholtFdeRemovableDisksSettings, product.m_removableDisks);
  return settings;
}

// The converter argument is unused. Unlike GetSettings, which takes a profile, this always writes
// the converter's own profile.
void DiskEncryptionSettingsConverter::ApplySettings(DiskEncryptionSettingsConverter&,
                                                    const DiskEncryption::Settings& settings,
                                                    IProfileSettingsAccess& access) {
  cDiskEncryptionSettings& product = compatibility_layer::GetSettingsForWrite<cDiskEncryptionSettings>(
      access, GetProfileInfo().name, {source_file, write_settings_line});
  tq_qor::StructContext<cDiskEncryptionSettings> structure(product);
  WritePolicyEnum(structure.Field(product.m_technology), settings.fixedDisksEncryptionTechnology, technology_table);
  const DiskEncryption::VarnholtFdeFixedDisksSettings& fixed = settings.varnholtFdeFixedDisksSettings;
  WriteFixedDisks(product.m_fixedDisks, fixed);
  WritePreboot(product.m_preboot, fixed.prebootSettings);
  WriteAccounts(product.m_accounts, fixed.accountsGenerationSettings);
  // The policy helper writes through the enclosing context so that it can set the flags of the
  // whole policy member.
  WritePasswordPolicy(structure, fixed.passwordPolicySettings);
  WriteBitLocker(product.m_bitLocker, settings.bitlockerFixedDisksSettings);
  WriteRemovableDisks(product.m_removableDisks, settings.varnholtFdeRemovableDisksSettings);
}

}  // namespace dremo_settings_compatibility::orvo
