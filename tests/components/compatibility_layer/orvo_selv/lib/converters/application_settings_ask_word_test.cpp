#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "converter_test_support.h"
#include "converters/application_settings_converter.h"

namespace {

namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
using Converter = dremo_settings_compatibility::orvo::ApplicationSettingsConverter;

class AskWord : public ConverterTest {
 protected:
  Converter converter_{host_.services()};
  cProductSettings& product_ = AddSettings<cProductSettings>("Product");
};

// The host may store any byte in the flag; the product keeps it as it came, and reads any
// word other than 0 as asking.
TEST_F(AskWord, TheWordTakesTheFlagsByteAsItIsAndReadsAnyOtherThanZeroAsAsking) {
  for (const uint8_t byte : {0, 1, 2, 0x80, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(byte));
    app::Settings settings;
    settings.passwordProtection.login.QXPOLV_Mnd = true;
    std::memcpy(&settings.passwordProtection.askPasswordToConfirmCriticalActions.QXPOLV_Val, &byte, sizeof byte);
    Converter::ApplySettings(converter_, settings, store_);
    EXPECT_EQ(product_.m_passwordProtection.m_askPasswordForCriticalActions, byte);

    const app::PasswordProtection read = Converter::GetSettings(converter_, store_).passwordProtection;
    EXPECT_EQ(read.askPasswordToConfirmCriticalActions.QXPOLV_Val, byte != 0);
    ExpectFlags(read.askPasswordToConfirmCriticalActions, {true, false});
  }
}

}  // namespace
