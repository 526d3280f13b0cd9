/*
 * Reads and writes the keyboard authorization settings of one named profile. The enable switch
 * comes from the profile record, and the other four values come from the product structure that
 * CheckedSettings returns. GetSettings finds the profile with a read lookup and ApplySettings with
 * a write lookup. Both handle the fields in the same order. The two switch bytes go through
 * ReadByte and WriteByte rather than the boolean path, so the stored byte is carried unchanged in
 * both directions.
 */
#include "converters/keyboard_authorization_settings_converter.h"

#include <cstdint>
#include <cstring>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Together with the two positions below, this is the source location handed to CheckedSettings, so
// a failed check names either the read path or the write path.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/keyboard_authorization_settings_converter";
constexpr int32_t read_settings_line = 27;
constexpr int32_t write_settings_line = 60;

using ByteField = tq_qor::FieldRef<cKeyboardAuthorizationSettings, uint8_t>;
// The memcpy calls below copy one byte into or out of a bool_t, and this assertion guarantees that
// one byte is the whole value.
static_assert(sizeof(qor::bool_t) == sizeof(uint8_t), "a switch is one byte");

// The product keeps more than on and off in its switch bytes: the byte passes as stored, so
// that a 2 stays a 2 both ways.
void ReadByte(PolicyValue<qor::bool_t>& out, const ByteField& field) {
  // The field is read as a plain byte, and memcpy moves its bits rather than converting them, so a
  // stored 2 lands in the bool_t as 2 and is not collapsed to true.
  PolicyValue<uint8_t> byte;
  ReadPolicyValue(byte, field);
  std::memcpy(&out.QXPOLV_Val, &byte.QXPOLV_Val, sizeof(uint8_t));
  // The mandatory and locked flags are taken unchanged from the byte-typed read.
  out.QXPOLV_Mnd = byte.QXPOLV_Mnd;
  out.QXPOLV_ValLck = byte.QXPOLV_ValLck;
}

void WriteByte(const ByteField& field, const PolicyValue<qor::bool_t>& in) {
  // The value starts at 0 and is overwritten by the raw byte of the input, while the flags come
  // straight from the input.
  PolicyValue<uint8_t> byte{0, in.QXPOLV_Mnd, in.QXPOLV_ValLck};
  std::memcpy(&byte.QXPOLV_Val, &in.QXPOLV_Val, sizeof(uint8_t));
  WritePolicyValue(field, byte);
}

}  // namespace

KeyboardAuthorization::Settings KeyboardAuthorizationSettingsConverter::GetSettings(
    KeyboardAuthorizationSettingsConverter&, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // Uses the read lookup by name; ApplySettings uses GetProfileForWrite instead.
  cTmProfileInfo& info = access[profile.name];
  auto& product =
      compatibility_layer::CheckedSettings<cKeyboardAuthorizationSettings>(info, {source_file, read_settings_line});
  cTmProfileSettings& record = info.m_settings;
  KeyboardAuthorization::Settings settings;
  // Field resolves members against the structure it was built for, so the profile record and the
  // product structure each get their own context.
  tq_qor::StructContext<cTmProfileSettings> recordStructure(record);
  ReadPolicyValue(settings.enabled, recordStructure.Field(record.m_enabled));
  tq_qor::StructContext<cKeyboardAuthorizationSettings> structure(product);
  ReadByte(settings.enableVirtualKeyboard, structure.Field(product.m_enableVirtualKeyboard));
  // The attempt count and timeout are typed values and go through the ordinary policy value
  // conversion.
  ReadPolicyValue(settings.usbDeviceAuthorizationMaxAttempts, structure.Field(product.m_usbMaxAttempts));
  ReadPolicyValue(settings.usbDeviceAuthorizationTimeout, structure.Field(product.m_usbTimeout));
  ReadByte(settings.enableBarcodeAuthorization, structure.Field(product.m_enableBarcodeAuthorization));
  return settings;
}

void KeyboardAuthorizationSettingsConverter::ApplySettings(KeyboardAuthorizationSettingsConverter&,
                                                           const KeyboardAuthorization::Settings& settings,
                                                           IProfileSettingsAccess& access,
                                                           const qor::string8_t& profileName) {
  cTmProfileInfo& info = access.GetProfileForWrite(profileName);
  auto& product =
      compatibility_layer::CheckedSettings<cKeyboardAuthorizationSettings>(info, {source_file, write_settings_line});
  cTmProfileSettings& record = info.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordStructure(record);
  // Writes happen in the same order as the reads in GetSettings: the record's switch first, then
  // the product fields.
  WritePolicyValue(recordStructure.Field(record.m_enabled), settings.enabled);
  tq_qor::StructContext<cKeyboardAuthorizationSettings> structure(product);
  WriteByte(structure.Field(product.m_enableVirtualKeyboard), settings.enableVirtualKeyboard);
  WritePolicyValue(structure.Field(product.m_usbMaxAttempts), settings.usbDeviceAuthorizationMaxAttempts);
  WritePolicyValue(structure.Field(product.m_usbTimeout), settings.usbDeviceAuthorizationTimeout);
  WriteByte(structure.Field(product.m_enableBarcodeAuthorization), settings.enableBarcodeAuthorization);
}

}  // namespace dremo_settings_compatibility::orvo
