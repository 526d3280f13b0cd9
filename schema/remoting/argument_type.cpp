/*
 * Finds a schema descriptor by serId and converts a null-terminated argument signature into the
 * serializer's field table, ending it with the terminator field.
 */
#include "argument_type.h"

#include "schema/descriptor_tables.h"

namespace qor::remoting {

const StructDescriptor* FindSchemaDescriptor(uint32_t serId) noexcept {
  for (const StructDescriptor* descriptor : schema::AllDescriptors())
    if (descriptor->serId == serId) return descriptor;
  return nullptr;
}

result_t SerializerDescriptor::Build(const ArgumentEntry* signature) noexcept {
  uint32_t i = 0;
  for (; signature[i].type != nullptr; ++i) {
    // Tested before the write, so ten entries fit and an eleventh fails, leaving the last slot
    // free for the terminator.
    if (i == max_signature_entries) return results::invalid_argument;
    const ArgumentType& type = *signature[i].type;
    fields_[i] = {type.code, "", type.flags, signature[i].offset, type.size, 0, 0, type.accessor, 0};
  }
  fields_[i] = terminator_field;
  return results::ok;
}

}  // namespace qor::remoting
