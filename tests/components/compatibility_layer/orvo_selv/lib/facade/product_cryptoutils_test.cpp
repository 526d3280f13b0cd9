#include "product_crypto_keyring_helper/product_cryptoutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/product_cryptoutils.h"
#include "components/compatibility_layer/crypto_provider_base64.h"
#include "product_test_structures.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/settings_store_doubles.h"
#include "qorhost/task_manager_provider.h"
#include "qorhost/tracer.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace product::cryptoutils;

std::string Text(const cStringObj& text) {
  const qor::string8_t narrow = text.ToString8();
  return std::string(narrow.data(), narrow.size());
}

class ProductCryptoutilsTest : public ProductStructuresTest {
 protected:
  ProductCryptoutilsTest() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(ICryptoService::iid, service_.get());
    locator_->provide(IPersistentData::iid, store_.get());
    locator_->provide(ITaskManagerProvider::iid, provider_.get());
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> sent;
    for (const auto& call : tm_.calls())
      if (call.operation == "SendMessage") sent.push_back(call.operation);
    return sent;
  }

  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
  qorhost::Ref<qorhost::SensitiveDataCrypto> crypto_ = qorhost::Ref<qorhost::SensitiveDataCrypto>::make();
  qorhost::Ref<qorhost::CryptoService> service_ = qorhost::Ref<qorhost::CryptoService>::make();
  qorhost::Ref<qorhost::PersistentData> store_ = qorhost::Ref<qorhost::PersistentData>::make();
  tollenhost::TaskManager tm_;
  qorhost::Ref<qorhost::TaskManagerProvider> provider_ = qorhost::Ref<qorhost::TaskManagerProvider>::make(&tm_);
};

TEST(CryptoProviderBase64, CipherBytesAreStoredWithoutPadding) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"\xFB", "+w"}, {"\xFB\xFF", "+/8"}, {"\xFB\xFF\x01", "+/8B"}};
  for (const auto& c : cases) {
    const qor::string8_t text = lumdal_common::crypto_provider::base64EncodeNoThrow(qor::string8_t(c.bytes));
    EXPECT_EQ(std::string(text.data(), text.size()), c.text);
  }
}

TEST(CryptoProviderBase64, TryDecodeAnswersWhetherTheTextDecodes) {
  qor::string8_t bytes;
  EXPECT_TRUE(lumdal_common::crypto_provider::base64TryDecode(qor::string8_t("+/8B"), bytes));
  EXPECT_EQ(bytes.size(), 3u);
  EXPECT_TRUE(lumdal_common::crypto_provider::base64TryDecode(qor::string8_t(""), bytes));
  EXPECT_TRUE(bytes.empty());
  for (const char* text : {"not base64!", "ab cd", "\xC3\xA9t\xC3\xA9"}) {
    EXPECT_FALSE(lumdal_common::crypto_provider::base64TryDecode(qor::string8_t(text), bytes)) << text;
    EXPECT_TRUE(bytes.empty()) << text;
  }
}

TEST_F(ProductCryptoutilsTest, EncryptStoresTheCipherAsBase64AndDecryptGivesThePlainTextBack) {
  for (const char* plain : {"p", "pa", "pas", "s3cret password"}) {
    cStringObj secret(plain);
    ASSERT_EQ(MakeEncryptTransformation(crypto_.get())(secret), 0) << plain;
    const std::string stored = Text(secret);
    // The double's cipher: its marker and one byte per plain byte.
    const size_t cipherBytes = sizeof(qorhost::cipher_marker) - 1 + std::string(plain).size();
    EXPECT_EQ(stored.size(), (cipherBytes * 8 + 5) / 6) << plain;
    EXPECT_EQ(stored.find('='), std::string::npos) << plain;

    cStringObj again;
    ASSERT_EQ(again.assign(secret), 0);
    EXPECT_EQ(MakeEncryptTransformation(crypto_.get())(again), 0) << "already encrypted stays " << plain;
    EXPECT_EQ(Text(again), stored);

    EXPECT_EQ(MakeDecryptTransformation(crypto_.get())(secret), 0) << plain;
    EXPECT_EQ(Text(secret), plain);
  }
}

TEST_F(ProductCryptoutilsTest, TextsWithNothingToDoStayAsTheyAre) {
  cStringObj plain("not base64!");
  EXPECT_EQ(MakeDecryptTransformation(crypto_.get())(plain), nothing_to_do);
  EXPECT_EQ(Text(plain), "not base64!");

  cStringObj empty;
  EXPECT_EQ(MakeEncryptTransformation(crypto_.get())(empty), 0);
  EXPECT_EQ(Text(empty), "");
  EXPECT_EQ(MakeDecryptTransformation(crypto_.get())(empty), nothing_to_do);
  EXPECT_EQ(Text(empty), "");

  cStringObj cleared("secret");
  EXPECT_EQ(MakeClearTransformation()(cleared), 0);
  EXPECT_EQ(Text(cleared), "");
}

TEST_F(ProductCryptoutilsTest, WithoutTheCryptoReferenceEverySecretFails) {
  cStringObj secret("secret");
  EXPECT_EQ(MakeEncryptTransformation(nullptr)(secret), qor::results::invalid_argument);
  EXPECT_EQ(MakeDecryptTransformation(nullptr)(secret), qor::results::invalid_argument);
  EXPECT_EQ(Text(secret), "secret");
}

TEST_F(ProductCryptoutilsTest, FailingCryptoLeavesTheSecretUnchanged) {
  cStringObj secret("secret");
  crypto_->answer(qor::make_result(0x80004005));
  EXPECT_EQ(MakeEncryptTransformation(crypto_.get())(secret), qor::make_result(0x80004005));
  EXPECT_EQ(Text(secret), "secret");
}

TEST_F(ProductCryptoutilsTest, SensitiveStringsPassUtf16UnitsWithATerminatingZero) {
  cStringObj plain(u"p\u00e4ss");
  qor::blob_t encrypted;
  ASSERT_EQ(EncryptSensitiveString(plain, locator_.get(), encrypted), 0);
  qor::blob_t units;
  ASSERT_TRUE(qorhost::Decipher(encrypted.data(), encrypted.data() + encrypted.size(), units));
  const std::vector<uint8_t> expected = {'p', 0, 0xE4, 0, 's', 0, 's', 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(units.data(), units.data() + units.size()), expected);

  cStringObj back("old");
  ASSERT_EQ(DecryptSensitiveString(encrypted, locator_.get(), back), 0);
  EXPECT_EQ(back.ToString16(), qor::string16_t(u"p\u00e4ss"));

  cStringObj empty("old");
  ASSERT_EQ(DecryptSensitiveString(qorhost::Encipher(nullptr, nullptr), locator_.get(), empty), 0);
  EXPECT_EQ(Text(empty), "");

  EXPECT_EQ(EncryptSensitiveString(plain, nullptr, encrypted), qor::results::invalid_argument);
  locator_->fail(ICryptoService::iid, qor::results::no_interface);
  EXPECT_EQ(EncryptSensitiveString(plain, locator_.get(), encrypted), qor::results::no_interface);
  cStringObj untouched("old");
  EXPECT_EQ(DecryptSensitiveString(encrypted, locator_.get(), untouched), qor::results::no_interface);
  EXPECT_EQ(Text(untouched), "old");
}

TEST_F(ProductCryptoutilsTest, DecryptFailureSendsTheMessageThenWritesDateAndCount) {
  detail::ProcessDataTransformationFail(locator_.get(), TransformType::Decrypt);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(store_->calls(), (std::vector<std::string>{"SetValue", "GetValue", "SetValue"}));
  ASSERT_NE(store_->number(u"DecryptSensitiveDataFailCount"), nullptr);
  EXPECT_EQ(*store_->number(u"DecryptSensitiveDataFailCount"), 1u);
  EXPECT_EQ(store_->number(u"EncryptSensitiveDataFailCount"), nullptr);

  detail::ProcessDataTransformationFail(locator_.get(), TransformType::Decrypt);
  EXPECT_EQ(*store_->number(u"DecryptSensitiveDataFailCount"), 2u);
}

TEST_F(ProductCryptoutilsTest, ClearFailureCountsAsEncryptWithoutAMessage) {
  store_->set(u"EncryptSensitiveDataFailCount", 4);
  detail::ProcessDataTransformationFail(locator_.get(), TransformType::Clear);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(*store_->number(u"EncryptSensitiveDataFailCount"), 5u);
}

TEST_F(ProductCryptoutilsTest, AFailingMessageLeavesTheStatisticsUnwrittenAndIsNotPassedOn) {
  provider_->fail(qor::results::no_interface);
  detail::ProcessDataTransformationFail(locator_.get(), TransformType::Decrypt);
  EXPECT_TRUE(store_->calls().empty());
  locator_->fail(IPersistentData::iid, qor::results::no_interface);
  EXPECT_NO_FATAL_FAILURE(detail::ProcessDataTransformationFail(locator_.get(), TransformType::Encrypt));
}

TEST_F(ProductCryptoutilsTest, ProfileRecordsWithoutSecretsAreLeftAlone) {
  cTmProfileTree tree(0);
  EXPECT_EQ(Transform(locator_.get(), &tree, TransformType::Encrypt, MakeClearTransformation()), 0);
  cStruct160B00 policy(0);
  EXPECT_EQ(Transform(locator_.get(), &policy, TransformType::Decrypt, MakeClearTransformation()), 0);
}

cProxySettings& HoldProxy(cTmProfileInfo& profile, const char* password, const char* userPassword) {
  EXPECT_EQ(profile.m_settings.m_settingsObject.create(cProxySettings::ser_id), 0);
  auto& proxy = *static_cast<cProxySettings*>(profile.m_settings.m_settingsObject.get());
  EXPECT_EQ(proxy.m_strProxyPassword.assign(password, tollen::code_pages::narrow_text), 0);
  EXPECT_EQ(proxy.m_strUserDefinedProxyPassword.assign(userPassword, tollen::code_pages::narrow_text), 0);
  return proxy;
}

TEST_F(ProductCryptoutilsTest, ProxyPasswordsOfAProfileRecordAreEncryptedAndDecrypted) {
  cTmProfileInfo profile(0);
  cProxySettings& proxy = HoldProxy(profile, "first", "");
  ASSERT_EQ(Transform(locator_.get(), &profile, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get())), 0);
  EXPECT_NE(Text(proxy.m_strProxyPassword), "first");
  EXPECT_EQ(Text(proxy.m_strUserDefinedProxyPassword), "");
  ASSERT_EQ(Transform(locator_.get(), &proxy, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get())), 0);
  EXPECT_EQ(Text(proxy.m_strProxyPassword), "first");
  EXPECT_TRUE(store_->calls().empty());
}

TEST_F(ProductCryptoutilsTest, TheTreeWalkReachesTheNamedProfiles) {
  cTmProfileTree tree(0);
  cSerObjPtr<cTmProfileTree>* entry = tree.m_children.m_profiles.append();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->create(cTmProfileTree::ser_id), 0);
  ASSERT_EQ(entry->get()->m_profileName.assign("AVService", tollen::code_pages::narrow_text), 0);
  cProxySettings& proxy = HoldProxy(*entry->get(), "first", "second");
  ASSERT_EQ(Transform(locator_.get(), &tree, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get())), 0);
  EXPECT_NE(Text(proxy.m_strProxyPassword), "first");
  EXPECT_NE(Text(proxy.m_strUserDefinedProxyPassword), "second");
}

TEST_F(ProductCryptoutilsTest, AnUndecryptableProxyPasswordLoadsEmptyAndIsCounted) {
  cTmProfileInfo profile(0);
  cProxySettings& proxy = HoldProxy(profile, "first", "second");
  ASSERT_EQ(Transform(locator_.get(), &proxy, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get())), 0);
  crypto_->answer(qor::make_result(0x80004005));
  EXPECT_EQ(Transform(locator_.get(), &proxy, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get())), 0);
  EXPECT_EQ(Text(proxy.m_strProxyPassword), "");
  EXPECT_EQ(Text(proxy.m_strUserDefinedProxyPassword), "");
  EXPECT_EQ(*store_->number(u"DecryptSensitiveDataFailCount"), 2u);
  EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(ProductCryptoutilsTest, AnEncryptFailureFailsAndLeavesTheSettingsAsTheyWere) {
  cTmProfileInfo profile(0);
  cProxySettings& proxy = HoldProxy(profile, "first", "second");
  crypto_->answer(qor::make_result(0x80004005));
  EXPECT_EQ(Transform(locator_.get(), &profile, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get())),
            qor::make_result(0x80004005));
  EXPECT_EQ(Text(proxy.m_strProxyPassword), "first");
  EXPECT_EQ(Text(proxy.m_strUserDefinedProxyPassword), "second");
  EXPECT_EQ(*store_->number(u"EncryptSensitiveDataFailCount"), 2u);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
