// The protected text and the e-mail password of the "Product" profile through the legacy
// facade: loaded from the task manager and handed to the converters as base64, then saved back
// from what the converters wrote. The stored texts, the base64 texts written before the save
// and every answer of the host's data protection and crypto services come from the input.
//
// Input: byte 0 picks the settings type (bits 0-2, modulo five: all data, local as is, level
// settings, aggregated, policies) and whether the stored texts are wide (bit 3); byte 1 makes
// a host call fail: ProtectData (bit 0), UnprotectData (bit 1), TransformStoredText on load
// (bit 2) and on save (bit 3), Encrypt and Decrypt (bit 4), and tells IsEncrypted to call the
// proxy password encrypted (bit 5), which is set only with bit 6. Then fields of a length byte
// and that many bytes: the stored protected text, the stored password, the bytes ProtectData
// and Decrypt answer, the UTF-16 units (little-endian) that UnprotectData and
// TransformStoredText answer, and, where present, the texts written in place of the protected
// text and of the password before the save. The facade either throws (a framework exception,
// or the base64 decoder's std::out_of_range) or saves; texts saved unchanged by a type that the
// host does not protect are stored as they were. Nothing is left allocated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "catalogue_host.h"
#include "components/compatibility_layer/data_protection.h"
#include "components/compatibility_layer/sensitive_data_crypto.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "legacy_settings_facade.h"
#include "qor/exception/exception.h"
#include "qorhost/ref_counted.h"
#include "qorhost/settings_store_doubles.h"
#include "tollenhost/root_object.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace dremo_settings_compatibility;

constexpr uint32_t settings_types[] = {0, 4, 5, 6, 1};
constexpr qor::result_t host_failure = qor::make_result(0x80004005);

struct Input {
  uint8_t type = 0;
  uint8_t failures = 0;
  std::string storedText;
  std::string storedPassword;
  std::string answerBytes;
  std::u16string answerText;
  std::optional<std::string> writtenText;
  std::optional<std::string> writtenPassword;

  bool Fails(int bit) const { return (failures >> bit & 1) != 0; }
};

Input Parse(const uint8_t* data, size_t size) {
  Input input;
  input.type = data[0];
  input.failures = data[1];
  size_t at = 2;
  const auto field = [&]() -> std::optional<std::string> {
    if (at >= size) return std::nullopt;
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    std::string bytes(reinterpret_cast<const char*>(data + at + 1), length);
    at += 1 + length;
    return bytes;
  };
  input.storedText = field().value_or("");
  input.storedPassword = field().value_or("");
  input.answerBytes = field().value_or("");
  const std::string units = field().value_or("");
  for (size_t i = 0; i + 1 < units.size(); i += 2)
    input.answerText.push_back(
        static_cast<char16_t>(static_cast<uint8_t>(units[i]) | static_cast<uint8_t>(units[i + 1]) << 8));
  input.writtenText = field();
  input.writtenPassword = field();
  return input;
}

// The host's data protection, answering what the input says.
class AnsweringProtection final : public qorhost::RefCounted<AnsweringProtection, IDataProtection> {
 public:
  qor::result_t QOR_CALL ProtectData(const qor::byte_range_t&, qor::blob_t* protectedData) override {
    if (input->Fails(0)) return host_failure;
    protectedData->clear();
    protectedData->append(input->answerBytes.begin(), input->answerBytes.end());
    return 0;
  }
  qor::result_t QOR_CALL UnprotectData(const qor::byte_range_t&, qor::string16_t* plain) override {
    if (input->Fails(1)) return host_failure;
    *plain = qor::string16_t(input->answerText.data(), input->answerText.size());
    return 0;
  }
  qor::result_t QOR_CALL TransformStoredText(qor::string16_t* text, uint32_t mode) override {
    if (input->Fails(mode == on_load ? 2 : 3)) return host_failure;
    *text = qor::string16_t(input->answerText.data(), input->answerText.size());
    return 0;
  }

  const Input* input = nullptr;

 private:
  ~AnsweringProtection() override = default;
  friend class qorhost::RefCounted<AnsweringProtection, IDataProtection>;
};

// The host's crypto of the settings' other secrets, answering what the input says.
class AnsweringCrypto final : public qorhost::RefCounted<AnsweringCrypto, ISensitiveDataCrypto> {
 public:
  qor::result_t QOR_CALL Encrypt(qor::blob_t& bytes, const uint32_t&) override { return Answer(bytes); }
  qor::result_t QOR_CALL Decrypt(qor::blob_t& bytes, const uint32_t&) override { return Answer(bytes); }
  qor::result_t QOR_CALL IsEncrypted(const qor::blob_t&) override { return input->Fails(5) ? 0 : 1; }

  const Input* input = nullptr;

 private:
  ~AnsweringCrypto() override = default;
  friend class qorhost::RefCounted<AnsweringCrypto, ISensitiveDataCrypto>;

  qor::result_t Answer(qor::blob_t& bytes) const {
    if (input->Fails(4)) return host_failure;
    bytes.clear();
    bytes.append(input->answerBytes.begin(), input->answerBytes.end());
    return 0;
  }
};

struct TextsHost {
  TextsHost() {
    catalogue.locator->provide(IDataProtection::iid, protection.get());
    catalogue.locator->provide(ISensitiveDataCrypto::iid, crypto.get());
    catalogue.locator->provide(IAggregatedSettingsStore::iid, store.get());
  }

  CatalogueHost catalogue;
  tollenhost::RootObject root{catalogue.services()};
  qorhost::Ref<AnsweringProtection> protection = qorhost::Ref<AnsweringProtection>::make();
  qorhost::Ref<AnsweringCrypto> crypto = qorhost::Ref<AnsweringCrypto>::make();
  qorhost::Ref<qorhost::AggregatedSettingsStore> store = qorhost::Ref<qorhost::AggregatedSettingsStore>::make();
};

// The bytes as the product's string, as UTF-8 or as UTF-16 units; false for a text the
// product's string cannot hold.
bool Assign(cStringObj& target, const std::string& bytes, bool wide) {
  if (!wide) return qor::succeeded(tq_qor::AssignTollenString(qor::string8_t(bytes.data(), bytes.size()), target));
  qor::string16_t units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return qor::succeeded(tq_qor::ToTollenString(units, target));
}

cProductSettings& ProductOf(cTmProfileInfo& record) {
  return *static_cast<cProductSettings*>(record.m_settings.m_settingsObject.get());
}

void LoadAndSave(TextsHost& host, const Input& input) {
  const uint32_t settingsType = settings_types[(input.type & 7) % std::size(settings_types)];
  const bool wide = (input.type & 8) != 0;
  cProductSettings stored;
  if (!Assign(stored.m_protectedText, input.storedText, wide) ||
      !Assign(stored.m_emailNotificationPassword, input.storedPassword, wide) ||
      (input.Fails(6) && !Assign(stored.m_proxy.m_strProxyPassword, input.storedPassword, wide)))
    return;
  tollenhost::TaskManager tm;
  tm.add(tollenhost::ProfileBuilder("Product", "Product").settings(stored));
  ProfileInfo profile;
  profile.name = "Product";
  profile.type = "Product";
  const DependentProfiles dependents = {profile};

  const qor::string16_t storedText = stored.m_protectedText.ToString16();
  const qor::string16_t storedPassword = stored.m_emailNotificationPassword.ToString16();
  try {
    LegacySettingsFacade facade(host.catalogue.services(), SettingsType{settingsType}, dependents, &tm, std::nullopt,
                                std::nullopt, true, LegacySettingsFacade::no_level);
    cProductSettings& product = ProductOf(facade.GetProfileForWrite("Product"));
    // A converter writes base64 texts; one the product's string cannot hold is not written.
    if (input.writtenText) Assign(product.m_protectedText, *input.writtenText, false);
    if (input.writtenPassword) Assign(product.m_emailNotificationPassword, *input.writtenPassword, false);
    facade.SaveChanges();
  } catch (const qor::exception&) {
    return;
  } catch (const std::out_of_range&) {
    // The base64 decoder's answer to a text that ends inside a byte; the facade's callers
    // turn it into a result code as they do the framework's exceptions.
    return;
  }
  // Wide texts reach the converters as UTF-8, which not every UTF-16 text converts to.
  const bool hostProtects = settingsType == 5 || settingsType == 6;
  if (hostProtects || wide || input.writtenText || input.writtenPassword || settingsType == 1) return;
  const auto saved = tm.profile("Product");
  if (saved == nullptr) std::abort();
  const cProductSettings& written = *static_cast<const cProductSettings*>(saved->m_settings.m_settingsObject.get());
  if (written.m_protectedText.ToString16() != storedText ||
      written.m_emailNotificationPassword.ToString16() != storedPassword)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TextsHost host;
  if (size < 2 || size > 0x1000) return 0;
  const Input input = Parse(data, size);
  host.protection->input = &input;
  host.crypto->input = &input;
  LoadAndSave(host, input);
  host.protection->input = nullptr;
  host.crypto->input = nullptr;
  if (host.catalogue.allocator->live_blocks() != 0) std::abort();
  host.catalogue.tracer->clear();
  return 0;
}
