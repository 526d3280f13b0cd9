/*
 * Describes OdsUserData for the schema-driven code. It is a structure with two bool fields at
 * their real offsets, and its serId is ods_user_data_id. The field table ends with
 * terminator_field, at which descriptor walkers stop. ScanUserDataDescriptor hands out the one
 * static descriptor.
 */
#include "qorhost/scan_user_data.h"

#include <cstddef>

#include "qor/antimalware/ods_user_data.h"
#include "schema/type_ops_for.h"

namespace qorhost {
namespace {

using qor::antimalware::OdsUserData;

constexpr qor::FieldDescriptor BoolField(const char* name, std::size_t offset) {
  // Each field records its offset and the size of qor::bool_t, so walkers read the value at the
  // member's own place.
  return {qor::type_codes::boolean, name, 0, static_cast<uint32_t>(offset), sizeof(qor::bool_t), 0, 0, nullptr, 0};
}

constexpr qor::FieldDescriptor fields[] = {
    BoolField("reserved", offsetof(OdsUserData, reserved)),
    BoolField("isCriticalAreaScan", offsetof(OdsUserData, isCriticalAreaScan)),
    qor::terminator_field,
};

constexpr schema::TypeOpsFor<OdsUserData> type_ops{};

constexpr qor::StructDescriptor descriptor = {qor::antimalware::ods_user_data_id, "OdsUserData", sizeof(OdsUserData),
                                              fields, &type_ops};

}  // namespace

const qor::StructDescriptor* ScanUserDataDescriptor() { return &descriptor; }

}  // namespace qorhost
