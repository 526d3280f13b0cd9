/*
 * Tests the host's doubles for the sensitive-data crypto, the crypto service, persistent data and
 * the service-settings event subscription. The crypto double records its calls and can be told
 * what to answer. The subscription double holds a reference on each subscribed sink.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/compatibility_layer/service_settings_events.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/settings_store_doubles.h"

namespace {

using qorhost::Ref;

// Copies the string's bytes into a blob.
qor::blob_t Blob(const std::string& bytes) {
  qor::blob_t blob;
  blob.append(bytes.begin(), bytes.end());
  return blob;
}

TEST(CryptoDoubles, EncryptionIsReversibleAndRecognisedByItsMarker) {
  auto crypto = Ref<qorhost::SensitiveDataCrypto>::make();
  const uint32_t parameter = 1;
  qor::blob_t bytes = Blob("secret");
  // false_ means "not encrypted"; 0 after Encrypt means the marker is present.
  EXPECT_EQ(crypto->IsEncrypted(bytes), qor::results::false_);
  ASSERT_EQ(crypto->Encrypt(bytes, parameter), 0);
  EXPECT_NE(bytes, Blob("secret"));
  EXPECT_EQ(crypto->IsEncrypted(bytes), 0);
  ASSERT_EQ(crypto->Decrypt(bytes, parameter), 0);
  EXPECT_EQ(bytes, Blob("secret"));
  // The bytes are plain again, so a second Decrypt finds no marker and refuses.
  EXPECT_EQ(crypto->Decrypt(bytes, parameter), qor::results::invalid_argument);
  crypto->answer(qor::results::access_denied);
  EXPECT_EQ(crypto->IsEncrypted(bytes), qor::results::access_denied);
  // The six recorded calls are IsEncrypted, Encrypt, IsEncrypted, Decrypt, Decrypt and
  // IsEncrypted.
  EXPECT_EQ(crypto->calls().size(), 6u);

  auto service = Ref<qorhost::CryptoService>::make();
  qor::blob_t cipher;
  ASSERT_EQ(service->EncryptBytes(Blob("key"), cipher), 0);
  qor::blob_t plain;
  ASSERT_EQ(service->DecryptBytes({cipher.data(), cipher.data() + cipher.size()}, plain), 0);
  EXPECT_EQ(plain, Blob("key"));
}

TEST(PersistentDataDouble, AnswersNotFoundForMissingValues) {
  auto data = Ref<qorhost::PersistentData>::make();
  qor::types::variant_t value;
  EXPECT_EQ(data->GetValue(qor::string16_t(u"failures"), value), qor::results::not_found);
  value.assign_uint32(3);
  ASSERT_EQ(data->SetValue(qor::string16_t(u"failures"), value), 0);
  qor::types::variant_t read;
  ASSERT_EQ(data->GetValue(qor::string16_t(u"failures"), read), 0);
  EXPECT_EQ(read.as_uint32(), 3u);
}

// Both handlers just return 0; the sink serves only to count references.
class EventSink final : public qorhost::RefCounted<EventSink, app_core::facade::IServiceSettingsEvents> {
 public:
  qor::result_t QOR_CALL OnServiceSettingsChanged(uint32_t, uint32_t, uint32_t) override { return 0; }
  qor::result_t QOR_CALL OnServiceSettingsEvent(uint32_t) override { return 0; }
};

// A sink that was never subscribed, or that went already, is not found: a module that
// unsubscribes the wrong sink learns of it, and no reference of another sink is let go.
TEST(ServiceSettingsEventsSubscriptionDouble, AnswersNotFoundForASinkItDoesNotHold) {
  const auto subscription = Ref<qorhost::ServiceSettingsEventsSubscription>::make();
  const auto subscribed = Ref<EventSink>::make();
  const auto stranger = Ref<EventSink>::make();
  ASSERT_EQ(subscription->Subscribe(subscribed.get()), 0);
  EXPECT_EQ(subscription->Unsubscribe(stranger.get()), qor::results::not_found);
  EXPECT_EQ(subscription->subscribers(), 1u);
  // The subscribed sink holds 2 references, the test's and the subscription's; the stranger holds
  // only its own, so the failed Unsubscribe released nothing.
  EXPECT_EQ(subscribed->references(), 2u);
  EXPECT_EQ(stranger->references(), 1u);
  EXPECT_EQ(subscription->Unsubscribe(subscribed.get()), 0);
  EXPECT_EQ(subscription->Unsubscribe(subscribed.get()), qor::results::not_found);
  // Unsubscribing releases the subscription's reference; a repeat finds no sink.
  EXPECT_EQ(subscribed->references(), 1u);
}

}  // namespace
