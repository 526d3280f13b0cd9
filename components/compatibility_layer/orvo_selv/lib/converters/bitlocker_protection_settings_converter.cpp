/*
 * Converts the BitLocker protection settings of the converter's own profile between
 * cBitlockerProtectionSettings and BitlockerProtection::Settings. Both methods find the profile
 * through OwnProfile and fetch the settings for read or for write, each with a location to report
 * on failure. The mode goes through a two-row table, and the protection-until time goes through
 * the product's time form. ApplySettings converts both before writing anything.
 */
#include "converters/bitlocker_protection_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_frame.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/bitlocker_protection_settings_converter";
constexpr int32_t read_settings_line = 28;
constexpr int32_t write_settings_line = 52;
constexpr int32_t time_range_line = 57;

// Both rows map a value to itself, so only 0 and 1 convert.
constexpr EnumRow mode_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable mode_table = {mode_rows, "enum bitlocker_management::ProtectionSwitchMode",
                                  "enum dremo_settings_compatibility::orvo::BitlockerProtection::ProtectionSwitchMode"};

// A time the product cannot hold fails rather than wrap around to another time.
uint64_t ToProductTime(qor::datetime_t time) {
  // The range test runs before DatetimeToTollenTime, so an out-of-range time never reaches the
  // conversion.
  if (!tq_qor::IsTollenTimeInRange(time))
    throw qor::CheckFailedException(source_file, time_range_line) << "time out of the product's range";
  return tq_qor::DatetimeToTollenTime(time);
}

}  // namespace

BitlockerProtection::Settings BitlockerProtectionSettingsConverter::GetSettings(BitlockerProtectionSettingsConverter&,
                                                                                IProfileSettingsAccess& access) {
  const ProfileInfo profile = OwnProfile<BitlockerProtectionSettingsConverter>();
  cBitlockerProtectionSettings& product = compatibility_layer::GetSettings<cBitlockerProtectionSettings>(
      access, profile.name, {source_file, read_settings_line});
  tq_qor::StructContext<cBitlockerProtectionSettings> structure(product);
  BitlockerProtection::Settings settings;
  ReadPolicyEnum(settings.mode, structure.Field(product.m_mode), mode_table);
  ReadPolicyValue(settings.rebootCount, structure.Field(product.m_rebootCount));
  ReadPolicyValue(settings.disableProtectionUntil, structure.Field(product.m_disableProtectionUntil));
  // The time field has a different type on each side, so its policy value is assembled by hand
  // from the converted time and the field's mandatory and locked flags.
  const auto until = structure.Field(product.m_disableProtectionUntilTime);
  settings.disableProtectionUntilTime = {tq_qor::TollenTimeToDatetime(until.value()), until.mandatory(),
                                         until.locked()};
  return settings;
}

void BitlockerProtectionSettingsConverter::ApplySettings(BitlockerProtectionSettingsConverter&,
                                                         const BitlockerProtection::Settings& settings,
                                                         IProfileSettingsAccess& access) {
  const ProfileInfo profile = OwnProfile<BitlockerProtectionSettingsConverter>();
  cBitlockerProtectionSettings& product = compatibility_layer::GetSettingsForWrite<cBitlockerProtectionSettings>(
      access, profile.name, {source_file, write_settings_line});
  // The mode and time are converted before any write. A mode outside the table, or a time out of
  // range, throws here with the product settings unchanged.
  const uint32_t mode = ConvertEnum(mode_table, ConversionDirection::CompatibilityToProduct,
                                    static_cast<uint32_t>(settings.mode.QXPOLV_Val));
  const uint64_t until = ToProductTime(settings.disableProtectionUntilTime.QXPOLV_Val);

  tq_qor::StructContext<cBitlockerProtectionSettings> structure(product);
  // The converted mode is wrapped with the flags of the source value, keeping its mandatory and
  // locked state.
  WritePolicyValue(structure.Field(product.m_mode),
                   PolicyValue<uint32_t>{mode, settings.mode.QXPOLV_Mnd, settings.mode.QXPOLV_ValLck});
  WritePolicyValue(structure.Field(product.m_rebootCount), settings.rebootCount);
  WritePolicyValue(structure.Field(product.m_disableProtectionUntil), settings.disableProtectionUntil);
  const PolicyValue<qor::datetime_t>& time = settings.disableProtectionUntilTime;
  // The time goes in last, already converted, with the flags of the source time.
  WritePolicyValue(structure.Field(product.m_disableProtectionUntilTime),
                   PolicyValue<uint64_t>{until, time.QXPOLV_Mnd, time.QXPOLV_ValLck});
}

}  // namespace dremo_settings_compatibility::orvo
