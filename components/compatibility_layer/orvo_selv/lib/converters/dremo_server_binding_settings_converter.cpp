/*
 * Converts the server-binding settings of the profile named below between the product structure
 * cStruct581DEA24 and DremoServerBinding::Settings. GetSettings reads the binding type, four byte
 * fields and the iteration count. ApplySettings writes the same members, in the same order, into
 * the record fetched for write. The byte fields hold secrets, so both helpers zero the bytes they
 * replace before that storage can return to the heap.
 */
#include "converters/dremo_server_binding_settings_converter.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/sensitive_bytes.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/dremo_server_binding_settings_converter";
constexpr int32_t read_settings_line = 53;
constexpr int32_t write_settings_line = 80;
// A byte buffer that the product heap refuses.
constexpr int32_t byte_buffer_line = 95;

// Constant, so that loading the module allocates nothing that could fail.
constexpr char profile_name[] = "DremoServerBinding";

constexpr EnumTable binding_types{values_below<4>, "unsigned int",
                                  "enum dremo_settings_compatibility::orvo::DremoServerBinding::BindingType"};

using ByteField = tq_qor::FieldRef<cStruct581DEA24, cVector<uint8_t>>;

// Copies into a new blob built with out's allocator, then zeroes out's old bytes before the swap.
// The buffer released with read at scope end therefore holds only zeros.
void ReadBytes(PolicyValue<qor::blob_t>& out, const ByteField& field) {
  const cVector<uint8_t>& bytes = field.value();
  qor::blob_t read(out.QXPOLV_Val.get_allocator(), bytes.count());
  read.append(bytes.begin(), bytes.end());
  tq::WipeBytes(out.QXPOLV_Val);
  out.QXPOLV_Val.swap(read);
  detail::ReadPolicyFlags(out, field);
}

// The new bytes go into a buffer of their own, which then takes the member's place: the old
// secret is zeroed before its storage returns to the heap, and a refused buffer leaves the
// member as it was.
void WriteBytes(const ByteField& field, const PolicyValue<qor::blob_t>& value) {
  const qor::blob_t& bytes = value.QXPOLV_Val;
  cVector<uint8_t> built;
  // The size is narrowed to uint32_t for the product vector. A refused resize throws before the
  // member is touched.
  const qor::result_t sized = built.resize(static_cast<uint32_t>(bytes.size()));
  if (qor::failed(sized)) throw qor::CheckResultFailedException(source_file, byte_buffer_line, sized);
  // Skipped when empty, so no data pointer of an empty blob reaches memcpy.
  if (!bytes.empty()) std::memcpy(built.begin(), bytes.data(), bytes.size());
  tq::WipeBytes(field.value());
  field.value() = std::move(built);
  field.SetPolicyFlags(value.QXPOLV_Mnd, value.QXPOLV_ValLck);
}

}  // namespace

DremoServerBinding::Settings DremoServerBindingSettingsConverter::GetSettings(DremoServerBindingSettingsConverter&,
                                                                              IProfileSettingsAccess& access) {
  // Looks the profile up by its constant name. CheckedSettings checks its settings as this
  // structure and fails with the read location.
  auto& product =
      compatibility_layer::CheckedSettings<cStruct581DEA24>(access[qor::string8_t(profile_name)], {source_file, read_settings_line});
  DremoServerBinding::Settings settings;
  tq_qor::StructContext<cStruct581DEA24> structure(product);
  ReadPolicyEnum(settings.type, structure.Field(product.m_bindingType), binding_types);
  ReadBytes(settings.passwordHash, structure.Field(product.m_passwordHash));
  ReadBytes(settings.passwordSalt, structure.Field(product.m_passwordSalt));
  ReadBytes(settings.prevMasterPassword, structure.Field(product.m_prevMasterPassword));
  ReadBytes(settings.passwordDynamicHash, structure.Field(product.m_passwordDynamicHash));
  ReadPolicyValue(settings.iterations, structure.Field(product.m_iterations));
  return settings;
}

void DremoServerBindingSettingsConverter::ApplySettings(DremoServerBindingSettingsConverter&,
                                                        const DremoServerBinding::Settings& settings,
                                                        IProfileSettingsAccess& access) {
  // Fetches the profile for write. A throw from a later WriteBytes leaves the binding type and any
  // earlier byte fields already written.
  auto& product = compatibility_layer::CheckedSettings<cStruct581DEA24>(access.GetProfileForWrite(qor::string8_t(profile_name)),
                                                                        {source_file, write_settings_line});
  tq_qor::StructContext<cStruct581DEA24> structure(product);
  WritePolicyEnum(structure.Field(product.m_bindingType), settings.type, binding_types);
  WriteBytes(structure.Field(product.m_passwordHash), settings.passwordHash);
  WriteBytes(structure.Field(product.m_passwordSalt), settings.passwordSalt);
  WriteBytes(structure.Field(product.m_prevMasterPassword), settings.prevMasterPassword);
  WriteBytes(structure.Field(product.m_passwordDynamicHash), settings.passwordDynamicHash);
  WritePolicyValue(structure.Field(product.m_iterations), settings.iterations);
}

}  // namespace dremo_settings_compatibility::orvo
