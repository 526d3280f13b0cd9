// The general application settings through the loaded setmorph: the secrets they carry reach
// the product and come back, and no trace record shows them.
#include <gtest/gtest.h>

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

}  // namespace
