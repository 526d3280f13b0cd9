/*
 * Encrypts, decrypts or clears the secret strings held in product settings structures, and
 * separately protects single strings through the host's crypto service. Transform dispatches on
 * the structure's serialization type to a routine for that structure. Each routine transforms a
 * copy and writes it back only when no failure is kept, using a StringTransformation made by one
 * of the Make*Transformation functions around ISensitiveDataCrypto. Failed secrets are reported
 * through detail::ProcessDataTransformationFail, which messages the task manager on decryption and
 * records a failure count and date in persistent data. EncryptSensitiveString and
 * DecryptSensitiveString move a string through ICryptoService as little-endian UTF-16 bytes.
 */
#include "product_crypto_keyring_helper/product_cryptoutils.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "common/product_cryptoutils.h"
#include "components/compatibility_layer/crypto_provider_base64.h"
#include "components/compatibility_layer/time_stamp_text.h"
#include "components/compatibility_layer/tollen/profile_search.h"
#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/crypto_service.h"
#include "qor/interfaces/persistent_data.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/objclient.h"
#include "qor/result_text.h"
#include "qor/tollen/root.h"
#include "qor/tollen/task_manager.h"
#include "qor/trace/trace_stream.h"
#include "qor/types/secure_zero.h"
#include "qor/types/variant.h"
#include "win32/datetime.h"

namespace product::cryptoutils {

namespace {

// File names given to the thrown check exceptions, paired with the position constants below, so
// each failure reports where it was raised.
constexpr const char* cryptoutils_file = "product_crypto_keyring_helper/product_cryptoutils";
constexpr const char* header_file = "common/product_cryptoutils";
constexpr int32_t persistent_data_line = 101;
constexpr int32_t set_date_line = 106;
constexpr int32_t get_count_line = 108;
constexpr int32_t set_count_line = 110;
constexpr int32_t encrypt_service_line = 384;
constexpr int32_t encrypt_null_service_line = 385;
constexpr int32_t decrypt_service_line = 402;
constexpr int32_t decrypt_null_service_line = 403;

// Trace level of the begin and end traces of every transformation routine.
constexpr int32_t begin_trace_level = 700;
// Passed unchanged to every Encrypt and Decrypt of ISensitiveDataCrypto, so both directions use
// the same parameter.
constexpr uint32_t crypto_parameter = 1;
// Class and id of the message sent to the task manager when a decryption fails.
constexpr uint32_t failure_message_class = 0xF35C70CBu;
constexpr uint32_t failure_message_id = 0x100Bu;

// Serialization ids tested by Transform, in the order listed there.
constexpr uint32_t profile_tree_id = 0x160E00;
constexpr uint32_t profile_info_id = 0x160D00;
constexpr uint32_t policy_record_id = 0x160B00;
constexpr uint32_t profile_settings_id = 0x160A00;

constexpr int32_t failure_trace_level = qor::failure_trace_level;
constexpr const char* proxy_prefix = "cryptoutils\t[ product::cryptoutils::detail::TransformProxySettings ] : ";
constexpr const char* list_prefix = "cryptoutils\t[ product::cryptoutils::detail::Transform ] : ";
constexpr const char* avs_prefix = "cryptoutils\t[ product::cryptoutils::detail::TransformProductAVSSettings ] : ";
constexpr const char* trusted_apps_prefix =
    "cryptoutils\t[ product::cryptoutils::detail::TransformProductBLTrustedApps ] : ";
constexpr const char* syslog_prefix =
    "cryptoutils\t[ product::cryptoutils::detail::TransformProductSyslogReportingSettings ] : ";
constexpr const char* sim_prefix = "cryptoutils\t[ product::cryptoutils::detail::TransformSimSettings ] : ";

constexpr int32_t list_record_line = 170;
// The lists of a monitoring rule, in the order they are transformed.
constexpr int32_t file_scopes_line = 331;
constexpr int32_t file_exclusions_line = 335;
constexpr int32_t file_sids_line = 339;
constexpr int32_t file_accounts_line = 343;
constexpr int32_t registry_scope_paths_line = 347;
constexpr int32_t registry_scope_values_line = 348;
constexpr int32_t registry_exclusion_paths_line = 352;
constexpr int32_t registry_exclusion_values_line = 353;
constexpr int32_t registry_sids_line = 357;
constexpr int32_t registry_accounts_line = 361;

// Profiles whose own settings object WalkProfileTree transforms, looked up by name; a name the
// tree lacks is skipped.
constexpr const char* walked_profiles[] = {"AVService", "ProcMon", "Product", "SystemIntegrityMonitor",
                                           "SystemIntegrityMonitorOnAccessTask"};

constexpr const char* fail_prefix = "cryptoutils\t[ product::cryptoutils::detail::ProcessDataTransformationFail ] : ";
constexpr const char* statistic_prefix = "cryptoutils\t[ product::cryptoutils::detail::WriteTransformFailStatistic ] : ";

// The codes under which the store answers that it holds no such value.
constexpr qor::result_t absent_values[] = {qor::make_result(0x80010103), qor::make_result(0x80010102),
                                           qor::make_result(0x8000004C)};

// The code of the exception being handled, without a trace.
qor::result_t CurrentExceptionResult() noexcept { return qor::TraceCurrentException(nullptr, ""); }

// Copies byte for byte; the size is narrowed to uint32_t for the blob, and memcpy is skipped for
// empty input.
qor::blob_t ToBlob(const qor::string8_t& bytes) {
  qor::blob_t blob;
  blob.resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(blob.data(), bytes.data(), bytes.size());
  return blob;
}

qor::string8_t ToString8(const qor::blob_t& blob) {
  qor::string8_t bytes;
  bytes.resize(static_cast<uint32_t>(blob.size()));
  if (!blob.empty()) std::memcpy(bytes.data(), blob.data(), blob.size());
  return bytes;
}

// 0 for cipher bytes in stored form, 1 for a text that is not, negative on failure. The
// stored form is base64, so a text that does not convert to narrow text is not in it: Decrypt
// leaves such a text as it is, and Encrypt goes on to fail on it rather than keep it as typed.
qor::result_t CheckEncrypted(ISensitiveDataCrypto* crypto, const cStringObj& secret) {
  // A conversion error other than invalid_argument throws, and Guarded turns it into a result.
  // invalid_argument marks a text that is not narrow text, and it falls through to nothing_to_do.
  cStringObj::export_buffer_t exported;
  const qor::result_t converted = secret.ExportString8(exported);
  if (converted != qor::results::invalid_argument) tq::ThrowIfFailed(converted);
  // The conversion is checked first, so a conversion error wins over a missing crypto.
  if (crypto == nullptr) return qor::results::invalid_argument;
  if (qor::failed(converted)) return nothing_to_do;
  qor::string8_t text(exported.data());
  qor::types::secure_zero_container_guard wipe_text(text);
  qor::string8_t decoded;
  qor::types::secure_zero_container_guard wipe_decoded(decoded);
  // Text that is not base64 cannot be cipher bytes, so it counts as plain.
  if (!lumdal_common::crypto_provider::base64TryDecode(text, decoded)) return nothing_to_do;
  return crypto->IsEncrypted(ToBlob(decoded));
}

// An empty secret stays empty with 0. On failure, the bytes are wiped and the secret is left as it
// was. On success, ISensitiveDataCrypto::Encrypt has replaced the bytes in place. For example,
// "abc" becomes its cipher bytes, and their base64 text replaces the secret.
qor::result_t Encrypt(ISensitiveDataCrypto* crypto, cStringObj& secret) {
  qor::string8_t text = secret.ConvertToString8();
  qor::types::secure_zero_container_guard wipe_text(text);
  if (crypto == nullptr) return qor::results::invalid_argument;
  if (text.empty()) return 0;
  qor::blob_t bytes = ToBlob(text);
  const qor::result_t encrypted = crypto->Encrypt(bytes, crypto_parameter);
  if (qor::failed(encrypted)) {
    qor::types::secure_zero(bytes.data(), bytes.size());
    return encrypted;
  }
  // The plain copy is wiped before the variable is reused for the base64 text, so no plain bytes
  // stay in the freed buffer.
  qor::types::secure_zero_container(text);
  text = lumdal_common::crypto_provider::base64EncodeNoThrow(ToString8(bytes));
  // The old plain text is wiped in the secret itself before the new text is assigned.
  secret.SecureClear();
  return secret.assign(text.c_str(), tollen::code_pages::string8);
}

// An empty secret stays empty with 0, and text that is not base64 is refused with
// invalid_argument. Decryption happens in place in the blob, and the blob is wiped once copied
// out, so a failure leaves the secret as stored.
qor::result_t Decrypt(ISensitiveDataCrypto* crypto, cStringObj& secret) {
  qor::string8_t text = secret.ConvertToString8();
  if (crypto == nullptr) return qor::results::invalid_argument;
  if (text.empty()) return 0;
  qor::string8_t decoded;
  if (!lumdal_common::crypto_provider::base64TryDecode(text, decoded)) return qor::results::invalid_argument;
  qor::blob_t bytes = ToBlob(decoded);
  const qor::result_t decrypted = crypto->Decrypt(bytes, crypto_parameter);
  if (qor::failed(decrypted)) return decrypted;
  qor::string8_t plain = ToString8(bytes);
  qor::types::secure_zero(bytes.data(), bytes.size());
  qor::types::secure_zero_container_guard wipe_plain(plain);
  // The host's crypto may hand back a terminator or padding: the text runs up to the first zero.
  // Bytes that make no text are refused and the encrypted text kept.
  return tq_qor::AssignTollenStringUpToFirstZero(plain, secret);
}

// Wraps a step so that any exception becomes a result code. The crypto pointer is captured raw, so
// it must outlive every use of the returned transformation.
template <typename Step>
StringTransformation Guarded(ISensitiveDataCrypto* crypto, Step step) {
  return [crypto, step](cStringObj& secret) -> qor::result_t {
    try {
      return step(crypto, secret);
    } catch (...) {
      return CurrentExceptionResult();
    }
  };
}

// A settings entry with no settings object succeeds with nothing done.
qor::result_t TransformSettingsObject(qor::IServiceLocator* locator, cTmProfileSettings& settings, TransformType type,
                                      const StringTransformation& transformation) {
  if (!settings.m_settingsObject) return 0;
  return Transform(locator, settings.m_settingsObject.get(), type, transformation);
}

// Handles the policy's own settings first, then each child depth-first. The first failure stops
// the walk, leaving the entries before it transformed.
qor::result_t TransformPolicy(qor::IServiceLocator* locator, cStruct160B00& policy, TransformType type,
                              const StringTransformation& transformation) {
  if (const qor::result_t own = TransformSettingsObject(locator, policy, type, transformation); qor::failed(own))
    return own;
  for (cStruct160B00& child : policy.m_children) {
    if (const qor::result_t result = TransformPolicy(locator, child, type, transformation); qor::failed(result))
      return result;
  }
  return 0;
}

// Pre-order over the whole tree, the root included. Collects every node whose settings object is
// based on the on-demand integrity task settings; null children are skipped.
void CollectIntegrityCheckTasks(cTmProfileTree& node, std::vector<cTmProfileTree*>& found) {
  const cSerObjPtr<cSerStruct>& settings = node.m_settings.m_settingsObject;
  if (settings && settings->IsBasedOn(cSimOnDemandTaskSettings::ser_id)) found.push_back(&node);
  for (cSerObjPtr<cTmProfileTree>& child : node.m_children.m_profiles) {
    if (child) CollectIntegrityCheckTasks(*child.get(), found);
  }
}

// Transforms the named profiles first, then every integrity-check task found anywhere in the tree,
// stopping at the first failure.
qor::result_t WalkProfileTree(qor::IServiceLocator* locator, cTmProfileTree& tree, TransformType type,
                              const StringTransformation& transformation) {
  for (const char* name : walked_profiles) {
    cTmProfileTree* profile = FindProfileByName(&tree, name, true);
    if (profile == nullptr) continue;
    if (const qor::result_t result = TransformSettingsObject(locator, profile->m_settings, type, transformation);
        qor::failed(result))
      return result;
  }
  std::vector<cTmProfileTree*> tasks;
  CollectIntegrityCheckTasks(tree, tasks);
  for (cTmProfileTree* task : tasks) {
    if (const qor::result_t result = TransformSettingsObject(locator, task->m_settings, type, transformation);
        qor::failed(result))
      return result;
  }
  return 0;
}

// A read that runs out of memory on a secret ends the transformation and leaves the structure
// as it was. The stored secret is sound; only this read of it failed, and emptying it would
// have the next save store it emptied while the read answered success.
bool EndsTheRead(TransformType type, qor::result_t result) noexcept {
  // Any other failure lets the routine go on: a failed decryption empties only that secret, and a
  // failed encryption is kept as the result.
  return type == TransformType::Decrypt && result == qor::results::out_of_memory;
}

// A secret that the save path cannot encrypt fails the whole transformation and leaves the
// structure as it was: storing it emptied would lose the password while answering success.
qor::result_t TransformProxySettings(qor::IServiceLocator* locator, cProxySettings& settings, TransformType type,
                                     const StringTransformation& transformation) {
  // Transforms a copy and writes it back only when no failure is kept. A decryption failure other
  // than out-of-memory wipes just that password and still writes the rest back. Any encryption
  // failure keeps the first failure's code and leaves the structure untouched.
  qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  qor::trace_parts(tracer.get(), begin_trace_level, proxy_prefix, ": begin. type: ", TransformTypeText(type));
  cProxySettings copy;
  // If the copy cannot be made, that error is returned before anything is transformed.
  if (const qor::result_t copied = copy.AssignChecked(&settings, false, false); qor::failed(copied)) return copied;
  const struct {
    cStringObj cProxySettings::*member;
    const char* failure;
  } secrets[] = {{&cProxySettings::m_strProxyPassword, "m_strProxyPassword transform is failed, result: "},
                 {&cProxySettings::m_strUserDefinedProxyPassword,
                  "m_strUserDefinedProxyPassword transform is failed, result: "}};
  qor::result_t unsaved = qor::results::ok;
  for (const auto& secret : secrets) {
    const qor::result_t result = transformation(copy.*secret.member);
    if (!qor::failed(result)) continue;
    qor::trace_parts(tracer.get(), failure_trace_level, proxy_prefix, secret.failure, qor::detail::result_text_t{result, qor::GetResultText});
    if (EndsTheRead(type, result)) {
      // The copy may hold the other password in plain text already.
      for (const auto& held : secrets) (copy.*held.member).SecureClear();
      return result;
    }
    (copy.*secret.member).SecureClear();
    detail::ProcessDataTransformationFail(locator, type);
    // Only the first encryption failure is kept; later failures are still traced and counted.
    if (type == TransformType::Encrypt && !qor::failed(unsaved)) unsaved = result;
  }
  if (qor::failed(unsaved)) return unsaved;
  // A write-back that fails returns its own code, and the structure's state then rests on
  // AssignChecked.
  if (const qor::result_t assigned = settings.AssignChecked(&copy, false, false); qor::failed(assigned))
    return assigned;
  qor::trace_parts(tracer.get(), begin_trace_level, proxy_prefix, ": end");
  return qor::results::ok;
}

// Selects the one string of each record type that TransformList and WipeAndEmpty work on.
cStringObj& SecretOf(cStructF0F00& record) noexcept { return record.m_secret.m_path; }
cStringObj& SecretOf(cStruct8000& record) noexcept { return record.m_secret; }

template <typename Record>
void WipeAndEmpty(cVector<Record>& list) noexcept {
  // Each secret is wiped before the records are dropped, so no secret stays in released memory.
  for (Record& record : list) SecretOf(record).SecureClear();
  list.clear();
}

// The secret of every record; on the first failure every secret of the list is wiped and the
// list emptied, so that no record is kept half transformed.
template <typename Record>
qor::result_t TransformList(cVector<Record>& list, const StringTransformation& transformation, qor::ITracer* tracer) {
  // A failing record is turned into an exception so that the loop ends at once.
  // TraceCurrentException then yields that record's code for the caller.
  qor::trace_parts(tracer, begin_trace_level, list_prefix, "excludes size: ", list.count());
  try {
    for (Record& record : list) {
      const qor::result_t result = transformation(SecretOf(record));
      if (qor::failed(result)) throw qor::CheckResultFailedException(cryptoutils_file, list_record_line, result);
    }
    return qor::results::ok;
  } catch (const qor::CheckResultFailedException&) {
    WipeAndEmpty(list);
    return qor::TraceCurrentException(tracer, "");
  }
}

// The two record lists of the anti-virus or trusted-applications settings: the one of the
// base part, then the structure's own.
template <typename Settings, typename Record>
qor::result_t TransformRecordLists(qor::IServiceLocator* locator, Settings& settings, TransformType type,
                                   const StringTransformation& transformation, const char* prefix,
                                   cVector<Record> Settings::*baseList, cVector<Record> Settings::*ownList) {
  // Works on a copy: the base list first, then the structure's own list. A decryption failure
  // other than out-of-memory empties only the failing list, and the lists are still written back.
  // Any encryption failure, or out-of-memory while decrypting, leaves both original lists in
  // place.
  qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  qor::trace_parts(tracer.get(), begin_trace_level, prefix, "type: ", TransformTypeText(type));
  Settings copy;
  if (const qor::result_t copied = copy.AssignChecked(&settings, false, false); qor::failed(copied)) return copied;
  qor::result_t unsaved = qor::results::ok;
  for (cVector<Record> Settings::*list : {baseList, ownList}) {
    const qor::result_t result = TransformList(copy.*list, transformation, tracer.get());
    if (!qor::failed(result)) continue;
    if (EndsTheRead(type, result)) {
      unsaved = result;
      break;
    }
    detail::ProcessDataTransformationFail(locator, type);
    if (type == TransformType::Encrypt && !qor::failed(unsaved)) unsaved = result;
  }
  if (!qor::failed(unsaved)) {
    // Swapping writes the lists back without allocating, and leaves the old records in the copy
    // for wiping.
    std::swap(settings.*baseList, copy.*baseList);
    std::swap(settings.*ownList, copy.*ownList);
  }
  // After a swap the copy holds the replaced originals, and without one it holds the discarded
  // results. Either way their secrets are wiped here.
  WipeAndEmpty(copy.*baseList);
  WipeAndEmpty(copy.*ownList);
  return unsaved;
}

qor::result_t TransformProductAVSSettings(qor::IServiceLocator* locator, cAvsSettings& settings, TransformType type,
                                          const StringTransformation& transformation) {
  return TransformRecordLists<cAvsSettings, cStructF0F00>(locator, settings, type, transformation, avs_prefix,
                                                          &cAvsSettings::m_records196, &cAvsSettings::m_records264);
}

qor::result_t TransformProductBLTrustedApps(qor::IServiceLocator* locator, cBlTrustedAppsSettings& settings,
                                            TransformType type, const StringTransformation& transformation) {
  return TransformRecordLists<cBlTrustedAppsSettings, cStruct8000>(
      locator, settings, type, transformation, trusted_apps_prefix, &cBlTrustedAppsSettings::m_records48,
      &cBlTrustedAppsSettings::m_records120);
}

// After Decrypt the plain password lives only in the host-encrypted bytes; Encrypt makes the
// stored text again from those bytes.
qor::result_t TransformProductSyslogReportingSettings(qor::IServiceLocator* locator, cSyslogReportingSettings& settings,
                                                      TransformType type, const StringTransformation& transformation) {
  // Decrypt fills m_clientPKSPassword from the decrypted text and writes the stored text back as
  // it was. Encrypt rebuilds the stored text from m_clientPKSPassword and encrypts it. Clear takes
  // neither branch and writes the copy back unchanged.
  qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  qor::trace_parts(tracer.get(), begin_trace_level, syslog_prefix, "type: ", TransformTypeText(type));
  cSyslogReportingSettings copy;
  if (const qor::result_t copied = copy.AssignChecked(&settings, false, false); qor::failed(copied)) return copied;
  cStringObj& stored = copy.clientPKSPasswordTollaOriginal;
  // Whether the failure ends the read, which then leaves the structure as it was.
  const auto failed = [&](TransformType counted, const char* text, qor::result_t result) {
    qor::trace_parts(tracer.get(), failure_trace_level, syslog_prefix, text,
                     qor::detail::result_text_t{result, qor::GetResultText});
    if (EndsTheRead(counted, result)) return true;
    detail::ProcessDataTransformationFail(locator, counted);
    return false;
  };
  qor::result_t unsaved = qor::results::ok;
  if (type == TransformType::Decrypt) {
    cStringObj working;
    // The decryption runs on a separate string, so the copy's stored text keeps its encrypted form
    // for the write-back.
    if (const qor::result_t copied = working.assign(stored); qor::failed(copied)) return copied;
    if (const qor::result_t result = transformation(working); qor::failed(result)) {
      if (failed(TransformType::Decrypt, "clientPKSPasswordTollaOriginal transform is failed, result: ", result))
        unsaved = result;
    } else if (const qor::result_t encrypted = EncryptSensitiveString(working, locator, copy.m_clientPKSPassword);
               qor::failed(encrypted)) {
      // If the host cannot encrypt the password, the stored text is emptied and written back,
      // unless the failure was out-of-memory, which ends the read.
      if (failed(TransformType::Decrypt, "EncryptSensitiveString is failed, result: ", encrypted))
        unsaved = encrypted;
      else
        stored.SecureClear();
    }
    working.SecureClear();
  } else if (type == TransformType::Encrypt) {
    // A password that cannot be made again from its bytes, or not encrypted, fails the save
    // instead of being stored emptied.
    if (const qor::result_t decrypted = DecryptSensitiveString(copy.m_clientPKSPassword, locator, stored);
        qor::failed(decrypted)) {
      // A password that cannot be decrypted from its bytes leaves an empty text, which the
      // transformation below then receives.
      stored.SecureClear();
      failed(TransformType::Encrypt, "DecryptSensitiveString is failed, result: ", decrypted);
      unsaved = decrypted;
    }
    if (const qor::result_t result = transformation(stored); qor::failed(result)) {
      failed(TransformType::Encrypt, "clientPKSPasswordTollaOriginal transform is failed, result: ", result);
      stored.SecureClear();
      if (!qor::failed(unsaved)) unsaved = result;
    }
  }
  if (!qor::failed(unsaved)) {
    // If writing back fails, the copy's text is wiped and the write-back's code returned.
    if (const qor::result_t assigned = settings.AssignChecked(&copy, false, false); qor::failed(assigned)) {
      stored.SecureClear();
      return assigned;
    }
    qor::trace_parts(tracer.get(), begin_trace_level, syslog_prefix, ": end");
  }
  // After an Encrypt, the copy's text may hold the password as it was rebuilt, so it is wiped
  // before the copy is destroyed.
  stored.SecureClear();
  return unsaved;
}

// Calls `visit` with every string of the rule, the eight lists first, each with the line at
// which its failure is raised.
template <typename Visit>
void ForEachRuleString(cStructD2C17777& rule, const Visit& visit) {
  // File part first: scope paths, exclusion paths, SIDs, then accounts. Then the registry part,
  // where each scope and exclusion gives its path and its value name in turn. The position passed
  // with each string identifies its list in a raised failure.
  for (cStruct4094E312& record : rule.m_filePart.m_scopes) visit(record.m_path, file_scopes_line);
  for (cStruct4094E312& record : rule.m_filePart.m_exclusions) visit(record.m_path, file_exclusions_line);
  for (cStringObj& sid : rule.m_filePart.m_sids) visit(sid, file_sids_line);
  for (cStringObj& account : rule.m_filePart.m_accounts) visit(account, file_accounts_line);
  for (cStruct40356899& record : rule.m_registryPart.m_scopes) {
    visit(record.m_path, registry_scope_paths_line);
    visit(record.m_valueName, registry_scope_values_line);
  }
  for (cStruct40356899& record : rule.m_registryPart.m_exclusions) {
    visit(record.m_path, registry_exclusion_paths_line);
    visit(record.m_valueName, registry_exclusion_values_line);
  }
  for (cStringObj& sid : rule.m_registryPart.m_sids) visit(sid, registry_sids_line);
  for (cStringObj& account : rule.m_registryPart.m_accounts) visit(account, registry_accounts_line);
}

// Every string of every rule goes the way of the Clear transformation: wiped and emptied.
void ClearRules(cVector<cStructD2C17777>& rules) noexcept {
  // The rule id and m_string20 are wiped too, although no transformation reaches them.
  for (cStructD2C17777& rule : rules) {
    rule.m_id.SecureClear();
    rule.m_string20.SecureClear();
    ForEachRuleString(rule, [](cStringObj& text, int32_t) { text.SecureClear(); });
  }
  rules.clear();
}

// On the first failure every rule string is cleared and the rule list emptied.
qor::result_t TransformScopeRules(cVector<cStructD2C17777>& rules, const StringTransformation& transformation,
                                  qor::ITracer* tracer) {
  // A failure is thrown out of the visitor so that the walk stops at once. Every rule is then
  // cleared, including rules already transformed, and the failure's code is returned.
  try {
    for (cStructD2C17777& rule : rules) {
      ForEachRuleString(rule, [&](cStringObj& text, int32_t line) {
        const qor::result_t result = transformation(text);
        if (qor::failed(result)) throw qor::CheckResultFailedException(cryptoutils_file, line, result);
      });
    }
    return qor::results::ok;
  } catch (const qor::CheckResultFailedException&) {
    ClearRules(rules);
    return qor::TraceCurrentException(tracer, "");
  }
}

// Binds a scope by reference, together with the failure text traced for it; it lives only as long
// as the call's initializer list.
struct ScopeOf {
  cSimScope& scope;
  const char* failure;
};

qor::result_t TransformScopes(qor::IServiceLocator* locator, std::initializer_list<ScopeOf> scopes,
                              TransformType type, const StringTransformation& transformation) {
  // Each scope's rules are copied into their own vector and transformed there. The vectors are
  // swapped back only if no failure is kept. For example, if encryption fails on the second scope,
  // neither scope changes and both copies are cleared. A failed decryption, other than
  // out-of-memory, empties that scope's rules and swaps them in.
  qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  qor::trace_parts(tracer.get(), begin_trace_level, sim_prefix, ": begin. type: ", TransformTypeText(type));
  std::vector<cVector<cStructD2C17777>> transformed(scopes.size());
  const auto clearAll = [&] {
    for (cVector<cStructD2C17777>& rules : transformed) ClearRules(rules);
  };
  qor::result_t unsaved = qor::results::ok;
  size_t i = 0;
  for (const ScopeOf& entry : scopes) {
    cVector<cStructD2C17777>& rules = transformed[i++];
    // If copying a scope's rules fails, every copy made so far is cleared and the error returned.
    if (const qor::result_t copied = rules.assign(entry.scope.m_monitoring.m_rules); qor::failed(copied)) {
      clearAll();
      return copied;
    }
    const qor::result_t result = TransformScopeRules(rules, transformation, tracer.get());
    if (!qor::failed(result)) continue;
    qor::trace_parts(tracer.get(), failure_trace_level, sim_prefix, entry.failure,
                     qor::detail::result_text_t{result, qor::GetResultText});
    if (EndsTheRead(type, result)) {
      unsaved = result;
      break;
    }
    detail::ProcessDataTransformationFail(locator, type);
    if (type == TransformType::Encrypt && !qor::failed(unsaved)) unsaved = result;
  }
  if (!qor::failed(unsaved)) {
    i = 0;
    for (const ScopeOf& entry : scopes) std::swap(entry.scope.m_monitoring.m_rules, transformed[i++]);
    qor::trace_parts(tracer.get(), begin_trace_level, sim_prefix, ": end");
  }
  // After the swap the vectors hold the replaced originals; otherwise they hold the discarded
  // results. Either way every string in them is wiped.
  clearAll();
  return unsaved;
}

constexpr const char on_access_failure[] = "onAccessScope transform is failed, result: ";
constexpr const char on_demand_failure[] = "onDemandScope transform is failed, result: ";

// These settings have two scopes, transformed on-access first.
qor::result_t TransformSimSettings(qor::IServiceLocator* locator, cSimSettings& settings, TransformType type,
                                   const StringTransformation& transformation) {
  return TransformScopes(locator,
                         {{settings.onAccessScope, on_access_failure}, {settings.onDemandScope, on_demand_failure}},
                         type, transformation);
}

// Only the onAccessScope of this structure is transformed.
qor::result_t TransformSimSettings(qor::IServiceLocator* locator, cStruct7CB91FA3& settings, TransformType type,
                                   const StringTransformation& transformation) {
  return TransformScopes(locator, {{settings.onAccessScope, on_access_failure}}, type, transformation);
}

// Only the onAccessScope of the on-demand task settings is transformed.
qor::result_t TransformSimSettings(qor::IServiceLocator* locator, cSimOnDemandTaskSettings& settings,
                                   TransformType type, const StringTransformation& transformation) {
  return TransformScopes(locator, {{settings.onAccessScope, on_access_failure}}, type, transformation);
}

// A failed lookup, a missing provider, a failed answer or a null manager each throws instead of
// returning null.
TollenTaskManager* TaskManager(qor::IServiceLocator* locator) {
  qor::objptr_t<ITaskManagerProvider> provider;
  const qor::result_t looked_up = qor::TryGetInterface(locator, provider);
  if (qor::failed(looked_up)) throw qor::CheckResultFailedException(cryptoutils_file, 0, looked_up);
  if (!provider) throw qor::CheckResultFailedException(cryptoutils_file, 0, qor::results::no_interface);
  TollenTaskManager* taskManager = nullptr;
  const qor::result_t answered = provider->GetTaskManager(&taskManager);
  if (qor::failed(answered)) throw qor::CheckResultFailedException(cryptoutils_file, 0, answered);
  if (taskManager == nullptr) throw qor::CheckFailedException(cryptoutils_file, 0);
  return taskManager;
}

// The caller supplies the reported positions, so encryption and decryption failures report
// different places.
qor::objptr_t<ICryptoService> CryptoService(qor::IServiceLocator* locator, int32_t failure_line, int32_t null_line) {
  qor::objptr_t<ICryptoService> service;
  const qor::result_t looked_up = qor::TryGetInterface(locator, service);
  if (qor::failed(looked_up)) throw qor::CheckResultFailedException(header_file, failure_line, looked_up);
  if (!service) throw qor::CheckFailedException(header_file, null_line);
  return service;
}

}  // namespace

// A value outside the enum is named "Unknown".
const char* TransformTypeText(TransformType type) noexcept {
  switch (type) {
    case TransformType::Encrypt:
      return "Encrypt";
    case TransformType::Decrypt:
      return "Decrypt";
    case TransformType::Clear:
      return "Clear";
  }
  return "Unknown";
}

// Text already in stored form (0) is left as it is, so transforming twice encrypts only once.
// Plain text (nothing_to_do) is encrypted. Any other code is returned unchanged.
StringTransformation MakeEncryptTransformation(ISensitiveDataCrypto* crypto) {
  return Guarded(crypto, [](ISensitiveDataCrypto* lent, cStringObj& secret) -> qor::result_t {
    const qor::result_t checked = CheckEncrypted(lent, secret);
    return checked == nothing_to_do ? Encrypt(lent, secret) : checked;
  });
}

// Only text in stored form (0) is decrypted. Plain text, with nothing_to_do, is left as it is and
// its code returned.
StringTransformation MakeDecryptTransformation(ISensitiveDataCrypto* crypto) {
  return Guarded(crypto, [](ISensitiveDataCrypto* lent, cStringObj& secret) -> qor::result_t {
    const qor::result_t checked = CheckEncrypted(lent, secret);
    return checked == 0 ? Decrypt(lent, secret) : checked;
  });
}

// Needs no crypto and never fails; the secret ends up empty.
StringTransformation MakeClearTransformation() {
  return [](cStringObj& secret) -> qor::result_t {
    secret.SecureClear();
    return 0;
  };
}

// The object must not be null. The first matching id wins, in the order tested, so product
// settings are handled through their proxy part alone. A structure of any other type succeeds
// untouched.
qor::result_t Transform(qor::IServiceLocator* locator, cSerStruct* object, TransformType type,
                        const StringTransformation& transformation) {
  if (object->IsBasedOn(profile_tree_id))
    return WalkProfileTree(locator, *static_cast<cTmProfileTree*>(object), type, transformation);
  if (object->IsBasedOn(profile_info_id))
    return TransformSettingsObject(locator, static_cast<cTmProfileInfo*>(object)->m_settings, type, transformation);
  if (object->IsBasedOn(policy_record_id))
    return TransformPolicy(locator, *static_cast<cStruct160B00*>(object), type, transformation);
  if (object->IsBasedOn(profile_settings_id))
    return TransformSettingsObject(locator, *static_cast<cTmProfileSettings*>(object), type, transformation);
  if (object->IsBasedOn(cProductSettings::ser_id))
    return TransformProxySettings(locator, static_cast<cProductSettings*>(object)->m_proxy, type, transformation);
  if (object->IsBasedOn(cProxySettings::ser_id))
    return TransformProxySettings(locator, *static_cast<cProxySettings*>(object), type, transformation);
  if (object->IsBasedOn(cAvsSettings::ser_id))
    return TransformProductAVSSettings(locator, *static_cast<cAvsSettings*>(object), type, transformation);
  if (object->IsBasedOn(cBlTrustedAppsSettings::ser_id))
    return TransformProductBLTrustedApps(locator, *static_cast<cBlTrustedAppsSettings*>(object), type, transformation);
  if (object->IsBasedOn(cSyslogReportingSettings::ser_id))
    return TransformProductSyslogReportingSettings(locator, *static_cast<cSyslogReportingSettings*>(object), type,
                                                   transformation);
  if (object->IsBasedOn(cSimSettings::ser_id))
    return TransformSimSettings(locator, *static_cast<cSimSettings*>(object), type, transformation);
  if (object->IsBasedOn(cStruct7CB91FA3::ser_id))
    return TransformSimSettings(locator, *static_cast<cStruct7CB91FA3*>(object), type, transformation);
  if (object->IsBasedOn(cSimOnDemandTaskSettings::ser_id))
    return TransformSimSettings(locator, *static_cast<cSimOnDemandTaskSettings*>(object), type, transformation);
  return 0;
}

namespace detail {

// A decryption failure sends the task-manager message and then records the statistic; an
// encryption failure only records the statistic. If the message throws, the statistic is skipped.
// A std::exception is passed to HandleCurrentException so that nothing escapes.
void ProcessDataTransformationFail(qor::IServiceLocator* locator, TransformType type) noexcept {
  try {
    if (type == TransformType::Decrypt)
      TaskManager(locator)->SendMessage(failure_message_class, failure_message_id, nullptr, nullptr, 0);
    WriteTransformFailStatistic(locator, type);
  } catch (const std::exception&) {
    qor::HandleCurrentException(locator, fail_prefix);
  }
}

// The date is stored before the count, so it is updated even when the count then fails. For
// example, a stored count of 7 becomes 8, and a missing count becomes 1.
void WriteTransformFailStatistic(qor::IServiceLocator* locator, TransformType type) {
  qor::trace_parts(qor::GetInterface<qor::ITracer>(locator).get(), begin_trace_level, statistic_prefix, "type: ",
        TransformTypeText(type));
  qor::objptr_t<IPersistentData> store;
  const qor::result_t looked_up = qor::TryGetInterface(locator, store);
  if (qor::failed(looked_up) || !store)
    throw qor::CheckResultFailedException(cryptoutils_file, persistent_data_line,
                                          qor::failed(looked_up) ? looked_up : qor::results::no_interface)
        << statistic_prefix << "Cannot get IPersistentData";
  const bool decrypt = type == TransformType::Decrypt;
  const qor::string16_t count_name(decrypt ? u"DecryptSensitiveDataFailCount" : u"EncryptSensitiveDataFailCount");
  const qor::string16_t date_name(decrypt ? u"DecryptSensitiveDataFailDate" : u"EncryptSensitiveDataFailDate");

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  qor::types::variant_t date;
  date.assign_string16(compatibility_layer::FormatTimeStamp(now));
  if (const qor::result_t set = store->SetValue(date_name, date); qor::failed(set))
    throw qor::CheckResultFailedException(cryptoutils_file, set_date_line, set);

  qor::types::variant_t count;
  count.assign_uint32(0);
  const qor::result_t got = store->GetValue(count_name, count);
  // A successful read or one of the codes for an absent value goes on; any other code throws.
  if (got != 0 && std::find(std::begin(absent_values), std::end(absent_values), got) == std::end(absent_values))
    throw qor::CheckResultFailedException(cryptoutils_file, get_count_line, got);
  // A count kept as another integer goes on from its low 32 bits; a value that is no integer
  // starts the count again.
  const std::optional<uint64_t> stored = got == 0 ? count.integer() : std::nullopt;
  const uint32_t previous = stored ? static_cast<uint32_t>(*stored) : 0;
  // Unsigned arithmetic: a count of 0xFFFFFFFF wraps to 0.
  count.assign_uint32(previous + 1);
  if (const qor::result_t set = store->SetValue(count_name, count); qor::failed(set))
    throw qor::CheckResultFailedException(cryptoutils_file, set_count_line, set);
}

}  // namespace detail

}  // namespace product::cryptoutils

// A null locator is refused. The text is laid out as little-endian UTF-16 with a two-byte zero
// terminator, so "ab" becomes 61 00 62 00 00 00. Both plain copies are wiped after encryption,
// whatever its result, and any exception becomes a result code.
qor::result_t EncryptSensitiveString(const cStringObj& plain, qor::IServiceLocator* locator, qor::blob_t& encrypted) {
  using namespace product::cryptoutils;
  if (locator == nullptr) return qor::results::invalid_argument;
  try {
    qor::objptr_t<ICryptoService> service = CryptoService(locator, encrypt_service_line, encrypt_null_service_line);
    const qor::string16_t text = plain.ToString16();
    qor::blob_t units;
    units.resize(static_cast<uint32_t>((text.size() + 1) * 2));
    for (size_t i = 0; i < text.size(); ++i) {
      units[static_cast<uint32_t>(2 * i)] = static_cast<uint8_t>(text[i] & 0xFF);
      units[static_cast<uint32_t>(2 * i + 1)] = static_cast<uint8_t>(text[i] >> 8);
    }
    const qor::result_t result = service->EncryptBytes(units, encrypted);
    qor::types::secure_zero(units.data(), units.size());
    qor::types::secure_zero(const_cast<char16_t*>(text.data()), text.size() * sizeof(char16_t));
    return result;
  } catch (...) {
    return CurrentExceptionResult();
  }
}

// A null locator is refused. Any non-zero result, and not only a failure, is returned after the
// bytes are wiped. Units are read as little-endian pairs, and the text then runs up to its first
// zero character.
qor::result_t DecryptSensitiveString(const qor::blob_t& encrypted, qor::IServiceLocator* locator, cStringObj& plain) {
  using namespace product::cryptoutils;
  if (locator == nullptr) return qor::results::invalid_argument;
  try {
    qor::objptr_t<ICryptoService> service = CryptoService(locator, decrypt_service_line, decrypt_null_service_line);
    qor::blob_t bytes;
    const qor::byte_range_t cipher{encrypted.data(), encrypted.data() + encrypted.size()};
    const qor::result_t result = service->DecryptBytes(cipher, bytes);
    if (result != 0) {
      qor::types::secure_zero(bytes.data(), bytes.size());
      return result;
    }
    qor::string16_t text;
    const qor::types::secure_zero_container_guard wipe_text(text);
    // Drops the last byte before halving. Six bytes 61 00 62 00 00 00 give (6-1)/2 = 2 units,
    // "ab", without the terminator. An odd count such as 7 gives 3 units.
    const size_t units = bytes.empty() ? 0 : (bytes.size() - 1) / 2;
    for (size_t i = 0; i < units; ++i) {
      text.push_back(static_cast<char16_t>(bytes[static_cast<uint32_t>(2 * i)] |
                                           (bytes[static_cast<uint32_t>(2 * i + 1)] << 8)));
    }
    qor::types::secure_zero(bytes.data(), bytes.size());
    return tq_qor::ToTollenStringUpToFirstZero(text, plain);
  } catch (...) {
    return CurrentExceptionResult();
  }
}
