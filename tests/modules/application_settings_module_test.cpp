// The general application settings through the loaded setmorph: the secrets they carry reach
// the product and come back, and no trace record shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "facade_host.h"
#include "hostenv/win32_controls.h"

namespace {

namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using dremo_settings_compatibility::SettingsType;
using facade_host::Host;

constexpr uint32_t application_settings = 0xcbf6705b;
// Under a policy the facade decrypts what the product keeps encrypted, so every secret comes back.
constexpr SettingsType policy{1};

qor::blob_t Bytes(const std::string& text) {
  qor::blob_t bytes;
  for (const char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

TEST(ApplicationSettingsModule, SecretsTravelThroughTheFacadeAndNoTraceShowsThem) {
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  {
    Host host;
    host.FillProduct();
    qor::any_struct_t applied = host.DefaultSettings(application_settings);
    app::Settings& settings = *static_cast<app::Settings*>(applied.object());
    settings.proxy.userPassword.QXPOLV_Val = Bytes("proxySecret1");
    settings.syslogReports.clientPKSPassword.QXPOLV_Val = Bytes("keyStoreSecret2");
    settings.notifications.email.userPassword.QXPOLV_Val = u"smtpSecret3";
    settings.passwordProtection.login.QXPOLV_Val = u"admin";
    settings.passwordProtection.passwordHash.QXPOLV_Val = u"hashSecret4";
    settings.passwordProtection.passwordSalt.QXPOLV_Val = u"saltSecret5";
    app::CustomProtectionSettings account;
    account.login = u"operator";
    account.passwordHash = u"hashSecret6";
    account.passwordSalt = u"saltSecret7";
    settings.passwordProtection.customProtection.QXPOLV_Val = {account};

    auto* facade = host.Facade();
    ASSERT_EQ(facade->ApplySettings(applied, policy), 0) << testing::PrintToString(host.tracer->texts(300));
    qor::any_struct_t read;
    ASSERT_EQ(facade->GetSettings(application_settings, &read, policy), 0);
    const app::Settings& back = *static_cast<const app::Settings*>(read.object());
    EXPECT_EQ(back.proxy.userPassword.QXPOLV_Val, Bytes("proxySecret1"));
    EXPECT_EQ(back.syslogReports.clientPKSPassword.QXPOLV_Val, Bytes("keyStoreSecret2"));
    EXPECT_TRUE(back.notifications.email.userPassword.QXPOLV_Val == u"smtpSecret3");
    EXPECT_TRUE(back.passwordProtection.passwordHash.QXPOLV_Val == u"hashSecret4");
    ASSERT_EQ(back.passwordProtection.customProtection.QXPOLV_Val.size(), 1u);
    EXPECT_TRUE(back.passwordProtection.customProtection.QXPOLV_Val[0].passwordSalt == u"saltSecret7");

    const std::vector<qorhost::RecordingTracer::Record> records = host.tracer->records();
    EXPECT_FALSE(records.empty());
    // The proxy password's base64 form is what the product stores.
    for (const char* secret : {"proxySecret1", "cHJveHlTZWNyZXQx", "keyStoreSecret2", "smtpSecret3", "hashSecret4",
                               "saltSecret5", "hashSecret6", "saltSecret7"}) {
      for (const auto& record : records)
        EXPECT_EQ(record.text.find(secret), std::string::npos) << record.level << ": " << record.text;
    }
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

// The product keeps the proxy password of a policy encrypted. A stored text that does not
// convert to narrow text (a lone surrogate) is not in that form: the read leaves it to the
// password's base64 step, which fails the read with its trace rather than answer no password
// that a host applying back what it read would store.
TEST(ApplicationSettingsModule, AStoredProxyPasswordThatDoesNotConvertFailsTheReadWithItsTrace) {
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  const struct {
    const char* name;
    std::u16string stored;  // empty: as the apply stored it
    qor::result_t read;
  } rows[] = {{"as applied", u"", 0}, {"a lone surrogate", u"pw\xD800" u"d", qor::results::invalid_argument}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Host host;
    host.FillProduct();
    qor::any_struct_t applied = host.DefaultSettings(application_settings);
    static_cast<app::Settings*>(applied.object())->proxy.userPassword.QXPOLV_Val = Bytes("proxySecret1");
    auto* facade = host.Facade();
    ASSERT_EQ(facade->ApplySettings(applied, policy), 0) << testing::PrintToString(host.tracer->texts(300));
    if (!row.stored.empty()) {
      const std::shared_ptr<cStruct160B00> stored = host.task_manager.policy("Product");
      ASSERT_NE(stored, nullptr);
      auto* product = static_cast<cProductSettings*>(stored->m_settingsObject.get());
      ASSERT_NE(product, nullptr);
      cStringObj& password = product->m_proxy.m_strProxyPassword;
      // The product's string keeps every unit it is given, lone surrogates included.
      ASSERT_EQ(password.assign(std::u16string(row.stored.size(), u'x').c_str(), tollen::code_pages::utf16), 0);
      std::copy(row.stored.begin(), row.stored.end(), password.m_data);
      host.task_manager.add_policy("Product", *stored);
    }
    host.tracer->clear();

    qor::any_struct_t read;
    EXPECT_EQ(facade->GetSettings(application_settings, &read, policy), row.read);
    const std::vector<std::string> traced = host.tracer->texts(300);
    const bool base64Traced = std::any_of(traced.begin(), traced.end(), [](const std::string& text) {
      return text.find("Conversion from base64 encoded cStringObj to blob_t has been failed") != std::string::npos;
    });
    EXPECT_EQ(base64Traced, qor::failed(row.read)) << testing::PrintToString(traced);
    if (qor::failed(row.read)) continue;
    EXPECT_EQ(static_cast<const app::Settings*>(read.object())->proxy.userPassword.QXPOLV_Val, Bytes("proxySecret1"));
    EXPECT_TRUE(traced.empty()) << testing::PrintToString(traced);
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

}  // namespace
