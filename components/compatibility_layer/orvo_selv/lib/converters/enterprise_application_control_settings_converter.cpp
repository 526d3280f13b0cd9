/*
 * Converts a profile's application-control component settings to and from the compatibility
 * Settings record, and converts rule lists between compatibility rule records and rules XML.
 * GetSettings and ApplySettings look the profile up through the profile access and require its
 * component settings to be cEntAppControlSettings. They then copy each policy value field by
 * field, sending the three stored rule lists through LoadEacRules and StoreEacRules. For rule
 * records, constexpr tables of member pointers mark each field as an enum, text, flag or plain
 * number, and two generic walkers apply those tables in either direction. Per-record overloads add
 * nested versions, principals and criteria, and ConvertEacRulesToXml and ConvertXmlToEacRules wrap
 * these conversions around the app-control XML writer and reader.
 */
#include "converters/enterprise_application_control_settings_converter.h"

#include <windows.h>

#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include "appcontrol/xml/eac_xml_reader.h"
#include "appcontrol/xml/eac_xml_writer.h"
#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/eac_rules_storage.h"
#include "qor/exception/exception.h"
#include "qor/tollen_result.h"
#include "qor/win32_result.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using namespace EnterpriseApplicationControl;

// converter_file and the numbers below go into the exceptions thrown by failed checks. Each check
// site passes its own number, so a report can tell which check failed.
constexpr const char* converter_file =
    "components/compatibility_layer/orvo_selv/lib/converters/enterprise_application_control_settings_converter";
constexpr int32_t null_sid_line = 137;
constexpr int32_t rules_reserve_line = 422;
constexpr int32_t settings_for_reading_line = 454;
constexpr int32_t settings_for_writing_line = 525;

// The null identifier that an account name comes back with: the XML keeps no identifier
// beside a name.
constexpr char16_t null_sid[] = u"S-1-0-0";

// m_applyRulesTo: what the rules apply to.
constexpr uint32_t executable_files = 1;
// The two switches are separate bits that combine by OR: 1 alone, 2 alone, or 3 for both.
constexpr uint32_t scripts_and_msi_packages = 2;

// Every table maps each value to itself.
#define EAC_ENUM(name) "enum dremo_settings_compatibility::orvo::EnterpriseApplicationControl::" name
// Besides the values it allows, each table names the product-side type and the compatibility enum
// type. ConvertEnum is given the table and a direction.
constexpr EnumTable test_mode_table{same_values<0, 1>, "int", EAC_ENUM("TestMode")};
constexpr EnumTable module_control_table{same_values<0, 1>, "int", EAC_ENUM("ModuleControlMode")};
constexpr EnumTable rule_usage_strategy_table{same_values<0, 1>, "int", EAC_ENUM("RuleUsageStrategy")};
constexpr EnumTable rule_state_table{same_values<0, 1, 2>, "enum app_ctrl::Rule::State::Enum", EAC_ENUM("RuleState")};
constexpr EnumTable software_version_operation_table{same_values<0, 1, 2, 3, 4, 5, 6, 7, 8, 9>,
                                                     "enum fc::SoftwareVersionOperation::Choice",
                                                     EAC_ENUM("SoftwareVersionOperation")};
constexpr EnumTable integer_operation_table{same_values<0, 1, 2, 3, 4, 5>, "enum IntegerOperationType",
                                            EAC_ENUM("IntegerOperationType")};
constexpr EnumTable yelt_status_table{
    same_values<0, 1, 2, 3, 4>, "enum cEntAppControlCriterionFileInfo::YeltStatusType", EAC_ENUM("YeltStatusType")};
constexpr EnumTable inclusion_type_table{same_values<0, 1>, "enum cEntAppControlCriterion::InclusionType",
                                         EAC_ENUM("InclusionType")};
constexpr EnumTable criterion_type_table{same_values<0, 1, 2, 3, 4, 5>, "enum cEntAppControlCriterion::CriterionType",
                                         EAC_ENUM("CriterionType")};
constexpr EnumTable storage_type_table{
    same_values<0, 1>, "enum app_ctrl::CategoryStorageTypeExpression::StorageType::Enum", EAC_ENUM("StorageType")};
constexpr EnumTable string_operation_table{same_values<0, 1, 2, 3, 4, 5, 6>, "enum StringOperationType",
                                           EAC_ENUM("StringOperationType")};
// Unlike the other tables, which start at 0, this one allows only 1, 2 and 3.
constexpr EnumTable application_type_table{same_values<3, 1, 2>, "int", EAC_ENUM("ApplicationType")};
#undef EAC_ENUM

// --- The profile's component settings ---

ProfileInfo OwnProfile() {
  // The first row of the converter's dependent-profile table is taken as its own profile. The
  // installed flag of the ProfileInfo built here is always false.
  const DependentProfileRow& row =
      ConverterTraits<EnterpriseApplicationControlSettingsConverter>::dependent_profiles[0];
  return ProfileInfo(qor::string8_t(row.name), qor::string8_t(row.type), row.required, false);
}

// Throws CheckFailedException with the caller's tag when the profile has no settings object or
// holds one not based on cEntAppControlSettings. The static_cast below therefore only ever sees a
// matching object.
cEntAppControlSettings& ComponentSettings(cTmProfileInfo& profile, int32_t line) {
  cSerStruct* const settings = profile.m_settings.m_settingsObject.get();
  if (settings == nullptr || !settings->IsBasedOn(cEntAppControlSettings::ser_id))
    throw qor::CheckFailedException(converter_file, line);
  return static_cast<cEntAppControlSettings&>(*settings);
}

using StoredRules = tq_qor::FieldRef<cEntAppControlSettings, cVector<cEntAppControlRulesBlob>>;

// The value goes through LoadEacRules with the converter's tracer, and the mandatory and locked
// flags are copied unchanged beside it.
void ReadStoredRules(PolicyValue<qor::blob_t>& out, const StoredRules& field,
                     const qor::objptr_t<qor::ITracer>& tracer) {
  out.QXPOLV_Val = LoadEacRules(tracer, field.value());
  out.QXPOLV_Mnd = field.mandatory();
  out.QXPOLV_ValLck = field.locked();
}

// The stored member is overwritten with StoreEacRules' result for the given XML, and both policy
// flags are set from the value.
void WriteStoredRules(const StoredRules& field, const PolicyValue<qor::blob_t>& value,
                      const qor::objptr_t<qor::ITracer>& tracer) {
  field.value() = StoreEacRules(tracer, value.QXPOLV_Val);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

// --- Record members that convert the same way in both directions ---

template <typename C, typename P>
struct TextMember {
  // A text member is converted by detail::StoreText toward the product and by detail::LoadText
  // back.
  qor::string16_t C::*compatibility;
  cStringObj P::*product;
};
// A boolean: 1 or 0 on the product side.
template <typename C, typename P>
struct FlagMember {
  qor::bool_t C::*compatibility;
  uint32_t P::*product;
};
// A number copied unchanged.
template <typename C, typename P>
struct WordMember {
  uint32_t C::*compatibility;
  uint32_t P::*product;
};
// An enum member carries its own table, so one walker serves every enum type. The tables are
// constexpr statics, so the pointer never dangles.
template <typename C, typename P>
struct EnumMember {
  uint32_t C::*compatibility;
  uint32_t P::*product;
  const EnumTable* table;
};

// Holds all member tables of one record type. An empty span means the record has no member of that
// kind. The spans view the constexpr arrays below, which last for the whole program.
template <typename C, typename P>
struct RecordMembers {
  std::span<const EnumMember<C, P>> enums;
  std::span<const TextMember<C, P>> texts;
  std::span<const FlagMember<C, P>> flags;
  std::span<const WordMember<C, P>> words;
};

// Kinds are written in the fixed order enums, texts, flags, words. No field appears in two tables,
// so each product member is written once.
template <typename C, typename P>
void ToProduct(const RecordMembers<C, P>& members, const C& from, P& to) {
  for (const auto& m : members.enums)
    to.*m.product = ConvertEnum(*m.table, ConversionDirection::CompatibilityToProduct, from.*m.compatibility);
  for (const auto& m : members.texts) detail::StoreText(from.*m.compatibility, to.*m.product);
  // A true flag is stored as 1 and a false one as 0.
  for (const auto& m : members.flags) to.*m.product = from.*m.compatibility ? 1 : 0;
  for (const auto& m : members.words) to.*m.product = from.*m.compatibility;
}

template <typename C, typename P>
void ToCompatibility(const RecordMembers<C, P>& members, const P& from, C& to) {
  // ConvertEnum is called with the reverse direction and the same table that writing uses.
  for (const auto& m : members.enums)
    to.*m.compatibility = ConvertEnum(*m.table, ConversionDirection::ProductToCompatibility, from.*m.product);
  for (const auto& m : members.texts) detail::LoadText(from.*m.product, to.*m.compatibility);
  // Any nonzero product value reads as true. For example, a stored 2 comes back as true and is
  // written again as 1.
  for (const auto& m : members.flags) to.*m.compatibility = from.*m.product != 0;
  for (const auto& m : members.words) to.*m.compatibility = from.*m.product;
}

using Version = cEntAppControlFileVersion;
// File and product versions share these tables. The record overloads apply them to the nested
// version members, which the file-info tables do not list.
constexpr TextMember<FileVersion, Version> version_texts[] = {
    {&FileVersion::suffix, &Version::m_suffix},
    {&FileVersion::rawValue, &Version::m_rawValue},
};
constexpr WordMember<FileVersion, Version> version_words[] = {
    {&FileVersion::major, &Version::m_major},
    {&FileVersion::minor, &Version::m_minor},
    {&FileVersion::revision, &Version::m_revision},
    {&FileVersion::build, &Version::m_build},
};
// A version has only texts and numbers, so its enum and flag spans are empty.
constexpr RecordMembers<FileVersion, Version> version_members{{}, version_texts, {}, version_words};

using FileInfo = cEntAppControlCriterionFileInfo;
// The file and product version operations share one table, so both accept the same ten values.
constexpr EnumMember<CriterionFileInfo, FileInfo> file_info_enums[] = {
    {&CriterionFileInfo::fileVersionOperation, &FileInfo::m_fileVersionOperation, &software_version_operation_table},
    {&CriterionFileInfo::productVersionOperation, &FileInfo::m_productVersionOperation,
     &software_version_operation_table},
    {&CriterionFileInfo::yeltStatus, &FileInfo::m_yeltStatus, &yelt_status_table},
    {&CriterionFileInfo::yeltStatusOperation, &FileInfo::m_yeltStatusOperation, &integer_operation_table},
};
constexpr TextMember<CriterionFileInfo, FileInfo> file_info_texts[] = {
    {&CriterionFileInfo::fileName, &FileInfo::m_fileName},
    {&CriterionFileInfo::productName, &FileInfo::m_productName},
    {&CriterionFileInfo::vendor, &FileInfo::m_vendor},
    {&CriterionFileInfo::certificateThumbprint, &FileInfo::m_certificateThumbprint},
    {&CriterionFileInfo::certificatePublicKey, &FileInfo::m_certificatePublicKey},
    {&CriterionFileInfo::certificateIssuer, &FileInfo::m_certificateIssuer},
    {&CriterionFileInfo::certificateSerial, &FileInfo::m_certificateSerial},
    {&CriterionFileInfo::certificateSubject, &FileInfo::m_certificateSubject},
};
constexpr FlagMember<CriterionFileInfo, FileInfo> file_info_flags[] = {
    {&CriterionFileInfo::useFileName, &FileInfo::m_useFileName},
    {&CriterionFileInfo::useFileVersion, &FileInfo::m_useFileVersion},
    {&CriterionFileInfo::useProductName, &FileInfo::m_useProductName},
    {&CriterionFileInfo::useProductVersion, &FileInfo::m_useProductVersion},
    {&CriterionFileInfo::useVendor, &FileInfo::m_useVendor},
    {&CriterionFileInfo::useCertificateThumbprint, &FileInfo::m_useCertificateThumbprint},
    {&CriterionFileInfo::useCertificatePublicKey, &FileInfo::m_useCertificatePublicKey},
    {&CriterionFileInfo::useCertificateIssuer, &FileInfo::m_useCertificateIssuer},
    {&CriterionFileInfo::useCertificateSerial, &FileInfo::m_useCertificateSerial},
    {&CriterionFileInfo::useCertificateSubject, &FileInfo::m_useCertificateSubject},
    {&CriterionFileInfo::useYeltStatus, &FileInfo::m_useYeltStatus},
};
// File info has no plain numbers; its two versions are converted separately.
constexpr RecordMembers<CriterionFileInfo, FileInfo> file_info_members{
    file_info_enums, file_info_texts, file_info_flags, {}};

using ProductCriterion = cEntAppControlCriterion;
constexpr EnumMember<Criterion, ProductCriterion> criterion_enums[] = {
    {&Criterion::inclusionType, &ProductCriterion::m_inclusionType, &inclusion_type_table},
    {&Criterion::criterionType, &ProductCriterion::m_criterionType, &criterion_type_table},
    {&Criterion::storageType, &ProductCriterion::m_storageType, &storage_type_table},
    {&Criterion::commandLineOperation, &ProductCriterion::m_commandLineOperation, &string_operation_table},
    {&Criterion::applicationTypeOperation, &ProductCriterion::m_applicationTypeOperation, &integer_operation_table},
    {&Criterion::applicationType, &ProductCriterion::m_applicationType, &application_type_table},
};
constexpr TextMember<Criterion, ProductCriterion> criterion_texts[] = {
    {&Criterion::fullName, &ProductCriterion::m_fullName},
    {&Criterion::fileHash, &ProductCriterion::m_fileHash},
    {&Criterion::qxCategory, &ProductCriterion::m_qxCategory},
    {&Criterion::sampleFilePath, &ProductCriterion::m_sampleFilePath},
    {&Criterion::commandLine, &ProductCriterion::m_commandLine},
};
constexpr WordMember<Criterion, ProductCriterion> criterion_words[] = {
    {&Criterion::criterionMask, &ProductCriterion::m_criterionMask},
};
// A criterion has no flags. Its nested file info is converted by the record overload, not by this
// table.
constexpr RecordMembers<Criterion, ProductCriterion> criterion_members{
    criterion_enums, criterion_texts, {}, criterion_words};

using ProductCategory = cEntAppControlCategory;
constexpr TextMember<CustomCategory, ProductCategory> category_texts[] = {
    {&CustomCategory::uid, &ProductCategory::m_uid},
    {&CustomCategory::name, &ProductCategory::m_name},
    {&CustomCategory::description, &ProductCategory::m_description},
};
// The category table lists only its three texts. The criteria list is walked separately in the
// rule overloads.
constexpr RecordMembers<CustomCategory, ProductCategory> category_members{{}, category_texts, {}, {}};

using ProductRule = cEntAppControlRule;
constexpr EnumMember<Rule, ProductRule> rule_enums[] = {
    {&Rule::state, &ProductRule::m_state, &rule_state_table},
};
constexpr TextMember<Rule, ProductRule> rule_texts[] = {
    {&Rule::name, &ProductRule::m_name},
    {&Rule::description, &ProductRule::m_description},
    {&Rule::categoryUid, &ProductRule::m_categoryUid},
};
constexpr FlagMember<Rule, ProductRule> rule_flags[] = {
    {&Rule::isSystem, &ProductRule::m_isSystem},
    {&Rule::treatAsTrustedUpdater, &ProductRule::m_treatAsTrustedUpdater},
    {&Rule::forceInheritTrustedUpdater, &ProductRule::m_forceInheritTrustedUpdater},
    {&Rule::isDeny, &ProductRule::m_isDeny},
};
// A rule's principal lists and category are not here. The RuleWithCategory overloads handle them
// after this table.
constexpr RecordMembers<Rule, ProductRule> rule_members{rule_enums, rule_texts, rule_flags, {}};

// A new element at the end of a product list.
template <typename T>
T& Append(cVector<T>& list) {
  // A null result from append becomes std::bad_alloc, so callers always get a reference to a new,
  // appended element.
  T* const element = list.append();
  if (element == nullptr) throw std::bad_alloc();
  return *element;
}

// --- Compatibility records to product records ---

void ToProduct(const CriterionFileInfo& from, FileInfo& to) {
  // The file-info table runs first, then the same version table is applied to each nested version.
  ToProduct(file_info_members, from, to);
  ToProduct(version_members, from.fileVersion, to.m_fileVersion);
  ToProduct(version_members, from.productVersion, to.m_productVersion);
}

void ToProduct(const Criterion& from, ProductCriterion& to) {
  ToProduct(criterion_members, from, to);
  // The criterion's own fields are converted before its nested file info.
  ToProduct(from.fileInfo, to.m_fileInfo);
}

// An empty login names the principal by its identifier; a login names it alone.
void ToProduct(const qor::types::vector_t<Principal>& from, cVector<cStringObj>& sids, cVector<cStringObj>& users) {
  // Each principal lands in exactly one list. For example, {sid X, empty login} adds X as a string
  // to sids, while {sid X, login "u"} adds "u" to users and X is not written.
  for (const Principal& principal : from) {
    if (principal.login.empty())
      Append(sids) = SidToString(principal.sid);
    else
      detail::StoreText(principal.login, Append(users));
  }
}

void ToProduct(const RuleWithCategory& from, cEntAppControlRuleWithCategory& to) {
  // The Rule base of RuleWithCategory holds the shared rule fields. Allow and deny principals go
  // to separate pairs of lists on the product rule.
  ToProduct(rule_members, static_cast<const Rule&>(from), to.m_rule);
  ToProduct(from.allowPrincipals, to.m_rule.m_allowSids, to.m_rule.m_allowUsers);
  ToProduct(from.denyPrincipals, to.m_rule.m_denySids, to.m_rule.m_denyUsers);
  ToProduct(category_members, from.category, to.m_category);
  // Criteria are appended one by one in their order, after the category's own texts.
  for (const Criterion& criterion : from.category.criteria) ToProduct(criterion, Append(to.m_category.m_criteria));
}

// --- Product records to compatibility records ---

void ToCompatibility(const FileInfo& from, CriterionFileInfo& to) {
  // The mirror of the file-info ToProduct: the table first, then both nested versions.
  ToCompatibility(file_info_members, from, to);
  ToCompatibility(version_members, from.m_fileVersion, to.fileVersion);
  ToCompatibility(version_members, from.m_productVersion, to.productVersion);
}

void ToCompatibility(const ProductCriterion& from, Criterion& to) {
  ToCompatibility(criterion_members, from, to);
  ToCompatibility(from.m_fileInfo, to.fileInfo);
}

// Built again on each call. A failed string-to-binary conversion throws CheckResultFailedException
// tagged with null_sid_line.
qor::blob_t NullSid() {
  qor::blob_t sid;
  const qor::result_t converted = ConvertStringSidToBlob(null_sid, sid);
  if (qor::failed(converted)) throw qor::CheckResultFailedException(converter_file, null_sid_line, converted);
  return sid;
}

// The identifiers first, then the account names with the null identifier.
void ToCompatibility(const cVector<cStringObj>& sids, const cVector<cStringObj>& users,
                     qor::types::vector_t<Principal>& to) {
  // The original mix of identifiers and names is not kept. For example, sids {A} and users {u}
  // always come back as [A, (null identifier, u)], whatever order they had before ToProduct split
  // them.
  for (const cStringObj& sid : sids) to.emplace_back().sid = SidFromString(sid);
  for (const cStringObj& user : users) {
    Principal& principal = to.emplace_back();
    principal.sid = NullSid();
    detail::LoadText(user, principal.login);
  }
}

void ToCompatibility(const cEntAppControlRuleWithCategory& from, RuleWithCategory& to) {
  // The reverse of the RuleWithCategory ToProduct: the rule fields, then allow and deny
  // principals, then the category texts and criteria.
  ToCompatibility(rule_members, from.m_rule, static_cast<Rule&>(to));
  ToCompatibility(from.m_rule.m_allowSids, from.m_rule.m_allowUsers, to.allowPrincipals);
  ToCompatibility(from.m_rule.m_denySids, from.m_rule.m_denyUsers, to.denyPrincipals);
  ToCompatibility(category_members, from.m_category, to.category);
  // Each product criterion gets a new compatibility criterion appended, so the count and order
  // match the product list.
  for (const ProductCriterion& criterion : from.m_category.m_criteria)
    ToCompatibility(criterion, to.category.criteria.emplace_back());
}

cVector<cEntAppControlRuleWithCategory> ReadProductRules(const qor::objptr_t<qor::ITracer>& tracer,
                                                         const qor::blob_t& rulesXml) {
  // When no reader can be made for the bytes, the result is an empty list rather than an
  // exception. Otherwise the rules vector is moved out of the storage record that the reader
  // returns.
  const auto reader = appcontrol::import_export::CreateXmlReader(tracer, rulesXml);
  if (!reader) return {};
  return std::move(appcontrol::import_export::ReadFromStorage(tracer, *reader).m_rules);
}

}  // namespace

EnterpriseApplicationControl::Settings EnterpriseApplicationControlSettingsConverter::GetSettingsThunk(
    EnterpriseApplicationControlSettingsConverter& converter, IProfileSettingsAccess& access) {
  // The ProfileInfo is rebuilt from the first dependent-profile row on each call.
  return GetSettings(converter, access, OwnProfile());
}

void EnterpriseApplicationControlSettingsConverter::ApplySettingsThunk(
    EnterpriseApplicationControlSettingsConverter& converter, const EnterpriseApplicationControl::Settings& settings,
    IProfileSettingsAccess& access) {
  // Only the name of the own profile is passed; the write path looks the profile up by name.
  ApplySettings(converter, settings, access, OwnProfile().name);
}

EnterpriseApplicationControl::Settings EnterpriseApplicationControlSettingsConverter::GetSettings(
    EnterpriseApplicationControlSettingsConverter& converter, IProfileSettingsAccess& access,
    const ProfileInfo& profile) {
  // Only profile.name is used. The type and flags of the ProfileInfo play no part in reading.
  cTmProfileInfo& record = access[profile.name];
  cEntAppControlSettings& product = ComponentSettings(record, settings_for_reading_line);
  // The StructContext wrappers give Field() access to a member together with its policy flags. The
  // enabled switch lives in the profile settings, and every other value lives in the component
  // settings.
  tq_qor::StructContext<cTmProfileSettings> profileSettings(record.m_settings);
  tq_qor::StructContext<cEntAppControlSettings> structure(product);
  EnterpriseApplicationControl::Settings settings;

  ReadPolicyValue(settings.enabled, profileSettings.Field(record.m_settings.m_enabled));
  ReadPolicyValue(settings.defaultDenyMode, structure.Field(product.m_defaultDenyMode));
  ReadPolicyEnum(settings.testMode, structure.Field(product.m_testMode), test_mode_table);
  ReadPolicyEnum(settings.moduleControl, structure.Field(product.m_moduleControl), module_control_table);
  ReadPolicyValue(settings.enableExclusions, structure.Field(product.m_enableExclusions));
  ReadPolicyValue(settings.blockInterpretersWhenCliEmpty, structure.Field(product.m_blockInterpretersWhenCliEmpty));
  ReadPolicyValue(settings.useCache, structure.Field(product.m_useCache));
  ReadPolicyValue(settings.trustToExpiredCertificateMetadata,
                  structure.Field(product.m_trustToExpiredCertificateMetadata));

  PolicyValue<uint32_t> applyRulesTo;
  // One product member holds both rule-target switches as bits, and the code below splits it. For
  // example, 3 gives both true, 1 gives executables only, 2 gives scripts only, and 0 or 4 gives
  // both false. Both switches get the member's mandatory and locked flags.
  ReadPolicyValue(applyRulesTo, structure.Field(product.m_applyRulesTo));
  // Values other than 1, 2 and 3 apply the rules to nothing.
  const bool toExecutables = applyRulesTo.QXPOLV_Val == executable_files ||
                             applyRulesTo.QXPOLV_Val == (executable_files | scripts_and_msi_packages);
  const bool toScripts = applyRulesTo.QXPOLV_Val == scripts_and_msi_packages ||
                         applyRulesTo.QXPOLV_Val == (executable_files | scripts_and_msi_packages);
  settings.applyRulesToExecutableFiles = {toExecutables, applyRulesTo.QXPOLV_Mnd, applyRulesTo.QXPOLV_ValLck};
  settings.applyRulesToScriptsAndMsiPackages = {toScripts, applyRulesTo.QXPOLV_Mnd, applyRulesTo.QXPOLV_ValLck};

  ReadPolicyEnum(settings.strategy, structure.Field(product.m_ruleUsageStrategy), rule_usage_strategy_table);
  // Each of the three rule lists goes through the converter's tracer. The compatibility record
  // receives the loaded rules XML, not rule records.
  ReadStoredRules(settings.whiteListRulesCollection, structure.Field(product.m_whiteListRules), converter.tracer);
  ReadStoredRules(settings.localRulesCollection, structure.Field(product.m_localRules), converter.tracer);
  ReadPolicyValue(settings.denyLocalRulesChangeByUser, structure.Field(product.m_denyLocalRulesChangeByUser));
  ReadPolicyValue(settings.useTrustedInstaller, structure.Field(product.m_useTrustedInstaller));
  ReadPolicyValue(settings.trustWindowsInstaller, structure.Field(product.m_trustWindowsInstaller));
  ReadPolicyValue(settings.trustBackgroundIntelligentTransferService,
                  structure.Field(product.m_trustBackgroundIntelligentTransferService));
  ReadStoredRules(settings.trustedPackagesRulesCollection, structure.Field(product.m_trustedPackagesRules),
                  converter.tracer);

  // The five message templates are plain policy values copied one to one.
  MessageTemplates& messages = settings.messageTemplates;
  ReadPolicyValue(messages.messageDeny, structure.Field(product.m_messageDeny));
  ReadPolicyValue(messages.messageWarn, structure.Field(product.m_messageWarn));
  ReadPolicyValue(messages.complainBody, structure.Field(product.m_complainBody));
  ReadPolicyValue(messages.complainRecipient, structure.Field(product.m_complainRecipient));
  ReadPolicyValue(messages.complainSubject, structure.Field(product.m_complainSubject));
  return settings;
}

void EnterpriseApplicationControlSettingsConverter::ApplySettings(
    EnterpriseApplicationControlSettingsConverter& converter, const EnterpriseApplicationControl::Settings& settings,
    IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  // The profile is fetched through the write accessor, while GetSettings uses the indexer. The
  // settings type check is the same in both, with a different tag.
  cTmProfileInfo& record = access.GetProfileForWrite(profileName);
  cEntAppControlSettings& product = ComponentSettings(record, settings_for_writing_line);
  tq_qor::StructContext<cTmProfileSettings> profileSettings(record.m_settings);
  tq_qor::StructContext<cEntAppControlSettings> structure(product);

  // Each value is written with its own mandatory and locked flags. Every field that GetSettings
  // reads is written here.
  WritePolicyValue(profileSettings.Field(record.m_settings.m_enabled), settings.enabled);
  WritePolicyValue(structure.Field(product.m_defaultDenyMode), settings.defaultDenyMode);
  WritePolicyEnum(structure.Field(product.m_testMode), settings.testMode, test_mode_table);
  WritePolicyEnum(structure.Field(product.m_moduleControl), settings.moduleControl, module_control_table);
  WritePolicyValue(structure.Field(product.m_enableExclusions), settings.enableExclusions);
  WritePolicyValue(structure.Field(product.m_useCache), settings.useCache);
  WritePolicyValue(structure.Field(product.m_trustToExpiredCertificateMetadata),
                   settings.trustToExpiredCertificateMetadata);
  WritePolicyValue(structure.Field(product.m_blockInterpretersWhenCliEmpty), settings.blockInterpretersWhenCliEmpty);

  // The flags of the scripts switch are not kept: the one member takes those of the first.
  const PolicyValue<uint32_t> applyRulesTo{
      (settings.applyRulesToExecutableFiles.QXPOLV_Val ? executable_files : 0) |
          (settings.applyRulesToScriptsAndMsiPackages.QXPOLV_Val ? scripts_and_msi_packages : 0),
      settings.applyRulesToExecutableFiles.QXPOLV_Mnd, settings.applyRulesToExecutableFiles.QXPOLV_ValLck};
  // For example, executables true and scripts false store 1, both true store 3, and both false
  // store 0. A value of 0 reads back as both switches false.
  WritePolicyValue(structure.Field(product.m_applyRulesTo), applyRulesTo);

  WritePolicyEnum(structure.Field(product.m_ruleUsageStrategy), settings.strategy, rule_usage_strategy_table);
  // WriteStoredRules replaces the whole stored list, so rules not in the given XML are gone after
  // the write.
  WriteStoredRules(structure.Field(product.m_whiteListRules), settings.whiteListRulesCollection, converter.tracer);
  WriteStoredRules(structure.Field(product.m_localRules), settings.localRulesCollection, converter.tracer);
  WritePolicyValue(structure.Field(product.m_denyLocalRulesChangeByUser), settings.denyLocalRulesChangeByUser);
  WritePolicyValue(structure.Field(product.m_useTrustedInstaller), settings.useTrustedInstaller);
  WritePolicyValue(structure.Field(product.m_trustWindowsInstaller), settings.trustWindowsInstaller);
  WritePolicyValue(structure.Field(product.m_trustBackgroundIntelligentTransferService),
                   settings.trustBackgroundIntelligentTransferService);
  WriteStoredRules(structure.Field(product.m_trustedPackagesRules), settings.trustedPackagesRulesCollection,
                   converter.tracer);

  const MessageTemplates& messages = settings.messageTemplates;
  WritePolicyValue(structure.Field(product.m_messageDeny), messages.messageDeny);
  WritePolicyValue(structure.Field(product.m_messageWarn), messages.messageWarn);
  WritePolicyValue(structure.Field(product.m_complainBody), messages.complainBody);
  WritePolicyValue(structure.Field(product.m_complainRecipient), messages.complainRecipient);
  WritePolicyValue(structure.Field(product.m_complainSubject), messages.complainSubject);
}

qor::blob_t ConvertEacRulesToXml(const qor::objptr_t<qor::ITracer>& tracer, const EacRules& rules) {
  cVector<cEntAppControlRuleWithCategory> product;
  // Room for every rule is reserved first. A failed reserve has its tollen error turned into a qor
  // result and is thrown with rules_reserve_line.
  const qor::result_t reserved = product.reserve(rules.size());
  if (qor::failed(reserved))
    throw qor::CheckResultFailedException(converter_file, rules_reserve_line, tq_qor::TollenErrorToQorResult(reserved));
  // Append throws std::bad_alloc if an element cannot be added, so a partly built list is never
  // written.
  for (const RuleWithCategory& rule : rules) ToProduct(rule, Append(product));
  // The empty case is checked so that size() - 1 does not wrap around in uint32_t. For example,
  // three rules pass 2 and no rules pass 0.
  const uint32_t lastIndex = rules.empty() ? 0 : rules.size() - 1;
  return appcontrol::import_export::WriteRulesXml(tracer, product, cStringObj(), lastIndex);
}

EacRules ConvertXmlToEacRules(const qor::objptr_t<qor::ITracer>& tracer, const qor::blob_t& rulesXml) {
  // Input that no reader can be made for gives an empty product list, and so an empty result.
  const cVector<cEntAppControlRuleWithCategory> product = ReadProductRules(tracer, rulesXml);
  EacRules rules;
  // Reserved to the exact count, so the loop below does not reallocate.
  rules.reserve(product.count());
  // Each product rule is converted into a new element at the end, so the rules keep their document
  // order.
  for (const cEntAppControlRuleWithCategory& rule : product) ToCompatibility(rule, rules.emplace_back());
  return rules;
}

}  // namespace dremo_settings_compatibility::orvo
