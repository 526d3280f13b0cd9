#include "product_crypto_keyring_helper/product_cryptoutils.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "common/product_cryptoutils.h"
#include "components/compatibility_layer/crypto_provider_base64.h"
#include "components/compatibility_layer/time_stamp_text.h"
#include "components/compatibility_layer/tollen/profile_search.h"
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

constexpr int32_t begin_trace_level = 700;
constexpr uint32_t crypto_parameter = 1;
constexpr uint32_t failure_message_class = 0xF35C70CBu;
constexpr uint32_t failure_message_id = 0x100Bu;

constexpr uint32_t profile_tree_id = 0x160E00;
constexpr uint32_t profile_info_id = 0x160D00;
constexpr uint32_t policy_record_id = 0x160B00;
constexpr uint32_t profile_settings_id = 0x160A00;
constexpr uint32_t integrity_check_task_id = 0x2FCBF43E;

constexpr int32_t failure_trace_level = qor::failure_trace_level;
constexpr const char* proxy_prefix = "cryptoutils\t[ product::cryptoutils::detail::TransformProxySettings ] : ";

constexpr const char* walked_profiles[] = {"AVService", "ProcMon", "Product", "SystemIntegrityMonitor",
                                           "SystemIntegrityMonitorOnAccessTask"};

constexpr const char* fail_prefix = "cryptoutils\t[ product::cryptoutils::detail::ProcessDataTransformationFail ] : ";
constexpr const char* statistic_prefix = "cryptoutils\t[ product::cryptoutils::detail::WriteTransformFailStatistic ] : ";

// The codes under which the store answers that it holds no such value.
constexpr qor::result_t absent_values[] = {qor::make_result(0x80010103), qor::make_result(0x80010102),
                                           qor::make_result(0x8000004C)};

template <typename... Parts>
void Trace(qor::ITracer* tracer, int32_t level, const Parts&... parts) {
  qor::trace_record_t record;
  if (!record.open(tracer, level)) return;
  qor::trace_stream_t stream(record);
  (stream << ... << parts);
  stream.submit();
}

// The code of the exception being handled, without a trace.
qor::result_t CurrentExceptionResult() noexcept { return qor::TraceCurrentException(nullptr, ""); }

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

// 0 for cipher bytes in stored form, 1 for a text that is not, negative on failure.
qor::result_t CheckEncrypted(ISensitiveDataCrypto* crypto, const cStringObj& secret) {
  qor::string8_t text = secret.ToString8();
  qor::types::secure_zero_container_guard wipe_text(text);
  if (crypto == nullptr) return qor::results::invalid_argument;
  qor::string8_t decoded;
  qor::types::secure_zero_container_guard wipe_decoded(decoded);
  if (!lumdal_common::crypto_provider::base64TryDecode(text, decoded)) return nothing_to_do;
  return crypto->IsEncrypted(ToBlob(decoded));
}

qor::result_t Encrypt(ISensitiveDataCrypto* crypto, cStringObj& secret) {
  qor::string8_t text = secret.ToString8();
  qor::types::secure_zero_container_guard wipe_text(text);
  if (crypto == nullptr) return qor::results::invalid_argument;
  if (text.empty()) return 0;
  qor::blob_t bytes = ToBlob(text);
  const qor::result_t encrypted = crypto->Encrypt(bytes, crypto_parameter);
  if (qor::failed(encrypted)) {
    qor::types::secure_zero(bytes.data(), bytes.size());
    return encrypted;
  }
  qor::types::secure_zero_container(text);
  text = lumdal_common::crypto_provider::base64EncodeNoThrow(ToString8(bytes));
  secret.SecureClear();
  return secret.assign(text.c_str(), tollen::code_pages::string8);
}

qor::result_t Decrypt(ISensitiveDataCrypto* crypto, cStringObj& secret) {
  qor::string8_t text = secret.ToString8();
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
  secret.SecureClear();
  return secret.assign(plain.c_str(), tollen::code_pages::string8);
}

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

qor::result_t TransformSettingsObject(qor::IServiceLocator* locator, cTmProfileSettings& settings, TransformType type,
                                      const StringTransformation& transformation) {
  if (!settings.m_settingsObject) return 0;
  return Transform(locator, settings.m_settingsObject.get(), type, transformation);
}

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

void CollectIntegrityCheckTasks(cTmProfileTree& node, std::vector<cTmProfileTree*>& found) {
  const cSerObjPtr<cSerStruct>& settings = node.m_settings.m_settingsObject;
  if (settings && settings->IsBasedOn(integrity_check_task_id)) found.push_back(&node);
  for (cSerObjPtr<cTmProfileTree>& child : node.m_children.m_profiles) {
    if (child) CollectIntegrityCheckTasks(*child.get(), found);
  }
}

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

// A secret that the save path cannot encrypt fails the whole transformation and leaves the
// structure as it was: storing it emptied would lose the password while answering success.
qor::result_t TransformProxySettings(qor::IServiceLocator* locator, cProxySettings& settings, TransformType type,
                                     const StringTransformation& transformation) {
  qor::objptr_t<qor::ITracer> tracer = qor::GetInterface<qor::ITracer>(locator);
  Trace(tracer.get(), begin_trace_level, proxy_prefix, ": begin. type: ", TransformTypeText(type));
  cProxySettings copy;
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
    Trace(tracer.get(), failure_trace_level, proxy_prefix, secret.failure, qor::detail::result_text_t{result, qor::GetResultText});
    (copy.*secret.member).SecureClear();
    detail::ProcessDataTransformationFail(locator, type);
    if (type == TransformType::Encrypt && !qor::failed(unsaved)) unsaved = result;
  }
  if (qor::failed(unsaved)) return unsaved;
  if (const qor::result_t assigned = settings.AssignChecked(&copy, false, false); qor::failed(assigned))
    return assigned;
  Trace(tracer.get(), begin_trace_level, proxy_prefix, ": end");
  return qor::results::ok;
}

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

qor::objptr_t<ICryptoService> CryptoService(qor::IServiceLocator* locator, int32_t failure_line, int32_t null_line) {
  qor::objptr_t<ICryptoService> service;
  const qor::result_t looked_up = qor::TryGetInterface(locator, service);
  if (qor::failed(looked_up)) throw qor::CheckResultFailedException(header_file, failure_line, looked_up);
  if (!service) throw qor::CheckFailedException(header_file, null_line);
  return service;
}

}  // namespace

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

StringTransformation MakeEncryptTransformation(ISensitiveDataCrypto* crypto) {
  return Guarded(crypto, [](ISensitiveDataCrypto* lent, cStringObj& secret) -> qor::result_t {
    const qor::result_t checked = CheckEncrypted(lent, secret);
    return checked == nothing_to_do ? Encrypt(lent, secret) : checked;
  });
}

StringTransformation MakeDecryptTransformation(ISensitiveDataCrypto* crypto) {
  return Guarded(crypto, [](ISensitiveDataCrypto* lent, cStringObj& secret) -> qor::result_t {
    const qor::result_t checked = CheckEncrypted(lent, secret);
    return checked == 0 ? Decrypt(lent, secret) : checked;
  });
}

StringTransformation MakeClearTransformation() {
  return [](cStringObj& secret) -> qor::result_t {
    secret.SecureClear();
    return 0;
  };
}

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
  if (object->IsBasedOn(cProxySettings::ser_id))
    return TransformProxySettings(locator, *static_cast<cProxySettings*>(object), type, transformation);
  return 0;
}

namespace detail {

void ProcessDataTransformationFail(qor::IServiceLocator* locator, TransformType type) noexcept {
  try {
    if (type == TransformType::Decrypt)
      TaskManager(locator)->SendMessage(failure_message_class, failure_message_id, nullptr, nullptr, 0);
    WriteTransformFailStatistic(locator, type);
  } catch (const std::exception&) {
    qor::HandleCurrentException(locator, fail_prefix);
  }
}

void WriteTransformFailStatistic(qor::IServiceLocator* locator, TransformType type) {
  Trace(qor::GetInterface<qor::ITracer>(locator).get(), begin_trace_level, statistic_prefix, "type: ",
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
  if (got != 0 && std::find(std::begin(absent_values), std::end(absent_values), got) == std::end(absent_values))
    throw qor::CheckResultFailedException(cryptoutils_file, get_count_line, got);
  const uint32_t previous = got == 0 && count.kind() == qor::types::variant_t::uint32 ? count.as_uint32() : 0;
  count.assign_uint32(previous + 1);
  if (const qor::result_t set = store->SetValue(count_name, count); qor::failed(set))
    throw qor::CheckResultFailedException(cryptoutils_file, set_count_line, set);
}

}  // namespace detail

}  // namespace product::cryptoutils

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
    const size_t units = bytes.empty() ? 0 : (bytes.size() - 1) / 2;
    for (size_t i = 0; i < units; ++i) {
      const char16_t unit = static_cast<char16_t>(bytes[static_cast<uint32_t>(2 * i)] |
                                                  (bytes[static_cast<uint32_t>(2 * i + 1)] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    qor::types::secure_zero(bytes.data(), bytes.size());
    qor::types::secure_zero_container_guard wipe_text(text);
    plain.SecureClear();
    return plain.assign(text.c_str(), tollen::code_pages::utf16);
  } catch (...) {
    return CurrentExceptionResult();
  }
}
