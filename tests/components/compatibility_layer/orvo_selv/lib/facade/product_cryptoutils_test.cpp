/*
 * Checks, with test doubles, how the product's secret helpers move passwords and other secret
 * texts between plain text and stored form. The stored form is an unpadded base64 text of the host
 * crypto's cipher. Single-string transformations are built by MakeEncryptTransformation,
 * MakeDecryptTransformation and MakeClearTransformation. Transform walks a settings structure or
 * profile tree and applies one of them to each secret member, in a fixed order. Failures are
 * traced, counted in the persistent store and, for decrypt, announced by a message through the
 * task manager. The fixture registers the doubles in the inherited locator, and several tests
 * inspect their recorded calls afterwards.
 */
#include "product_crypto_keyring_helper/product_cryptoutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "common/product_cryptoutils.h"
#include "components/compatibility_layer/crypto_provider_base64.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "qor/exception/handle_exception.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/settings_store_doubles.h"
#include "qorhost/task_manager_provider.h"
#include "qorhost/tracer.h"
#include "tollenhost/heap_controls.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace product::cryptoutils;

// Copies the narrow form by data and size, so embedded zeros survive the comparison and no
// terminator is needed.
std::string Text(const cStringObj& text) {
  const qor::string8_t narrow = text.ToString8();
  return std::string(narrow.data(), narrow.size());
}

// Each test gets fresh doubles. They are looked up through locator_, except crypto_, which tests
// pass straight to the transformation makers.
class ProductCryptoutilsTest : public ProductStructuresTest {
 protected:
  // Members are initialised before this body runs, so each get() below already points at a live
  // double.
  ProductCryptoutilsTest() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(ICryptoService::iid, service_.get());
    locator_->provide(IPersistentData::iid, store_.get());
    locator_->provide(ITaskManagerProvider::iid, provider_.get());
  }

  // Keeps only the task manager calls named SendMessage; tests use just the count, which is the
  // number of failure messages sent.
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
  // Declared before provider_, which is made with its address. Members are destroyed in reverse
  // order, so provider_ goes before tm_.
  tollenhost::TaskManager tm_;
  qorhost::Ref<qorhost::TaskManagerProvider> provider_ = qorhost::Ref<qorhost::TaskManagerProvider>::make(&tm_);
};

TEST(CryptoProviderBase64, CipherBytesAreStoredWithoutPadding) {
  // Inputs of 1, 2 and 3 bytes must give 2, 3 and 4 characters: the length ceil(8n/6) with no '='
  // filler.
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"\xFB", "+w"}, {"\xFB\xFF", "+/8"}, {"\xFB\xFF\x01", "+/8B"}};
  for (const auto& c : cases) {
    const qor::string8_t text = lumdal_common::crypto_provider::base64EncodeNoThrow(qor::string8_t(c.bytes));
    EXPECT_EQ(std::string(text.data(), text.size()), c.text);
  }
}

// An empty text counts as valid base64 and decodes to no bytes; the three texts in the loop hold
// characters outside the alphabet.
TEST(CryptoProviderBase64, TryDecodeAnswersWhetherTheTextDecodes) {
  qor::string8_t bytes;
  EXPECT_TRUE(lumdal_common::crypto_provider::base64TryDecode(qor::string8_t("+/8B"), bytes));
  EXPECT_EQ(bytes.size(), 3u);
  EXPECT_TRUE(lumdal_common::crypto_provider::base64TryDecode(qor::string8_t(""), bytes));
  EXPECT_TRUE(bytes.empty());
  // bytes is already empty from the empty decode, so these checks only show that a refused text
  // puts nothing into it.
  for (const char* text : {"not base64!", "ab cd", "\xC3\xA9t\xC3\xA9"}) {
    EXPECT_FALSE(lumdal_common::crypto_provider::base64TryDecode(qor::string8_t(text), bytes)) << text;
    EXPECT_TRUE(bytes.empty()) << text;
  }
}

TEST_F(ProductCryptoutilsTest, EncryptStoresTheCipherAsBase64AndDecryptGivesThePlainTextBack) {
  // Plain texts of 1 to 3 bytes and a longer one cover each remainder of the cipher length modulo
  // 3.
  for (const char* plain : {"p", "pa", "pas", "s3cret password"}) {
    cStringObj secret(plain);
    ASSERT_EQ(MakeEncryptTransformation(crypto_.get())(secret), 0) << plain;
    const std::string stored = Text(secret);
    // The double's cipher: its marker and one byte per plain byte.
    const size_t cipherBytes = sizeof(qorhost::cipher_marker) - 1 + std::string(plain).size();
    // Unpadded base64 length, rounded up. For example, a 5-byte cipher gives (40 + 5) / 6 = 7
    // characters, which is 4 for the first 3 bytes and 3 for the last 2.
    EXPECT_EQ(stored.size(), (cipherBytes * 8 + 5) / 6) << plain;
    EXPECT_EQ(stored.find('='), std::string::npos) << plain;

    // A copy of the stored text is encrypted again. Success with an unchanged text shows that
    // encryption recognises stored form instead of wrapping the cipher twice.
    cStringObj again;
    ASSERT_EQ(again.assign(secret), 0);
    EXPECT_EQ(MakeEncryptTransformation(crypto_.get())(again), 0) << "already encrypted stays " << plain;
    EXPECT_EQ(Text(again), stored);

    EXPECT_EQ(MakeDecryptTransformation(crypto_.get())(secret), 0) << plain;
    EXPECT_EQ(Text(secret), plain);
  }
}

// Decrypting a text that is not base64, or an empty one, answers nothing_to_do rather than success
// or failure. Encrypting an empty text answers 0 and stores nothing.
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

// With no crypto object both directions answer invalid_argument before touching the secret.
TEST_F(ProductCryptoutilsTest, WithoutTheCryptoReferenceEverySecretFails) {
  cStringObj secret("secret");
  EXPECT_EQ(MakeEncryptTransformation(nullptr)(secret), qor::results::invalid_argument);
  EXPECT_EQ(MakeDecryptTransformation(nullptr)(secret), qor::results::invalid_argument);
  EXPECT_EQ(Text(secret), "secret");
}

// crypto_->answer makes the double's later calls return that result. The transformation passes it
// on and keeps the plain text.
TEST_F(ProductCryptoutilsTest, FailingCryptoLeavesTheSecretUnchanged) {
  cStringObj secret("secret");
  crypto_->answer(qor::make_result(0x80004005));
  EXPECT_EQ(MakeEncryptTransformation(crypto_.get())(secret), qor::make_result(0x80004005));
  EXPECT_EQ(Text(secret), "secret");
}

// The bytes handed to the host's encryption are the plain secret: a refusal leaves no copy of
// them in a freed block of either heap.
TEST_F(ProductCryptoutilsTest, ARefusedEncryptionLeavesNoPlainCopyInAFreedBlock) {
  // Not base64, so that the encryption is asked; long enough for every copy to need a block.
  const std::string plain = "p@ss w0rd long enough for each temporary copy to take a block of its own";
  // Gathers the contents of every block freed on either heap while the watch is set.
  std::string freed;
  const auto watch = [&](const void* block, uint64_t bytes) { freed.append(static_cast<const char*>(block), bytes); };
  cStringObj secret(plain.c_str());
  crypto_->answer(qor::make_result(0x80004005));
  // Both watches are cleared before any assertion, so the test's own string work does not land in
  // freed.
  tollenhost::WatchFreedBlocks(watch);
  hostenv::win32::heap_watch_freed_blocks(watch);
  const qor::result_t encrypted = MakeEncryptTransformation(crypto_.get())(secret);
  hostenv::win32::heap_watch_freed_blocks(nullptr);
  tollenhost::WatchFreedBlocks(nullptr);
  EXPECT_EQ(encrypted, qor::make_result(0x80004005));
  // Exactly one Encrypt call shows the refusal came from the crypto and not from an earlier step.
  EXPECT_EQ(crypto_->calls(), std::vector<std::string>{"Encrypt"});
  EXPECT_EQ(Text(secret), plain);
  // Searching for the first half also catches a partial copy, not only a whole one.
  EXPECT_EQ(freed.find(plain.substr(0, plain.size() / 2)), std::string::npos);
}

// The host's crypto may hand back a terminator or padding: the plain text runs up to the first
// zero byte. Bytes that make no text are refused and the secret keeps its encrypted text.
TEST_F(ProductCryptoutilsTest, DecryptedBytesAreTakenUpToTheirFirstZero) {
  using namespace std::string_literals;
  const struct {
    std::string plain;
    const char* text;
  } rows[] = {{"secret\0\0"s, "secret"}, {"a\0b"s, "a"}, {"\0"s, ""}, {"\xFF"s, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.plain));
    const auto* first = reinterpret_cast<const uint8_t*>(row.plain.data());
    // The cipher is built with the double's own Encipher and encoded as the stored form, so only
    // the decrypt path is under test.
    const qor::blob_t cipher = qorhost::Encipher(first, first + row.plain.size());
    const qor::string8_t stored = lumdal_common::crypto_provider::base64EncodeNoThrow(
        qor::string8_t(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
    cStringObj secret(stored.c_str());
    const qor::result_t decrypted = MakeDecryptTransformation(crypto_.get())(secret);
    EXPECT_EQ(decrypted, row.text ? qor::results::ok : qor::results::invalid_argument);
    EXPECT_EQ(Text(secret), row.text ? row.text : std::string(stored.data(), stored.size()));
  }
}

// EncryptSensitiveString produces raw cipher bytes, not text, for the host-encrypted fields.
TEST_F(ProductCryptoutilsTest, SensitiveStringsPassUtf16UnitsWithATerminatingZero) {
  cStringObj plain(u"p\u00e4ss");
  qor::blob_t encrypted;
  ASSERT_EQ(EncryptSensitiveString(plain, locator_.get(), encrypted), 0);
  qor::blob_t units;
  ASSERT_TRUE(qorhost::Decipher(encrypted.data(), encrypted.data() + encrypted.size(), units));
  // Each UTF-16 unit is stored low byte first. The last two zero bytes are the terminator, so 4
  // units give 10 bytes.
  const std::vector<uint8_t> expected = {'p', 0, 0xE4, 0, 's', 0, 's', 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(units.data(), units.data() + units.size()), expected);

  cStringObj back("old");
  ASSERT_EQ(DecryptSensitiveString(encrypted, locator_.get(), back), 0);
  EXPECT_EQ(back.ToString16(), qor::string16_t(u"p\u00e4ss"));

  cStringObj empty("old");
  // A cipher of no bytes decrypts to an empty text and replaces "old".
  ASSERT_EQ(DecryptSensitiveString(qorhost::Encipher(nullptr, nullptr), locator_.get(), empty), 0);
  EXPECT_EQ(Text(empty), "");

  // A null locator is refused as invalid_argument. A failed service lookup passes its own result
  // on, and decryption then leaves the target as it was.
  EXPECT_EQ(EncryptSensitiveString(plain, nullptr, encrypted), qor::results::invalid_argument);
  locator_->fail(ICryptoService::iid, qor::results::no_interface);
  EXPECT_EQ(EncryptSensitiveString(plain, locator_.get(), encrypted), qor::results::no_interface);
  cStringObj untouched("old");
  EXPECT_EQ(DecryptSensitiveString(encrypted, locator_.get(), untouched), qor::results::no_interface);
  EXPECT_EQ(Text(untouched), "old");
}

// The store sees a write, a read of the count, then a write of the count plus one. Only the
// decrypt counter is created; the encrypt counter stays absent.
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

// Clear failures go to the encrypt counter, and unlike decrypt they send no message.
TEST_F(ProductCryptoutilsTest, ClearFailureCountsAsEncryptWithoutAMessage) {
  store_->set(u"EncryptSensitiveDataFailCount", 4);
  detail::ProcessDataTransformationFail(locator_.get(), TransformType::Clear);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(*store_->number(u"EncryptSensitiveDataFailCount"), 5u);
}

// A count that the store keeps as another integer goes on from its low 32 bits, wrapping as
// the 32-bit count does; a value that is no integer starts the count again.
TEST_F(ProductCryptoutilsTest, ACountOfAnotherKindGoesOnFromItsLow32Bits) {
  using qor::types::variant_t;
  const struct {
    const char* name;
    std::function<void(variant_t&)> fill;
    uint32_t expected;
  } cases[] = {
      {"unsigned 64-bit", [](variant_t& v) { v.assign_integer(uint64_t{0x100000004}); }, 5},
      {"signed 64-bit", [](variant_t& v) { v.assign_integer(int64_t{41}); }, 42},
      {"unsigned 8-bit", [](variant_t& v) { v.assign_integer(uint8_t{200}); }, 201},
      {"signed 16-bit", [](variant_t& v) { v.assign_integer(int16_t{7}); }, 8},
      {"signed 32-bit -1", [](variant_t& v) { v.assign_integer(int32_t{-1}); }, 0},
      {"unsigned 64-bit all ones", [](variant_t& v) { v.assign_integer(~uint64_t{0}); }, 0},
      {"a text", [](variant_t& v) { v.assign_string16(qor::string16_t(u"7")); }, 1},
      {"nothing", [](variant_t& v) { v.reset(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the stored value, so counts do not carry from one case to the next.
    store_->set_other(u"EncryptSensitiveDataFailCount", c.fill);
    detail::ProcessDataTransformationFail(locator_.get(), TransformType::Encrypt);
    ASSERT_NE(store_->number(u"EncryptSensitiveDataFailCount"), nullptr);
    EXPECT_EQ(*store_->number(u"EncryptSensitiveDataFailCount"), c.expected);
  }
}

// When the message cannot be sent, nothing is written to the store. The second call shows that a
// missing store raises no fatal failure either.
TEST_F(ProductCryptoutilsTest, AFailingMessageLeavesTheStatisticsUnwrittenAndIsNotPassedOn) {
  provider_->fail(qor::results::no_interface);
  detail::ProcessDataTransformationFail(locator_.get(), TransformType::Decrypt);
  EXPECT_TRUE(store_->calls().empty());
  locator_->fail(IPersistentData::iid, qor::results::no_interface);
  EXPECT_NO_FATAL_FAILURE(detail::ProcessDataTransformationFail(locator_.get(), TransformType::Encrypt));
}

// An empty tree and a cStruct160B00 hold no secrets to transform, so both walks answer 0.
TEST_F(ProductCryptoutilsTest, ProfileRecordsWithoutSecretsAreLeftAlone) {
  cTmProfileTree tree(0);
  EXPECT_EQ(Transform(locator_.get(), &tree, TransformType::Encrypt, MakeClearTransformation()), 0);
  cStruct160B00 policy(0);
  EXPECT_EQ(Transform(locator_.get(), &policy, TransformType::Decrypt, MakeClearTransformation()), 0);
}

// The returned reference points into profile's settings object, so it is valid only while profile
// lives and keeps that object.
cProxySettings& HoldProxy(cTmProfileInfo& profile, const char* password, const char* userPassword) {
  EXPECT_EQ(profile.m_settings.m_settingsObject.create(cProxySettings::ser_id), 0);
  auto& proxy = *static_cast<cProxySettings*>(profile.m_settings.m_settingsObject.get());
  EXPECT_EQ(proxy.m_strProxyPassword.assign(password, tollen::code_pages::narrow_text), 0);
  EXPECT_EQ(proxy.m_strUserDefinedProxyPassword.assign(userPassword, tollen::code_pages::narrow_text), 0);
  return proxy;
}

// The empty user-defined password stays empty after encryption. Decrypt is applied to the proxy
// itself, not to the profile. An empty store call list shows that no failure was recorded.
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

// The walk finds the proxy in the child profile named "AVService", and both of its passwords
// change.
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

// The walk still answers 0: each of the two passwords is emptied, counted and announced. That
// gives a count of 2 and 2 messages.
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

// The encrypt failure is returned, and both passwords keep their typed text. The counter reaches 2
// and no message is sent.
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

// A stored password runs up to its first zero unit; one that does not convert to narrow text
// (a lone surrogate) is never kept as typed: encrypting it fails the save with its trace and
// count. It is not in stored form either, so decrypting it leaves it as it is, untraced.
TEST_F(ProductCryptoutilsTest, EachPasswordIsEncryptedLeftEmptyOrFailsWithItsTrace) {
  using namespace std::string_literals;
  // The result expected when a password cannot be converted to narrow text.
  const qor::result_t unconvertible = qor::results::invalid_argument;
  const struct {
    const char* name;
    std::u16string units;
    // What decrypting the stored form gives back; null when the password cannot be transformed.
    const char* plain;
  } rows[] = {{"ordinary", u"s3cret"s, "s3cret"},
              {"empty", u""s, ""},
              {"a zero inside", u"pw\0rd"s, "pw"},
              {"a lone surrogate", u"pw\xD800" u"d"s, nullptr}};
  // Only rows with a null plain text fail, so this tracks the expected encrypt counter across the
  // loop.
  uint32_t encryptFailures = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    tracer_->clear();
    cProxySettings proxy;
    // The product's string keeps every unit it is given, zeros and lone surrogates included.
    ASSERT_EQ(proxy.m_strProxyPassword.assign(std::u16string(row.units.size(), u'x').c_str(), tollen::code_pages::utf16), 0);
    std::copy(row.units.begin(), row.units.end(), proxy.m_strProxyPassword.m_data);
    cProxySettings typed;
    // typed keeps the as-typed password for the decrypt check after encryption has run on proxy.
    ASSERT_EQ(typed.AssignChecked(&proxy, false, false), 0);

    const qor::result_t encrypted =
        Transform(locator_.get(), &proxy, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get()));
    const std::u16string stored(proxy.m_strProxyPassword.c_str(), proxy.m_strProxyPassword.length());
    if (row.plain == nullptr) {
      EXPECT_EQ(encrypted, unconvertible) << "the save fails rather than keep the password as typed";
      ASSERT_NE(store_->number(u"EncryptSensitiveDataFailCount"), nullptr);
      EXPECT_EQ(*store_->number(u"EncryptSensitiveDataFailCount"), ++encryptFailures);
      // Exactly one trace line names the failing member, so the failure is traced once and not
      // repeated by outer levels.
      const std::vector<std::string> traced = tracer_->texts(300);
      EXPECT_EQ(std::count_if(traced.begin(), traced.end(),
                              [](const std::string& text) {
                                return text.find("m_strProxyPassword transform is failed, result: 0x80000046") !=
                                       std::string::npos;
                              }),
                1);
      tracer_->clear();
      // Decrypting the untransformed copy answers 0, leaves its units as they were, counts nothing
      // and traces nothing.
      const qor::result_t decrypted =
          Transform(locator_.get(), &typed, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get()));
      EXPECT_EQ(decrypted, 0);
      EXPECT_EQ(std::u16string(typed.m_strProxyPassword.c_str(), typed.m_strProxyPassword.length()), row.units)
          << "a text that is not in stored form is left as it is";
      EXPECT_EQ(store_->number(u"DecryptSensitiveDataFailCount"), nullptr);
      EXPECT_TRUE(tracer_->texts(300).empty());
      continue;
    }
    ASSERT_EQ(encrypted, 0);
    // An empty password has no stored form and remains empty.
    if (row.units.empty()) {
      EXPECT_TRUE(stored.empty());
    } else {
      // The stored form is the cipher of the text up to its first zero, as base64.
      const std::string plain(row.plain);
      const auto* first = reinterpret_cast<const uint8_t*>(plain.data());
      const qor::blob_t cipher = qorhost::Encipher(first, first + plain.size());
      const qor::string8_t expected = lumdal_common::crypto_provider::base64EncodeNoThrow(
          qor::string8_t(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
      EXPECT_EQ(Text(proxy.m_strProxyPassword), std::string(expected.data(), expected.size()));
    }
    // The stored form decrypts to the text up to the first zero unit. For example, "pw\0rd" comes
    // back as "pw".
    ASSERT_EQ(Transform(locator_.get(), &proxy, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get())), 0);
    EXPECT_EQ(Text(proxy.m_strProxyPassword), row.plain);
    EXPECT_TRUE(tracer_->texts(300).empty());
  }
}

// Notes every secret it is given and marks it as transformed; fails on one chosen text.
struct Recorder {
  // The result returned for failOn by default; tests compare against it.
  static constexpr qor::result_t failure = qor::make_result(0x80004005);

  // The lambda captures this, so the Recorder must outlive every transformation it makes. On
  // success the secret becomes "T:" plus its text; on failure the secret is left untouched.
  StringTransformation Make() {
    return [this](cStringObj& secret) -> qor::result_t {
      const std::string text = Text(secret);
      seen.push_back(text);
      if (text == failOn) return failWith;
      return secret.assign(("T:" + text).c_str(), tollen::code_pages::narrow_text);
    };
  }

  std::vector<std::string> seen;
  std::string failOn = "bad";
  qor::result_t failWith = failure;
};

// A failed ASSERT here returns from this helper only; the calling test goes on with the target
// unset.
void Assign(cStringObj& target, const std::string& text) {
  ASSERT_EQ(target.assign(text.c_str(), tollen::code_pages::narrow_text), 0);
}

template <typename Record>
Record& Append(cVector<Record>& list) {
  Record* record = list.append();
  EXPECT_NE(record, nullptr);
  return *record;
}

// cStructF0F00 records keep their secret in m_secret.m_path; other record types keep it in
// m_secret itself.
template <typename Record>
std::vector<std::string> Secrets(const cVector<Record>& list) {
  std::vector<std::string> texts;
  for (const Record& record : list) {
    if constexpr (std::is_same_v<Record, cStructF0F00>)
      texts.push_back(Text(record.m_secret.m_path));
    else
      texts.push_back(Text(record.m_secret));
  }
  return texts;
}

// A rule with one entry in each of its eight lists, its texts named after `name`; with `only`
// set just the file scope.
void AddRule(cSimScope& scope, const std::string& name, bool only = false) {
  // The rule's m_id is set but is not among the texts a transformation should see.
  cStructD2C17777& rule = Append(scope.m_monitoring.m_rules);
  Assign(rule.m_id, name + ".id");
  Assign(Append(rule.m_filePart.m_scopes).m_path, name + ".fs");
  if (only) return;
  Assign(Append(rule.m_filePart.m_exclusions).m_path, name + ".fe");
  Assign(Append(rule.m_filePart.m_sids), name + ".fsid");
  Assign(Append(rule.m_filePart.m_accounts), name + ".facc");
  cStruct40356899& registryScope = Append(rule.m_registryPart.m_scopes);
  Assign(registryScope.m_path, name + ".rsp");
  Assign(registryScope.m_valueName, name + ".rsv");
  cStruct40356899& registryExclusion = Append(rule.m_registryPart.m_exclusions);
  Assign(registryExclusion.m_path, name + ".rep");
  Assign(registryExclusion.m_valueName, name + ".rev");
  Assign(Append(rule.m_registryPart.m_sids), name + ".rsid");
  Assign(Append(rule.m_registryPart.m_accounts), name + ".racc");
}

// Lists the ten secret texts that AddRule sets for a full rule, in the order the walk must visit
// them. The registry scope and exclusion each contribute a path and a value name.
std::vector<std::string> RuleTexts(const std::string& name) {
  std::vector<std::string> texts;
  for (const char* part : {".fs", ".fe", ".fsid", ".facc", ".rsp", ".rsv", ".rep", ".rev", ".rsid", ".racc"})
    texts.push_back(name + part);
  return texts;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each case builds one structure, runs Transform with a fresh Recorder and compares the texts
// seen, in order. An empty list means the structure's secrets are not walked for that type.
TEST_F(ProductCryptoutilsTest, EachStructureHasItsOwnSecretsTransformed) {
  const struct {
    const char* structure;
    std::function<qor::result_t(const StringTransformation&)> run;
    std::vector<std::string> seen;
  } cases[] = {
      {"product settings: only the embedded proxy",
       [this](const StringTransformation& t) {
         cProductSettings product;
         Assign(product.m_proxy.m_strProxyPassword, "proxy");
         Assign(product.m_syslog.clientPKSPasswordTollaOriginal, "syslog");
         Assign(product.m_emailNotificationPassword, "mail");
         return Transform(locator_.get(), &product, TransformType::Decrypt, t);
       },
       {"proxy", ""}},
      {"anti-virus lists, the base part's first",
       [this](const StringTransformation& t) {
         cAvsSettings avs;
         Assign(Append(avs.m_records264).m_secret.m_path, "own");
         Assign(Append(avs.m_records196).m_secret.m_path, "base");
         return Transform(locator_.get(), &avs, TransformType::Clear, t);
       },
       {"base", "own"}},
      {"trusted applications lists, the base part's first",
       [this](const StringTransformation& t) {
         cBlTrustedAppsSettings apps;
         Assign(Append(apps.m_records120).m_secret, "own");
         Assign(Append(apps.m_records48).m_secret, "base");
         return Transform(locator_.get(), &apps, TransformType::Clear, t);
       },
       {"base", "own"}},
      {"integrity monitor settings: both scopes, the eight lists of each rule",
       [this](const StringTransformation& t) {
         cSimSettings sim;
         AddRule(sim.onDemandScope, "demand");
         AddRule(sim.onAccessScope, "access");
         return Transform(locator_.get(), &sim, TransformType::Clear, t);
       },
       Joined({RuleTexts("access"), RuleTexts("demand")})},
      {"integrity monitor on-access task",
       [this](const StringTransformation& t) {
         cStruct7CB91FA3 task;
         AddRule(task.onAccessScope, "task");
         return Transform(locator_.get(), &task, TransformType::Clear, t);
       },
       RuleTexts("task")},
      {"integrity check task",
       [this](const StringTransformation& t) {
         cSimOnDemandTaskSettings task;
         AddRule(task.onAccessScope, "check");
         return Transform(locator_.get(), &task, TransformType::Clear, t);
       },
       RuleTexts("check")},
      {"syslog settings under Clear",
       [this](const StringTransformation& t) {
         cSyslogReportingSettings syslog;
         Assign(syslog.clientPKSPasswordTollaOriginal, "syslog");
         return Transform(locator_.get(), &syslog, TransformType::Clear, t);
       },
       {}},
      {"a list record on its own",
       [this](const StringTransformation& t) {
         cStruct8000 record;
         Assign(record.m_secret, "alone");
         return Transform(locator_.get(), &record, TransformType::Clear, t);
       },
       {}},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    EXPECT_EQ(c.run(recorder.Make()), 0) << c.structure;
    EXPECT_EQ(recorder.seen, c.seen) << c.structure;
  }
}

// Encrypt replaces only the secret texts. The rule id, the monitoring flag and the non-secret
// m_string240 keep their values.
TEST_F(ProductCryptoutilsTest, TransformedSecretsAreKeptAndTheOtherMembersStay) {
  cSimSettings sim;
  AddRule(sim.onAccessScope, "access", true);
  sim.onAccessScope.m_monitoring.m_fileMonitoringEnabled = 1;
  cAvsSettings avs;
  Assign(Append(avs.m_records196).m_secret.m_path, "secret");
  Assign(avs.m_string240, "kept");
  Recorder recorder;
  ASSERT_EQ(Transform(locator_.get(), &sim, TransformType::Encrypt, recorder.Make()), 0);
  ASSERT_EQ(Transform(locator_.get(), &avs, TransformType::Encrypt, recorder.Make()), 0);
  const cStructD2C17777& rule = sim.onAccessScope.m_monitoring.m_rules[0];
  EXPECT_EQ(Text(rule.m_filePart.m_scopes[0].m_path), "T:access.fs");
  EXPECT_EQ(Text(rule.m_id), "access.id");
  EXPECT_EQ(sim.onAccessScope.m_monitoring.m_fileMonitoringEnabled, 1u);
  EXPECT_EQ(Secrets(avs.m_records196), std::vector<std::string>{"T:secret"});
  EXPECT_EQ(Text(avs.m_string240), "kept");
}

TEST_F(ProductCryptoutilsTest, TheTreeWalkTransformsTheNamedProfilesThenEveryIntegrityCheckTaskInPreOrder) {
  const auto addChild = [](cTmProfileTree& parent, const char* name) -> cTmProfileTree& {
    cSerObjPtr<cTmProfileTree>& entry = Append(parent.m_children.m_profiles);
    EXPECT_EQ(entry.create(cTmProfileTree::ser_id), 0);
    EXPECT_EQ(entry.get()->m_profileName.assign(name, tollen::code_pages::narrow_text), 0);
    return *entry.get();
  };
  const auto holdCheck = [](cTmProfileTree& profile, const char* rule) {
    ASSERT_EQ(profile.m_settings.m_settingsObject.create(cSimOnDemandTaskSettings::ser_id), 0);
    AddRule(static_cast<cSimOnDemandTaskSettings*>(profile.m_settings.m_settingsObject.get())->onAccessScope, rule,
            true);
  };
  cTmProfileTree tree(0);
  // Check_2 is nested under Check_1, Check_3 follows it, and the Product profile is added last.
  cTmProfileTree& first = addChild(tree, "Check_1");
  holdCheck(first, "first");
  holdCheck(addChild(first, "Check_2"), "nested");
  holdCheck(addChild(tree, "Check_3"), "last");
  cTmProfileTree& product = addChild(tree, "Product");
  ASSERT_EQ(product.m_settings.m_settingsObject.create(cProductSettings::ser_id), 0);
  Assign(static_cast<cProductSettings*>(product.m_settings.m_settingsObject.get())->m_proxy.m_strProxyPassword,
         "proxy");

  Recorder recorder;
  ASSERT_EQ(Transform(locator_.get(), &tree, TransformType::Clear, recorder.Make()), 0);
  // The Product profile's two proxy passwords come first although it is the last child. The checks
  // then follow in pre-order: parent, its child, then the next sibling.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"proxy", "", "first.fs", "nested.fs", "last.fs"}));
}

TEST_F(ProductCryptoutilsTest, AFailedListRecordEmptiesItsListUnlessTheSaveFailsInstead) {
  const struct {
    TransformType type;
    qor::result_t result;
    std::vector<std::string> base;
    std::vector<std::string> own;
    const char16_t* counted;
  } cases[] = {
      {TransformType::Decrypt, 0, {}, {"T:own"}, u"DecryptSensitiveDataFailCount"},
      {TransformType::Clear, 0, {}, {"T:own"}, u"EncryptSensitiveDataFailCount"},
      {TransformType::Encrypt, Recorder::failure, {"first", "bad"}, {"own"}, u"EncryptSensitiveDataFailCount"},
  };
  for (const auto& c : cases) {
    // Both counters restart at 0 so that each case reads a count of exactly 1.
    store_->set(u"DecryptSensitiveDataFailCount", 0);
    store_->set(u"EncryptSensitiveDataFailCount", 0);
    cAvsSettings avs;
    Assign(Append(avs.m_records196).m_secret.m_path, "first");
    Assign(Append(avs.m_records196).m_secret.m_path, "bad");
    Assign(Append(avs.m_records264).m_secret.m_path, "own");
    Recorder recorder;
    EXPECT_EQ(Transform(locator_.get(), &avs, c.type, recorder.Make()), c.result) << TransformTypeText(c.type);
    EXPECT_EQ(Secrets(avs.m_records196), c.base) << TransformTypeText(c.type);
    EXPECT_EQ(Secrets(avs.m_records264), c.own) << TransformTypeText(c.type);
    ASSERT_NE(store_->number(c.counted), nullptr) << TransformTypeText(c.type);
    EXPECT_EQ(*store_->number(c.counted), 1u) << TransformTypeText(c.type);
  }
  // Over the three cases only the Decrypt one sends a message.
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(ProductCryptoutilsTest, AFailedRuleStringEmptiesItsScopeAndTheOtherScopeGoesOn) {
  const auto build = [](cSimSettings& sim) {
    AddRule(sim.onAccessScope, "access", true);
    AddRule(sim.onAccessScope, "bad", true);
    // The second rule's file scope path becomes "bad", which makes the Recorder fail on that rule.
    Assign(sim.onAccessScope.m_monitoring.m_rules[1].m_filePart.m_scopes[0].m_path, "bad");
    AddRule(sim.onDemandScope, "demand", true);
  };
  const auto firstPath = [](const cSimScope& scope) {
    return scope.m_monitoring.m_rules.empty() ? std::string("(none)")
                                              : Text(scope.m_monitoring.m_rules[0].m_filePart.m_scopes[0].m_path);
  };
  cSimSettings decrypted;
  build(decrypted);
  Recorder recorder;
  ASSERT_EQ(Transform(locator_.get(), &decrypted, TransformType::Decrypt, recorder.Make()), 0);
  // On decrypt the failing rule empties every rule of its scope, the on-demand scope is still
  // transformed, and a failure trace names onAccessScope.
  EXPECT_TRUE(decrypted.onAccessScope.m_monitoring.m_rules.empty());
  EXPECT_EQ(firstPath(decrypted.onDemandScope), "T:demand.fs");
  bool traced = false;
  for (const std::string& text : tracer_->texts(qor::failure_trace_level))
    traced = traced || text.find("onAccessScope transform is failed, result: 0x80004005") != std::string::npos;
  EXPECT_TRUE(traced);

  // The same recorder is reused, and its seen list is not checked again.
  cSimSettings encrypted;
  build(encrypted);
  EXPECT_EQ(Transform(locator_.get(), &encrypted, TransformType::Encrypt, recorder.Make()), Recorder::failure);
  // On encrypt the save fails and both scopes keep their rules and untransformed texts, including
  // the access rule that precedes the failing one.
  EXPECT_EQ(encrypted.onAccessScope.m_monitoring.m_rules.count(), 2u);
  EXPECT_EQ(firstPath(encrypted.onAccessScope), "access.fs");
  EXPECT_EQ(firstPath(encrypted.onDemandScope), "demand.fs");
}

TEST_F(ProductCryptoutilsTest, SyslogPasswordMovesBetweenItsStoredTextAndTheHostEncryptedBytes) {
  cStringObj stored("pks");
  ASSERT_EQ(MakeEncryptTransformation(crypto_.get())(stored), 0);
  const std::string storedText = Text(stored);

  cSyslogReportingSettings syslog;
  ASSERT_EQ(syslog.clientPKSPasswordTollaOriginal.assign(stored), 0);
  // Decrypt keeps the stored text in clientPKSPasswordTollaOriginal and fills m_clientPKSPassword
  // with host-encrypted bytes that hold "pks".
  ASSERT_EQ(Transform(locator_.get(), &syslog, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get())), 0);
  EXPECT_EQ(Text(syslog.clientPKSPasswordTollaOriginal), storedText);
  cStringObj plain;
  ASSERT_EQ(DecryptSensitiveString(syslog.m_clientPKSPassword, locator_.get(), plain), 0);
  EXPECT_EQ(Text(plain), "pks");

  // Encryption rebuilds the stored text from m_clientPKSPassword, so a stale stored text is
  // replaced by one that decrypts to "pks".
  Assign(syslog.clientPKSPasswordTollaOriginal, "stale");
  ASSERT_EQ(Transform(locator_.get(), &syslog, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get())), 0);
  cStringObj again;
  ASSERT_EQ(again.assign(syslog.clientPKSPasswordTollaOriginal), 0);
  EXPECT_NE(Text(again), "pks");
  ASSERT_EQ(MakeDecryptTransformation(crypto_.get())(again), 0);
  EXPECT_EQ(Text(again), "pks");
  EXPECT_TRUE(store_->calls().empty());

  // Without the bytes' crypto service the save cannot make the password: it fails instead
  // of storing it emptied.
  Assign(syslog.clientPKSPasswordTollaOriginal, "stale");
  locator_->fail(ICryptoService::iid, qor::results::no_interface);
  EXPECT_EQ(Transform(locator_.get(), &syslog, TransformType::Encrypt, MakeEncryptTransformation(crypto_.get())),
            qor::results::no_interface);
  EXPECT_EQ(Text(syslog.clientPKSPasswordTollaOriginal), "stale");
  EXPECT_EQ(*store_->number(u"EncryptSensitiveDataFailCount"), 1u);

  // Decrypt goes on with the stored text kept and the failure counted.
  ASSERT_EQ(syslog.clientPKSPasswordTollaOriginal.assign(stored), 0);
  EXPECT_EQ(Transform(locator_.get(), &syslog, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get())), 0);
  EXPECT_EQ(Text(syslog.clientPKSPasswordTollaOriginal), "");
  EXPECT_EQ(*store_->number(u"DecryptSensitiveDataFailCount"), 1u);
}

// A read that runs out of memory on a secret fails with out of memory and leaves the structure
// as it was stored: nothing emptied, nothing counted or announced; the failed secret is traced.
// The secrets after it are not transformed.
TEST_F(ProductCryptoutilsTest, ADecryptOutOfMemoryFailsTheReadAndLeavesTheStructureAsStored) {
  const struct {
    const char* structure;
    std::function<qor::result_t(const StringTransformation&)> run;
    std::vector<std::string> seen;
    const char* traced;
  } cases[] = {
      {"proxy settings",
       [this](const StringTransformation& t) {
         cProxySettings proxy;
         Assign(proxy.m_strProxyPassword, "first");
         Assign(proxy.m_strUserDefinedProxyPassword, "bad");
         const qor::result_t result = Transform(locator_.get(), &proxy, TransformType::Decrypt, t);
         EXPECT_EQ(Text(proxy.m_strProxyPassword), "first");
         EXPECT_EQ(Text(proxy.m_strUserDefinedProxyPassword), "bad");
         return result;
       },
       {"first", "bad"},
       "m_strUserDefinedProxyPassword transform is failed, result: 0x80000041"},
      {"anti-virus record lists",
       [this](const StringTransformation& t) {
         cAvsSettings avs;
         Assign(Append(avs.m_records196).m_secret.m_path, "first");
         Assign(Append(avs.m_records196).m_secret.m_path, "bad");
         Assign(Append(avs.m_records264).m_secret.m_path, "own");
         const qor::result_t result = Transform(locator_.get(), &avs, TransformType::Decrypt, t);
         EXPECT_EQ(Secrets(avs.m_records196), (std::vector<std::string>{"first", "bad"}));
         EXPECT_EQ(Secrets(avs.m_records264), std::vector<std::string>{"own"});
         return result;
       },
       {"first", "bad"},
       "0x80000041"},
      {"trusted applications record lists",
       [this](const StringTransformation& t) {
         cBlTrustedAppsSettings apps;
         Assign(Append(apps.m_records48).m_secret, "base");
         Assign(Append(apps.m_records120).m_secret, "bad");
         const qor::result_t result = Transform(locator_.get(), &apps, TransformType::Decrypt, t);
         EXPECT_EQ(Secrets(apps.m_records48), std::vector<std::string>{"base"});
         EXPECT_EQ(Secrets(apps.m_records120), std::vector<std::string>{"bad"});
         return result;
       },
       {"base", "bad"},
       "0x80000041"},
      {"integrity monitor rules",
       [this](const StringTransformation& t) {
         cSimSettings sim;
         AddRule(sim.onAccessScope, "access", true);
         AddRule(sim.onAccessScope, "bad", true);
         Assign(sim.onAccessScope.m_monitoring.m_rules[1].m_filePart.m_scopes[0].m_path, "bad");
         AddRule(sim.onDemandScope, "demand", true);
         const qor::result_t result = Transform(locator_.get(), &sim, TransformType::Decrypt, t);
         EXPECT_EQ(sim.onAccessScope.m_monitoring.m_rules.count(), 2u);
         EXPECT_EQ(Text(sim.onAccessScope.m_monitoring.m_rules[0].m_filePart.m_scopes[0].m_path), "access.fs");
         EXPECT_EQ(Text(sim.onDemandScope.m_monitoring.m_rules[0].m_filePart.m_scopes[0].m_path), "demand.fs");
         return result;
       },
       {"access.fs", "bad"},
       "onAccessScope transform is failed, result: 0x80000041"},
      {"syslog settings",
       [this](const StringTransformation& t) {
         cSyslogReportingSettings syslog;
         Assign(syslog.clientPKSPasswordTollaOriginal, "bad");
         const qor::result_t result = Transform(locator_.get(), &syslog, TransformType::Decrypt, t);
         EXPECT_EQ(Text(syslog.clientPKSPasswordTollaOriginal), "bad");
         EXPECT_TRUE(syslog.m_clientPKSPassword.empty());
         return result;
       },
       {"bad"},
       "clientPKSPasswordTollaOriginal transform is failed, result: 0x80000041"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.structure);
    tracer_->clear();
    Recorder recorder;
    // out_of_memory is the one result these cases expect to propagate instead of emptying and
    // counting.
    recorder.failWith = qor::results::out_of_memory;
    EXPECT_EQ(c.run(recorder.Make()), qor::results::out_of_memory);
    EXPECT_EQ(recorder.seen, c.seen);
    const std::vector<std::string> traced = tracer_->texts(qor::failure_trace_level);
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(),
                            [&](const std::string& text) { return text.find(c.traced) != std::string::npos; }))
        << testing::PrintToString(traced);
  }
  // Over all cases, nothing is counted in the store and no message is sent.
  EXPECT_TRUE(store_->calls().empty());
  EXPECT_TRUE(Messages().empty());
}

// The host-encrypted bytes of a syslog password that cannot be made for lack of memory fail
// the read in the same way: its stored text stays.
TEST_F(ProductCryptoutilsTest, SyslogBytesNotMadeForLackOfMemoryFailTheReadWithTheStoredTextKept) {
  cStringObj stored("pks");
  ASSERT_EQ(MakeEncryptTransformation(crypto_.get())(stored), 0);
  cSyslogReportingSettings syslog;
  ASSERT_EQ(syslog.clientPKSPasswordTollaOriginal.assign(stored), 0);
  // Here the crypto service that makes the host-encrypted bytes fails, not the string
  // transformation.
  service_->answer(qor::results::out_of_memory);
  EXPECT_EQ(Transform(locator_.get(), &syslog, TransformType::Decrypt, MakeDecryptTransformation(crypto_.get())),
            qor::results::out_of_memory);
  EXPECT_EQ(Text(syslog.clientPKSPasswordTollaOriginal), Text(stored));
  EXPECT_TRUE(store_->calls().empty());
  EXPECT_TRUE(Messages().empty());
}

// A stored secret longer than the export's own buffer, decrypted with each allocation failing
// in turn: the export that runs out of memory fails the secret with out of memory and keeps
// its stored text. Taken for a text not in stored form, it would answer success and hand the
// cipher text on as the password.
TEST_F(ProductCryptoutilsTest, ALongSecretDecryptedUnderFailingAllocationsGivesItsPlainTextOrFails) {
  // The secret is encrypted once with working allocations; storedText is what each failed decrypt
  // must leave behind.
  const std::string plain(300, 'p');
  cStringObj stored(plain.c_str());
  ASSERT_EQ(MakeEncryptTransformation(crypto_.get())(stored), 0);
  const std::string storedText = Text(stored);
  const StringTransformation decrypt = MakeDecryptTransformation(crypto_.get());
  cStringObj secret;
  unsigned failures = 0;
  // The first lambda resets the secret to its stored text before each run, and the second decrypts
  // it. The third checks each result: success must give the plain text, and anything else must be
  // out_of_memory with the stored text kept.
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, [&] { ASSERT_EQ(secret.assign(stored), 0); }, [&] { return decrypt(secret); },
      [&](const allocation_sweep::Point&, qor::result_t result) {
        if (result == 0) {
          EXPECT_EQ(Text(secret), plain);
          return;
        }
        EXPECT_EQ(result, qor::results::out_of_memory) << std::hex << result;
        EXPECT_EQ(Text(secret), storedText);
        ++failures;
      });
  // The unfailed run must succeed, and at least one failing point must have reached the
  // out-of-memory branch.
  EXPECT_EQ(good.outcome, 0);
  EXPECT_GT(failures, 0u);
}

}  // namespace
