/*
 * Reads and writes legacy settings profiles through a task manager for one settings type. Records
 * are handed out from a cache keyed by the resolved profile name. On load, product texts are
 * turned into base64 and group update tasks get their real settings back. Records taken through
 * GetProfileForWrite are listed for SaveChanges, which prepares every listed record before writing
 * any. It then writes them, recomputes containers, sends aggregated profiles, commits, and finally
 * asks the scheduler to apply the objects given to StoreObject.
 */
#include "legacy_settings_facade.h"

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "common/container_profiles_helpers.h"
#include "components/compatibility_layer/base64_conversion.h"
#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/plain_text_conversion.h"
#include "components/compatibility_layer/task_id_parser.h"
#include "components/compatibility_layer/time_stamp_text.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "components/compatibility_layer/yelt_services.h"
#include "converters/task_converter.h"
#include "product_crypto_keyring_helper/product_cryptoutils.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/scheduler.h"
#include "qor/objclient.h"
#include "qor/object.h"
#include "qor/system/security/windows/security_context.h"
#include "qor/text/base64.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_stream.h"
#include "qor/types/secure_zero.h"
#include "qor/types/variant.h"
#include "win32/datetime.h"

namespace dremo_settings_compatibility {
namespace {

// Every exception thrown here names this path, together with one of the constants below, so that
// each failing step can be told apart.
constexpr const char facade_file[] = "components/compatibility_layer/orvo_selv/lib/legacy_settings_facade";
constexpr int32_t task_profile_missing_line = 192;
constexpr int32_t data_protection_line = 195;
constexpr int32_t exist_read_line = 208;
constexpr int32_t new_policy_local_read_line = 240;
constexpr int32_t policy_missing_line = 246;
constexpr int32_t policy_read_line = 248;
constexpr int32_t policy_decrypt_line = 252;
constexpr int32_t profile_read_line = 264;
constexpr int32_t level_profile_read_line = 268;
constexpr int32_t level_read_line = 273;
constexpr int32_t unsupported_read_type_line = 278;
constexpr int32_t policy_write_line = 323;
constexpr int32_t profile_write_as_is_line = 328;
constexpr int32_t profile_write_line = 339;
// Serializing and deserializing an aggregated profile: checked so that a failed copy is
// neither sent nor kept as if it were the profile.
constexpr int32_t put_to_blob_line = 345;
constexpr int32_t get_from_blob_line = 346;
constexpr int32_t unsupported_save_type_line = 356;
constexpr int32_t cache_entry_line = 358;
constexpr int32_t aggregated_store_line = 371;
constexpr int32_t aggregated_save_line = 375;
// A commit that fails must not let the save answer success.
constexpr int32_t commit_line = 383;
constexpr int32_t scheduler_access_line = 388;
constexpr int32_t scheduler_task_line = 393;
constexpr int32_t configuration_update_line = 394;
constexpr int32_t protect_text_line = 464;
constexpr int32_t unprotect_text_line = 485;
constexpr int32_t product_settings_on_load_line = 503;
constexpr int32_t protect_password_line = 516;
constexpr int32_t product_settings_on_save_line = 574;
constexpr int32_t unprotect_password_line = 587;
constexpr int32_t transform_password_line = 588;
constexpr int32_t agreement_line = 113;
// An info provider profile without its settings has nothing to confirm from: refused rather
// than confirming services nobody agreed to.
constexpr int32_t yelt_settings_line = 120;
constexpr int32_t confirm_services_line = 135;
constexpr int32_t unknown_profile_line = 403;
constexpr int32_t task_type_without_task_line = 413;
constexpr int32_t base_name_without_task_line = 422;
constexpr int32_t task_create_line = 441;
constexpr int32_t task_read_line = 446;
constexpr int32_t group_settings_missing_on_load_line = 530;
// Building the group's structure: the root answers a failure only when memory runs out.
constexpr int32_t group_build_line = 531;
constexpr int32_t group_storage_on_load_line = 539;
// A stored value that exists but cannot be loaded fails the read: the next save would store
// the two plain copies over the group's real settings.
constexpr int32_t group_load_line = 540;
constexpr int32_t group_settings_missing_on_save_line = 554;
constexpr int32_t group_settings_type_line = 555;
constexpr int32_t group_storage_on_save_line = 558;
constexpr int32_t group_store_line = 559;
// Building the update task's default settings in place of the group's.
constexpr int32_t updater_build_line = 560;
constexpr int32_t secrets_encrypt_line = 597;

// Where the framework's object creation reports a creation that could not be made.
constexpr const char object_creation_file[] = "component/qor/object";
constexpr int32_t object_creation_line = 20;

// Trace level for the begin/end and step messages; the cleared-password notice uses the separate
// level below.
constexpr int32_t trace_level = 700;
constexpr int32_t cleared_password_trace_level = 600;
constexpr const char read_prefix[] = "[dremo_settings_compatibility::LegacySettingsFacade::operator []] ";
constexpr const char save_prefix[] = "[dremo_settings_compatibility::LegacySettingsFacade::SaveChanges] ";
constexpr const char load_customize_prefix[] =
    "[dremo_settings_compatibility::LegacySettingsFacade::CustomizeProfileOnLoad] ";
constexpr const char save_customize_prefix[] =
    "[dremo_settings_compatibility::LegacySettingsFacade::CustomizeProfileOnSave] ";

constexpr const char yelt_prefix[] =
    "[dremo_settings_compatibility::`anonymous-namespace'::CustomizeYeltInfoProviderOnSave] ";

// Type names compared with the narrowed m_typeName of a record; the comparison is exact, so case
// matters.
constexpr const char updater_type[] = "updater";
constexpr const char product_type[] = "Product";
constexpr const char yelt_info_provider_type[] = "yelt_info_provider";
// Bit of m_adminFlags that, together with the updater type name, marks a group update task.
constexpr uint32_t group_task_flag = 0x10;
// Value name under which a group update task's real settings are loaded from, and stored to, the
// task's own storage.
constexpr const char group_settings_value[] = "GroupUpdateTaskSettings";

// read_request_mask is put into m_requestMask before each profile read. policy_request_mask builds
// the policy record. write_request_bits is ORed in before a write. info_mask_bits selects the part
// of the request mask that is copied into m_infoMask.
constexpr uint32_t read_request_mask = 151;
constexpr uint32_t policy_request_mask = 9;
constexpr uint32_t write_request_bits = 0x20;
constexpr uint32_t info_mask_bits = 0x300;
constexpr uint32_t configuration_update_request = 8;

// The seven settings types handled here; a value outside 0 to 6 reaches ThrowUnsupportedType on
// read or save.
constexpr SettingsType all_data{0};
constexpr SettingsType policies{1};
constexpr SettingsType task_settings{2};
constexpr SettingsType task_settings_as_is{3};
constexpr SettingsType local_as_is{4};
constexpr SettingsType level_settings{5};
constexpr SettingsType aggregated{6};

// Every task manager and root call goes through this conversion, so the qor result checks apply to
// tollen errors too.
qor::result_t Converted(tollen::error_t error) { return tq_qor::TollenErrorToQorResult(error); }

// Any failed result, not only a selected few, becomes an exception, so callers never see a partial
// success.
void Check(qor::result_t result, int32_t line) {
  if (qor::failed(result)) throw qor::CheckResultFailedException(facade_file, line, result);
}

// For the host calls whose only success is 0.
void CheckZero(qor::result_t result, int32_t line) {
  if (result != 0) throw qor::CheckResultFailedException(facade_file, line, result);
}

// A view over the blob's own bytes; it stays valid only while the blob is neither resized nor
// destroyed.
qor::byte_range_t BytesOf(const qor::blob_t& bytes) noexcept { return {bytes.data(), bytes.data() + bytes.size()}; }

// Spans two bytes per UTF-16 unit and no terminator: a text of 3 units gives a 6-byte range.
qor::byte_range_t UnitsOf(const qor::string16_t& text) noexcept {
  const auto* first = reinterpret_cast<const uint8_t*>(text.data());
  return {first, first + text.size() * sizeof(char16_t)};
}

[[noreturn]] void ThrowUnsupportedType(SettingsType type, int32_t line) {
  throw qor::CheckFailedException(facade_file, line)
      << "Unsupported " << "dremo_settings_compatibility::SettingsType" << " value \"" << static_cast<uint32_t>(type)
      << "\"";
}

// Converts the task manager's string into an 8-bit qor string, so it can be compared with the
// constants above and used as a map key.
qor::string8_t NarrowName(const cStringObj& text) {
  qor::string8_t name;
  tq_qor::ToQorString8(text, name);
  return name;
}

// Both tests must hold: the flag alone, or the updater type alone, leaves the record as a plain
// profile.
bool IsGroupUpdateTask(const cTmProfileInfo& record) {
  return (record.m_adminFlags & group_task_flag) != 0 && NarrowName(record.m_typeName) == updater_type;
}

// A missing root becomes not_initialized, reported with the caller's constant rather than a shared
// one.
tollen::Root* RootOrThrow(int32_t line) {
  tollen::Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) Check(qor::results::not_initialized, line);
  return root;
}

// Looks up the storage by the record's profile name. A failed lookup throws with the given
// constant, so load and save failures stay distinguishable.
tollen::Storage* ProfileStorage(TollenTaskManager* taskManager, const cTmProfileInfo& record, int32_t line) {
  tollen::Storage* storage = nullptr;
  Check(Converted(taskManager->GetProfileStorage(NarrowName(record.m_profileName).c_str(), 0, &storage, 0)), line);
  return storage;
}

// The current time (UTC) as the update task's time stamp text.
qor::string16_t CurrentTimeStamp() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return compatibility_layer::FormatTimeStamp(now);
}

// Task-profile types, the only ones for which the constructor demands a task profile and
// ResolveProfile renames entries.
bool IsTaskType(SettingsType type) { return type == task_settings || type == task_settings_as_is; }

// Two passes: the first call, with no buffer and size 0, only reports the size. The blob is then
// resized and filled. For example, a reported 120 gives a 120-byte blob for the second call.
void Serialize(const cTmProfileInfo& record, qor::blob_t& bytes) {
  tollen::Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) Check(qor::results::not_initialized, put_to_blob_line);
  uint32_t size = 0;
  Check(Converted(root->primary->Serialize(root, &record, tollen::any_ser_id, nullptr, 0, &size,
                                           tollen::serialize_flags)),
        put_to_blob_line);
  bytes.resize(size);
  Check(Converted(root->primary->Serialize(root, &record, tollen::any_ser_id, bytes.data(), size, &size,
                                           tollen::serialize_flags)),
        put_to_blob_line);
}

// Passing the address of a pointer to the existing record makes the root fill that record instead
// of creating a new object.
void Deserialize(const qor::blob_t& bytes, cTmProfileInfo& record) {
  tollen::Root* root = compatibility_layer::TollenRoot();
  if (root == nullptr) Check(qor::results::not_initialized, get_from_blob_line);
  cSerStruct* target = &record;
  Check(Converted(root->primary->Deserialize(root, &target, bytes.data(), static_cast<uint32_t>(bytes.size()), 0)),
        get_from_blob_line);
}

// The sink of one aggregated save; the save tells it nothing this side waits for.
class AggregatedSaveSink : public IAggregatedSettingsSaveSink {
 public:
  using interfaces = qor::interface_map<IAggregatedSettingsSaveSink>;

  // Every callback answers ok and keeps nothing, so the aggregated save is not awaited or observed
  // here.
  qor::result_t QOR_CALL OnStarted() override { return qor::results::ok; }
  qor::result_t QOR_CALL OnProgress(uint32_t) override { return qor::results::ok; }
  qor::result_t QOR_CALL OnCompleted(qor::result_t) override { return qor::results::ok; }
  qor::result_t QOR_CALL OnCancelled() override { return qor::results::ok; }
};

// Throws when the settings object is absent or not based on cProductSettings; the cast below
// relies on that check.
cProductSettings& ProductSettingsOf(cTmProfileInfo& record, int32_t line) {
  cSerObjPtr<>& holder = record.m_settings.m_settingsObject;
  if (!holder || !holder->IsBasedOn(cProductSettings::ser_id)) throw qor::CheckFailedException(facade_file, line);
  return *static_cast<cProductSettings*>(holder.get());
}

// attach takes over the reference returned by Create. Running out of memory is reported like the
// framework's own failed creation, as out_of_memory.
qor::objptr_t<IAggregatedSettingsSaveSink> CreateSaveSink() {
  try {
    return qor::objptr_t<IAggregatedSettingsSaveSink>::attach(qor::Object<AggregatedSaveSink>::Create());
  } catch (const std::bad_alloc&) {
    throw qor::CheckResultFailedException(object_creation_file, object_creation_line, qor::results::out_of_memory);
  }
}

}  // namespace

// Maps 0→0, 1→2, 2→3 and 4→-2; every other level, 3 included, maps to 1.
int32_t ToTollenLevel(int32_t level) noexcept {
  switch (level) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    case 4:
      return -2;
    default:
      return 1;
  }
}

// Merges the dependent profiles of all supported entries; the container itself decides how a name
// listed by several entries is kept.
DependentProfiles CollectDependentProfiles(const qor::types::vector_t<SettingsInfo>& supported) {
  DependentProfiles profiles;
  for (const SettingsInfo& entry : supported) profiles.insert(entry.dependentProfiles.begin(), entry.dependentProfiles.end());
  return profiles;
}

LegacySettingsFacade::LegacySettingsFacade(qor::IServiceLocator* locator, SettingsType settingsType,
                                           const DependentProfiles& dependentProfiles, TollenTaskManager* taskManager,
                                           const std::optional<ProfileInfo>& taskProfile,
                                           const std::optional<Task::Header>& taskHeader, bool allowNewPolicy,
                                           int32_t level)
    : pair_(locator),
      settingsType_(settingsType),
      allowNewPolicy_(allowNewPolicy),
      dependentProfiles_(dependentProfiles),
      taskManager_(taskManager),
      taskProfile_(taskProfile),
      taskHeader_(taskHeader),
      sensitiveDataCrypto_(qor::GetRequiredInterface<ISensitiveDataCrypto>(locator)),
      level_(level) {
  // A task profile becomes a required, not-yet-installed dependent of its own type. When its name
  // carries a nonzero instance, the base name is added as well, so both resolve through
  // ResolveProfile.
  if (taskProfile_) {
    const auto addRequired = [this](const qor::string8_t& name) {
      ProfileInfo entry;
      entry.name = name;
      entry.type = taskProfile_->type;
      entry.required = true;
      entry.installed = false;
      dependentProfiles_.insert(std::move(entry));
    };
    addRequired(taskProfile_->name);
    const auto [baseName, instance] = compatibility_layer::SplitTaskProfileName(taskProfile_->name);
    if (instance != 0) addRequired(baseName);
  }
  // Task types cannot work without a task profile. Checking after the insertion above still fails
  // construction before any read.
  if (IsTaskType(settingsType_) && !taskProfile_)
    throw qor::CheckFailedException(facade_file, task_profile_missing_line);
  // Only these two types protect texts through the host. A failed lookup reports its own result,
  // and a successful lookup that yields null reports no_interface.
  if (settingsType_ == level_settings || settingsType_ == aggregated) {
    const qor::result_t found = qor::TryGetInterface(locator, dataProtection_);
    Check(qor::failed(found) || dataProtection_ ? found : qor::results::no_interface, data_protection_line);
  }
}

LegacySettingsFacade::~LegacySettingsFacade() = default;

// This facade always stands for the legacy storage.
bool LegacySettingsFacade::IsLegacyStorage() { return true; }

// Reads the profile with an empty record only to learn whether it exists. not_found answers false,
// and any other failure throws instead of reading as absence.
bool LegacySettingsFacade::IsProfileExist(const qor::string8_t& profileName) {
  cTmProfileInfo record(0);
  const qor::result_t read = Converted(taskManager_->GetProfileInfo(profileName.c_str(), &record));
  if (read == qor::results::not_found) return false;
  Check(read, exist_read_line);
  return true;
}

// Goes through the interface's operator[], so the record comes from the cache. Its address is
// listed once, after a linear scan. Records are listed only when a task manager exists.
// SaveChanges relies on these addresses staying valid until their cache entries are erased.
cTmProfileInfo& LegacySettingsFacade::GetProfileForWrite(const qor::string8_t& profileName) {
  ILegacySettingsFacade& facade = *this;
  cTmProfileInfo& record = facade[profileName];
  if (taskManager_ != nullptr) {
    bool listed = false;
    for (const cTmProfileInfo* modified : modifiedProfiles_) listed = listed || modified == &record;
    if (!listed) modifiedProfiles_.push_back(&record);
  }
  return record;
}

// Looks the entry up by name alone, and an unknown name throws. For task types, the entry whose
// type matches the task profile takes the task profile's actual name, so callers can use the
// generic name.
ProfileInfo LegacySettingsFacade::ResolveProfile(const qor::string8_t& profileName) const {
  ProfileInfo key;
  key.name = profileName;
  const auto found = dependentProfiles_.find(key);
  if (found == dependentProfiles_.end()) throw qor::CheckFailedException(facade_file, unknown_profile_line);
  ProfileInfo resolved = *found;
  if (IsTaskType(settingsType_)) {
    if (!taskProfile_) throw qor::CheckFailedException(facade_file, task_type_without_task_line);
    if (resolved.type == taskProfile_->type) resolved.name = taskProfile_->name;
  }
  return resolved;
}

// Caches by the resolved name, so two names that resolve alike share one record. A cached record
// is returned without a new read, keeping unsaved changes.
cTmProfileInfo& LegacySettingsFacade::operator[](const qor::string8_t& profileName) {
  const ProfileInfo profile = ResolveProfile(profileName);
  qor::trace_parts(tracer(), trace_level, read_prefix, "begin. Profile name ", profile.name);
  if (const auto cached = profileCache_.find(profile.name); cached != profileCache_.end()) return cached->second;
  // Inserts an empty record first so the read fills it in place. On any failure the entry is
  // erased, leaving no half-read record for a later call.
  const auto inserted = profileCache_.try_emplace(profile.name, 0u).first;
  try {
    if (settingsType_ == policies)
      ReadPolicy(profile, inserted->second);
    else
      ReadProfile(profile, inserted->second);
    CustomizeProfileOnLoad(inserted->second);
  } catch (...) {
    profileCache_.erase(inserted);
    throw;
  }
  qor::trace_parts(tracer(), trace_level, read_prefix, "end. Profile name ", profile.name);
  return inserted->second;
}

// Every supported type reads the whole profile with the read mask. level_settings then overlays
// the settings found at the tollen level, unless the level is no_level.
void LegacySettingsFacade::ReadProfile(const ProfileInfo& profile, cTmProfileInfo& record) {
  const char* name = profile.name.c_str();
  switch (settingsType_) {
    case all_data:
    case task_settings:
    case task_settings_as_is:
    case local_as_is:
    case aggregated:
      record.m_infoMask = 0;
      record.m_settings.m_requestMask = read_request_mask;
      Check(Converted(taskManager_->GetProfileInfo(name, &record)), profile_read_line);
      return;
    case level_settings: {
      record.m_infoMask = 0;
      record.m_settings.m_requestMask = read_request_mask;
      Check(Converted(taskManager_->GetProfileInfo(name, &record)), level_profile_read_line);
      if (level_ == no_level) return;
      const int32_t tollenLevel = ToTollenLevel(level_);
      qor::trace_parts(tracer(), trace_level, read_prefix, "tm->GetSettingsByLevel for ", profile.name, " tollen level=", tollenLevel);
      const qor::result_t read = Converted(taskManager_->GetSettingsByLevel(name, tollenLevel, 0, &record.m_settings));
      if (qor::failed(read))
        throw qor::CheckResultFailedException(facade_file, level_read_line, read)
            << read_prefix << "GetSettingsByLevel failed for " << profile.name;
      return;
    }
    default:
      ThrowUnsupportedType(settingsType_, unsupported_read_type_line);
  }
}

// Asks for the policy by its type name with no profile name. If none exists and new policies are
// allowed, the local profile is read as the starting point instead.
void LegacySettingsFacade::ReadPolicy(const ProfileInfo& profile, cTmProfileInfo& record) {
  cStruct160B00 policy(policy_request_mask);
  Check(tq_qor::AssignTollenString(profile.type, policy.m_typeName), policy_read_line);
  const qor::result_t read = Converted(taskManager_->GetProfileInfo(nullptr, &policy));
  if (read == qor::results::not_found) {
    if (!allowNewPolicy_)
      throw qor::CheckResultFailedException(facade_file, policy_missing_line,
                                            error_codes::eCompatibilitySpecificNotFound);
    qor::trace_parts(tracer(), trace_level, read_prefix, "new policy ", profile.name);
    record.m_infoMask = 0;
    record.m_settings.m_requestMask = read_request_mask;
    Check(Converted(taskManager_->GetProfileInfo(profile.name.c_str(), &record)), new_policy_local_read_line);
    // The record is left with the policy mask and an empty info mask, so MakePolicyRecord builds
    // the new policy from those same bits on save.
    record.m_infoMask = 0;
    record.m_settings.m_requestMask = policy_request_mask;
    return;
  }
  Check(read, policy_read_line);
  // The record as a cTmProfileInfo made with the policy's request mask would have it.
  record.m_infoMask = policy.m_requestMask & info_mask_bits;
  record.m_settings.m_requestMask = policy.m_requestMask;
  // Copies names and settings out of the policy record, then decrypts the sensitive data, so
  // callers see plain values just as a profile read gives.
  Check(record.m_profileName.assign(policy.m_profileName), policy_read_line);
  Check(record.m_typeName.assign(policy.m_typeName), policy_read_line);
  Check(record.m_settings.AssignChecked(&policy, false, false), policy_read_line);
  Check(product::cryptoutils::Transform(locator(), &record, product::cryptoutils::TransformType::Decrypt,
                                        product::cryptoutils::MakeDecryptTransformation(sensitiveDataCrypto_.get())),
        policy_decrypt_line);
  qor::trace_parts(tracer(), trace_level, read_prefix, "existing policy ", profile.name);
}

// Only product profiles and group update tasks are changed on load; any other record is returned
// as read.
void LegacySettingsFacade::CustomizeProfileOnLoad(cTmProfileInfo& record) {
  if (NarrowName(record.m_typeName) == product_type)
    LoadProductTexts(ProductSettingsOf(record, product_settings_on_load_line));
  else if (IsGroupUpdateTask(record))
    LoadGroupUpdateSettings(record);
}

// Level and aggregated settings are the types whose texts the host protects, matching the types
// that require IDataProtection in the constructor.
bool LegacySettingsFacade::HostProtectsTexts() const noexcept {
  return settingsType_ == level_settings || settingsType_ == aggregated;
}

// Converters see the protected text as base64 of the bytes that protect it here (or of its
// own bytes), and the e-mail password as base64 of its host-protected form. A base64 form
// that cannot be made fails the read: an empty text in its place would be saved as the secret.
void LegacySettingsFacade::LoadProductTexts(cProductSettings& product) {
  qor::blob_t bytes;
  const qor::types::secure_zero_container_guard wipe_bytes(bytes);
  // An empty text skips host protection and takes the plain conversion, so converters still
  // receive a base64 form of it.
  if (HostProtectsTexts() && product.m_protectedText.length() != 0) {
    qor::string16_t text = product.m_protectedText.ToString16();
    const qor::types::secure_zero_container_guard wipe_text(text);
    CheckZero(dataProtection_->ProtectData(UnitsOf(text), &bytes), protect_text_line);
  } else {
    Check(compatibility_layer::TextToBlob(product.m_protectedText, bytes), protect_text_line);
  }
  Check(orvo::TryConvertBlobToBase64(bytes, product.m_protectedText), protect_text_line);

  cStringObj& password = product.m_emailNotificationPassword;
  // The password is handled only when the host protects texts and a password is present; otherwise
  // it stays as read.
  if (!HostProtectsTexts() || password.length() == 0) return;
  qor::string16_t text = password.ToString16();
  const qor::types::secure_zero_container_guard wipe_text(text);
  const qor::result_t transformed = dataProtection_->TransformStoredText(&text, IDataProtection::on_load);
  // Lack of memory says nothing of the stored password: emptying it would lose it with the
  // next save, so the read fails instead.
  if (transformed == qor::results::out_of_memory) throw std::bad_alloc();
  // Any other failure means the stored password cannot be read back. It is cleared and the load
  // goes on without it.
  if (qor::failed(transformed)) {
    qor::trace_parts(tracer(), cleared_password_trace_level, load_customize_prefix,
                     "Clear the password for email notifications as it cannot be decrypted");
    password.SecureClear();
    return;
  }
  qor::blob_t protectedPassword;
  const qor::types::secure_zero_container_guard wipe_protected(protectedPassword);
  // Re-protects the transformed password, so converters hold only the host-protected form, encoded
  // as base64.
  CheckZero(dataProtection_->ProtectData(UnitsOf(text), &protectedPassword), protect_password_line);
  Check(orvo::TryConvertBlobToBase64(protectedPassword, password), protect_password_line);
}

// The reverse of LoadProductTexts: the texts as the task manager keeps them. The host hands
// them back as it stored them, terminator or padding included: each runs up to its first zero.
// A text is replaced only once its new form is ready.
void LegacySettingsFacade::SaveProductTexts(cProductSettings& product) {
  qor::blob_t bytes;
  const qor::types::secure_zero_container_guard wipe_bytes(bytes);
  // Decodes the base64 first, in every case. The length test below sees the base64 text, so an
  // empty text skips the host even when protection is on.
  Check(orvo::TryConvertBase64ToBlob(product.m_protectedText, bytes), unprotect_text_line);
  if (HostProtectsTexts() && product.m_protectedText.length() != 0) {
    qor::string16_t text;
    const qor::types::secure_zero_container_guard wipe_text(text);
    CheckZero(dataProtection_->UnprotectData(BytesOf(bytes), &text), unprotect_text_line);
    Check(tq_qor::ToTollenStringUpToFirstZero(text, product.m_protectedText), unprotect_text_line);
  } else {
    Check(compatibility_layer::BlobToPlainText(bytes, product.m_protectedText), unprotect_text_line);
  }

  cStringObj& password = product.m_emailNotificationPassword;
  // The same condition as on load, so only a password that load protected is unprotected here.
  if (!HostProtectsTexts() || password.length() == 0) return;
  qor::string8_t encoded = password.ConvertToString8();
  const qor::types::secure_zero_container_guard wipe_encoded(encoded);
  // Decoding skips padding and invalid characters instead of failing on them, so the decoded bytes
  // come only from the valid base64 characters.
  qor::blob_t protectedPassword = qor::text::Base64Decode(qor::text::detail::base64_decode_cursor_t(
      encoded.data(), encoded.data() + encoded.size(),
      qor::text::detail::base64_flags::skip_padding | qor::text::detail::base64_flags::skip_invalid));
  const qor::types::secure_zero_container_guard wipe_protected(protectedPassword);
  qor::string16_t text;
  const qor::types::secure_zero_container_guard wipe_text(text);
  CheckZero(dataProtection_->UnprotectData(BytesOf(protectedPassword), &text), unprotect_password_line);
  // Unprotect, then the host's save transform, then truncation at the first zero: each stage
  // undoes one stage of LoadProductTexts, in reverse order.
  CheckZero(dataProtection_->TransformStoredText(&text, IDataProtection::on_save), transform_password_line);
  Check(tq_qor::ToTollenStringUpToFirstZero(text, password), transform_password_line);
}

// A group update task keeps its real settings in its own storage; the profile holds the update
// settings twice until the stored value replaces them.
void LegacySettingsFacade::LoadGroupUpdateSettings(cTmProfileInfo& record) {
  // Without a settings object there is nothing to wrap, so the read fails.
  cSerObjPtr<>& holder = record.m_settings.m_settingsObject;
  if (!holder) throw qor::CheckFailedException(facade_file, group_settings_missing_on_load_line);
  cSerObjPtr<> group;
  Check(group.create(cGroupUpdateTaskSettings::ser_id), group_build_line);
  auto& settings = *static_cast<cGroupUpdateTaskSettings*>(group.get());
  // Both update settings start as copies of the profile's settings; they remain so when the
  // storage holds no stored value.
  Check(settings.m_firstUpdateSettings.AssignChecked(holder.get(), false, false), group_build_line);
  Check(settings.m_secondUpdateSettings.AssignChecked(holder.get(), false, false), group_build_line);
  const uint32_t oldId = record.m_settingsSerId;
  // The holder and the serialization id change together, so the record describes the group
  // settings it now holds.
  holder = std::move(group);
  record.m_settingsSerId = cGroupUpdateTaskSettings::ser_id;
  qor::trace_parts(tracer(), trace_level, load_customize_prefix, "customizing settings ", "iid:", qor::text::hex_id_t{oldId}, " -> ", "iid:",
        qor::text::hex_id_t{cGroupUpdateTaskSettings::ser_id});
  tollen::Storage* storage = ProfileStorage(taskManager_, record, group_storage_on_load_line);
  tollen::Root* root = RootOrThrow(group_load_line);
  cSerStruct* target = holder.raw();
  const qor::result_t loaded = Converted(
      root->primary->LoadFromStorage(root, &target, storage, group_settings_value, cGroupUpdateTaskSettings::ser_id));
  // not_found means no group value was stored yet, and the two copies stand; any other failure
  // throws.
  if (loaded != qor::results::not_found) Check(loaded, group_load_line);
}

// Runs with the caller's impersonation reverted for the whole step. At most one of the three
// customizations applies, and encryption of sensitive data always follows it.
void LegacySettingsFacade::CustomizeProfileOnSave(cTmProfileInfo& record, SaveStep& step) {
  const qor::security::SecurityContext reverted(qor::security::revert_to_self);
  const qor::string8_t typeName = NarrowName(record.m_typeName);
  if (IsGroupUpdateTask(record))
    step.groupSettings = PrepareGroupUpdateSettings(record);
  else if (typeName == product_type)
    SaveProductTexts(ProductSettingsOf(record, product_settings_on_save_line));
  else if (typeName == yelt_info_provider_type && settingsType_ == level_settings)
    step.yeltConfirmation = PrepareYeltConfirmation(record);
  Check(product::cryptoutils::Transform(locator(), &record, product::cryptoutils::TransformType::Encrypt,
                                        product::cryptoutils::MakeEncryptTransformation(sensitiveDataCrypto_.get())),
        secrets_encrypt_line);
}

// Frees the copy only if one was made, so a save that fails before storing it releases the copy
// when its step is destroyed.
LegacySettingsFacade::GroupSettingsCopy::~GroupSettingsCopy() {
  if (handle != nullptr) root->primary->FreeSerializable(root, handle);
}

// The group's real settings go to the task's storage in the record's write; until then they
// are held as the copy the storage takes, and the profile keeps only the update task's
// defaults with the time of the save.
std::unique_ptr<LegacySettingsFacade::GroupSettingsCopy> LegacySettingsFacade::PrepareGroupUpdateSettings(
    cTmProfileInfo& record) {
  // The settings must be present and be group settings, since only those are copied to the
  // storage.
  cSerObjPtr<>& holder = record.m_settings.m_settingsObject;
  if (!holder) throw qor::CheckFailedException(facade_file, group_settings_missing_on_save_line);
  if (!holder->IsBasedOn(cGroupUpdateTaskSettings::ser_id))
    throw qor::CheckFailedException(facade_file, group_settings_type_line);
  // The storage and root are obtained before copying, so a missing storage fails before any memory
  // is allocated for the copy.
  tollen::Storage* storage = ProfileStorage(taskManager_, record, group_storage_on_save_line);
  auto copy = std::make_unique<GroupSettingsCopy>(RootOrThrow(group_store_line), storage);
  qor::result_t copied = Converted(copy->root->primary->CopySerializable(copy->root, &copy->handle, holder.get()));
  // A success that leaves no handle is turned into a failure, because the destructor and
  // StoreToStorage both need the handle.
  if (qor::succeeded(copied) && copy->handle == nullptr) copied = qor::make_result(0x800000C2);
  Check(copied, group_store_line);
  cSerObjPtr<> updater;
  Check(updater.create(cUpdaterTaskSettings::ser_id), updater_build_line);
  Check(tq_qor::ToTollenString(CurrentTimeStamp(),
                               static_cast<cUpdaterTaskSettings*>(updater.get())->m_struct517F70A1.m_timeStampText),
        updater_build_line);
  // Only after the copy succeeded are the profile's settings replaced by the stamped updater
  // defaults, so a failure leaves the group settings in place.
  holder = std::move(updater);
  record.m_settingsSerId = cUpdaterTaskSettings::ser_id;
  return copy;
}

// Writes the copy made by PrepareGroupUpdateSettings under the group value name; the step must
// hold that copy.
void LegacySettingsFacade::StoreGroupUpdateSettings(const SaveStep& step) {
  const qor::security::SecurityContext reverted(qor::security::revert_to_self);
  const GroupSettingsCopy& copy = *step.groupSettings;
  Check(Converted(copy.root->primary->StoreToStorage(copy.root, copy.handle, tollen::any_ser_id, copy.storage,
                                                     group_settings_value)),
        group_store_line);
  qor::trace_parts(tracer(), trace_level, save_customize_prefix, "stored settings to tm storage for profile:",
                   step.name);
}

// The agreement of the cloud reputation network that the saved settings accept: read here,
// told to the host only in the record's write.
LegacySettingsFacade::YeltConfirmation LegacySettingsFacade::PrepareYeltConfirmation(const cTmProfileInfo& record) {
  qor::trace_parts(tracer(), trace_level, yelt_prefix, "begin.");
  // Both host interfaces are obtained before anything is read, so a missing service fails the
  // preparation and not the write.
  YeltConfirmation prepared{qor::GetRequiredInterface<IYeltServicesConfirmation>(locator()), {}};
  const auto provider = qor::GetRequiredInterface<IYeltAgreementProvider>(locator());
  YeltAgreement agreement;
  if (const qor::result_t got = provider->GetCurrentAgreement(&agreement); qor::failed(got))
    throw qor::CheckResultFailedException(facade_file, agreement_line, got) << yelt_prefix
                                                                              << "GetCurrentYeltAgreement failed";
  // The settings must be info provider settings, or there is no agreement state to confirm.
  const cSerObjPtr<>& holder = record.m_settings.m_settingsObject;
  if (!holder || !holder->IsBasedOn(cYeltInfoProviderSettings::ser_id))
    throw qor::CheckFailedException(facade_file, yelt_settings_line);
  const auto& settings = *static_cast<const cYeltInfoProviderSettings*>(holder.get());
  // Service 0 carries one agreement text and the requests agreement state, service 1 another text
  // and the statistics state; any nonzero state counts as accepted.
  prepared.services.push_back({0, agreement.texts[3], settings.m_requestsAgreement.m_state != 0});
  prepared.services.push_back({1, agreement.texts[4], settings.m_statisticsAgreement.m_state != 0});
  return prepared;
}

// Runs with impersonation reverted. A failed confirmation throws before the record is written, so
// the profile is not saved with services the host refused.
void LegacySettingsFacade::ConfirmYeltServices(const YeltConfirmation& confirmation) {
  const qor::security::SecurityContext reverted(qor::security::revert_to_self);
  if (const qor::result_t confirmed = confirmation.host->ConfirmServices(confirmation.services); qor::failed(confirmed))
    throw qor::CheckResultFailedException(facade_file, confirm_services_line, confirmed) << yelt_prefix
                                                                                      << "ConfirmYeltServices failed";
  qor::trace_parts(tracer(), trace_level, yelt_prefix, "end.");
}

// One object per key; storing under the same key again replaces the earlier object.
void LegacySettingsFacade::StoreObject(const qor::string8_t& key, qor::objptr_t<qor::IObject> object) {
  storedObjects_[key] = std::move(object);
}

void LegacySettingsFacade::SaveChanges() {
  namespace containers = lumdal_common::container_profile_helpers;
  const uint32_t type = static_cast<uint32_t>(settingsType_);
  qor::trace_parts(tracer(), trace_level, save_prefix, "begin. type ", type);
  qor::types::vector_t<AggregatedProfile> collected;
  // The containers are recomputed from the policies once they are written; their trees are
  // read first, so that most of that work can fail before anything is written.
  std::optional<containers::ContainerTrees> recompute;
  // Only policy saves recompute containers; for the other types the optional stays empty and the
  // recompute step is skipped.
  if (settingsType_ == policies) containers::ReadContainerTrees(taskManager_, recompute.emplace());
  // Every record is made ready for its write before the first write, and that preparation
  // writes nothing: customized, encrypted, named and, for a policy, turned into the policy
  // record; a group update task's settings copied for its storage; the services that an info
  // provider accepts gathered for the host's confirmation; the containers that an enabled
  // record may switch on are read once. A failure there, running out of memory among them,
  // leaves the task manager, every storage and the host's confirmation as they were instead of
  // a save half done.
  std::vector<SaveStep> steps;
  steps.reserve(modifiedProfiles_.size());
  bool anyEnabled = false;
  // Steps are built from the last listed record to the first. The write loop takes
  // modifiedProfiles_.back() each time, so step i always pairs with the record that is last after
  // i pops.
  for (auto record = modifiedProfiles_.rbegin(); record != modifiedProfiles_.rend(); ++record) {
    SaveStep& step = steps.emplace_back(
        SaveStep{NarrowName((*record)->m_profileName), NarrowName((*record)->m_typeName), nullptr, nullptr,
                 std::nullopt});
    CustomizeProfileOnSave(**record, step);
    if (settingsType_ == policies) step.policy = MakePolicyRecord(**record);
    anyEnabled = anyEnabled || (*record)->m_settings.m_enabled != 0;
  }
  std::optional<containers::ContainerTrees> enabling;
  // Containers are read for enabling only when some record is enabled and this type writes its
  // enabled switch.
  if (anyEnabled && WritesEnabledSwitch())
    containers::ReadTreesForEnabling(taskManager_, enabling.emplace(containers::enabling_info_mask));
  for (SaveStep& step : steps) {
    cTmProfileInfo& record = *modifiedProfiles_.back();
    // A group's real settings are in its storage, and the host has the services confirmed,
    // before the profile says the save happened.
    if (step.groupSettings) StoreGroupUpdateSettings(step);
    if (step.yeltConfirmation) ConfirmYeltServices(*step.yeltConfirmation);
    qor::trace_parts(tracer(), trace_level, save_prefix, "profile name '", step.name, "'; ", "type '", type,
                     "'; type name '", step.typeName, "'");
    SaveProfile(record, step, enabling ? &*enabling : nullptr, collected);
    // Each written record must still have exactly one cache entry. Erasing it and popping the
    // record keeps a later failure from writing it twice.
    if (profileCache_.erase(step.name) != 1) throw qor::CheckFailedException(facade_file, cache_entry_line);
    modifiedProfiles_.pop_back();
  }
  // Recomputation uses the trees read before the writes, once every policy has been written.
  if (recompute) containers::EnableContainerProfiles(taskManager_, *recompute, tracer());
  // Aggregated profiles were only collected during the writes; they are sent together before the
  // commit.
  if (settingsType_ == aggregated) SaveAggregated(collected);
  {
    const qor::security::SecurityContext reverted(qor::security::revert_to_self);
    // The commit runs with impersonation reverted, and a failed commit fails the whole save.
    Check(Converted(taskManager_->CommitChanges()), commit_line);
  }
  // Configuration updates follow the commit, so the scheduled tasks see the committed settings.
  RequestStoredConfigurationUpdates();
  qor::trace_parts(tracer(), trace_level, save_prefix, "end. ", type);
}

// Policies and the two as-is types never run prepareWrite, so they never enable containers.
bool LegacySettingsFacade::WritesEnabledSwitch() const noexcept {
  return settingsType_ == all_data || settingsType_ == task_settings || settingsType_ == level_settings ||
         settingsType_ == aggregated;
}

std::unique_ptr<LegacySettingsFacade::PolicyRecord> LegacySettingsFacade::MakePolicyRecord(
    const cTmProfileInfo& record) {
  // The policy record is made with the record's request and info masks combined, so it asks for
  // the same parts that were read.
  auto made = std::make_unique<PolicyRecord>(record.m_settings.m_requestMask | record.m_infoMask);
  cStruct160B00& policy = made->record;
  Check(policy.m_profileName.assign(record.m_profileName), policy_write_line);
  Check(policy.m_typeName.assign(record.m_typeName), policy_write_line);
  Check(policy.AssignChecked(&record.m_settings, false, false), policy_write_line);
  return made;
}

void LegacySettingsFacade::SaveProfile(cTmProfileInfo& record, const SaveStep& step,
                                       lumdal_common::container_profile_helpers::ContainerTrees* enabling,
                                       qor::types::vector_t<AggregatedProfile>& collected) {
  const qor::string8_t& name = step.name;
  // For example, with an info mask of 0 and a request mask of 151, the OR gives 183 and the new
  // info mask is 183 & 0x300 = 0. An enabled record also switches on its containers here.
  const auto prepareWrite = [&] {
    record.m_settings.m_requestMask |= record.m_infoMask | write_request_bits;
    record.m_infoMask = record.m_settings.m_requestMask & info_mask_bits;
    if (record.m_settings.m_enabled != 0 && enabling != nullptr)
      lumdal_common::container_profile_helpers::EnableContainerProfilesIfNecessary(taskManager_, *enabling,
                                                                                   name.c_str(), tracer());
  };
  switch (settingsType_) {
    case all_data:
    case task_settings:
    case level_settings:
      prepareWrite();
      Check(Converted(taskManager_->SetProfileInfo(name.c_str(), &record, 0, tollen::write_profile_flags)),
            profile_write_line);
      return;
    case policies:
      Check(Converted(taskManager_->SetProfileInfo(nullptr, &step.policy->record, 0, tollen::write_profile_flags)),
            policy_write_line);
      return;
    // As-is types are written with their masks unchanged and never enable containers.
    case task_settings_as_is:
    case local_as_is:
      Check(Converted(taskManager_->SetProfileInfo(name.c_str(), &record, 0, tollen::write_profile_flags)),
            profile_write_as_is_line);
      return;
    case aggregated: {
      prepareWrite();
      AggregatedProfile profile;
      profile.profileName = name;
      // The record is serialized and read back, so it afterwards holds exactly what was sent; it
      // is collected for SaveAggregated and not written to the task manager.
      Serialize(record, profile.data);
      Deserialize(profile.data, record);
      collected.push_back(std::move(profile));
      return;
    }
    default:
      ThrowUnsupportedType(settingsType_, unsupported_save_type_line);
  }
}

void LegacySettingsFacade::SaveAggregated(const qor::types::vector_t<AggregatedProfile>& collected) {
  qor::trace_parts(tracer(), trace_level, save_prefix, "saving aggregated settings. size:", static_cast<uint32_t>(collected.size()));
  qor::objptr_t<IAggregatedSettingsStore> store;
  // A store handed out as null is as absent as a missing one.
  const qor::result_t found = qor::TryGetInterface(locator(), store);
  // A lookup that succeeds yet gives null is reported as not_found, so the Save call below always
  // has a store.
  Check(qor::NullAsNotFound(found, store), aggregated_store_line);
  const qor::objptr_t<IAggregatedSettingsSaveSink> sink = CreateSaveSink();
  qor::objptr_t<IAggregatedSettingsOperation> operation;
  Check(store->Save(collected, sink.get(), operation.put()), aggregated_save_line);
  // The store may hand back no operation; Start is called only when it does.
  if (operation) operation->Start();
}

void LegacySettingsFacade::RequestStoredConfigurationUpdates() {
  qor::objptr_t<qor::scheduler::ISchedulerAccess> access;
  // Each stored object is applied to the scheduler task named by its key. The object must provide
  // IConfigurationModifier, and it is passed with an empty variant value.
  Check(Converted(taskManager_->GetSchedulerAccess(access.put())), scheduler_access_line);
  for (const auto& [taskName, object] : storedObjects_) {
    qor::objptr_t<qor::scheduler::ITask> task;
    Check(access->GetTask(taskName.c_str(), task.put()), scheduler_task_line);
    qor::objptr_t<qor::scheduler::IConfigurationModifier> modifier;
    Check(object->QueryInterface(qor::scheduler::IConfigurationModifier::iid, modifier.put_void()),
          configuration_update_line);
    const qor::types::variant_t value{};
    Check(task->RequestConfigurationUpdate(value, configuration_update_request, modifier.get(), 0),
          configuration_update_line);
  }
}

// The facade itself serves as the task profile context.
ITaskProfileContext* LegacySettingsFacade::GetTaskContext() { return this; }

// Answers true when the profile already exists. Otherwise it creates an enabled profile from the
// header and answers false. A read failure other than not_found throws.
bool LegacySettingsFacade::EnsureTaskExists(const Task::Header& header) {
  cTmProfileInfo record(0);
  const qor::result_t read = Converted(taskManager_->GetProfileInfo(header.name.c_str(), &record));
  if (read == qor::results::not_found) {
    TaskHeadersConverter::ApplyHeaderToNewProfile(locator(), header, record);
    record.m_settings.m_enabled = 1;
    Check(Converted(taskManager_->CreateProfile(nullptr, &record, 0, 0)), task_create_line);
    return false;
  }
  Check(read, task_read_line);
  return true;
}

// Throws without a task profile; otherwise answers the name part that SplitTaskProfileName returns
// first.
qor::string8_t LegacySettingsFacade::GetTaskProfileBaseName() {
  if (!taskProfile_) throw qor::CheckFailedException(facade_file, base_name_without_task_line);
  return compatibility_layer::SplitTaskProfileName(taskProfile_->name).first;
}

// The pointer refers into the facade's own optional, so it stays valid only while the facade
// lives.
const Task::Header* LegacySettingsFacade::GetTaskHeader() { return taskHeader_ ? &*taskHeader_ : nullptr; }

}  // namespace dremo_settings_compatibility
