/*
 * Decides whether settings are too large to dump into a trace, and if so puts a fixed text in
 * place of the dump. Only two serIds are inspected: bare application-control settings, and a task
 * envelope whose held component settings are application-control settings. The check walks the
 * structure through struct_cursor_t and field_iterator_t with the host's meta-info provider,
 * looking for a structure list or a non-byte container above the element limit. For bare
 * application-control settings, it also sums the three named rule blobs while level-800 tracing is
 * off. All other settings go to the masked JSON dump.
 */
#include "settings_trace_dump.h"

#include <cstdint>
#include <cstring>

#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/tracer.h"
#include "qor/meta/meta_info.h"
#include "qor/objclient.h"
#include "qor_ser_traversal.h"
#include "qor_struct_to_json.h"

namespace dremo_settings_compatibility {

namespace {

using qor::ser_traversal::field_iterator_t;
using qor::ser_traversal::struct_cursor_t;

constexpr uint32_t application_control_id = 0xaaab1714;
constexpr uint32_t task_envelope_id = 0x4ab9be17;
constexpr uint32_t element_limit = 500;
constexpr uint64_t rule_blob_limit = 0x300000;
constexpr int32_t full_trace_level = 800;
constexpr const char* rule_blobs[] = {"whiteListRulesCollection", "localRulesCollection",
                                      "trustedPackagesRulesCollection"};

// The serId comes from the holder's anyptr, and it chooses which check HasLargeContainer runs.
uint32_t SerIdOf(const qor::any_struct_t& holder) noexcept { return holder.get_anyptr().serId; }

// The first list or container above the limit, depth first; byte containers never count.
// A derived structure's base part is walked first, so that the lists of a rule count as much
// as those of the rule's category.
bool LargeContainerIn(const struct_cursor_t& cursor) {
  if (cursor.has_base() && LargeContainerIn(cursor.base())) return true;
  for (field_iterator_t field = cursor.begin(); !field.at_end(); ++field) {
    if (field.is_struct()) {
      if (LargeContainerIn(field.nested())) return true;
    } else if (field.is_struct_list()) {
      const uint32_t count = field.struct_element_count();
      // The count is checked before any element is walked. With 501 elements this returns true at
      // once; with 500, every element is searched in turn.
      if (count > element_limit) return true;
      for (uint32_t i = 0; i < count; ++i)
        if (LargeContainerIn(field.struct_element(i))) return true;
    } else if (field.is_holder()) {
      if (LargeContainerIn(field.held())) return true;
    } else if (field.is_container() && !field.is_byte_container()) {
      // Byte containers are left out here; rule blobs are measured by RuleBlobBytes instead.
      if (field.container_size() > element_limit) return true;
    }
  }
  return false;
}

bool IsRuleBlob(const char* name) noexcept {
  if (name == nullptr) return false;
  for (const char* blob : rule_blobs)
    if (std::strcmp(name, blob) == 0) return true;
  return false;
}

// Bytes of a blob field, or of the blobs inside its policy value.
uint64_t BlobBytes(const field_iterator_t& field) {
  // Inside a policy value, only its direct byte containers are summed; the sum does not go one
  // level deeper.
  if (field.is_byte_container()) return field.container_size();
  uint64_t bytes = 0;
  if (field.is_struct()) {
    const struct_cursor_t value = field.nested();
    for (field_iterator_t inner = value.begin(); !inner.at_end(); ++inner)
      if (inner.is_byte_container()) bytes += inner.container_size();
  }
  return bytes;
}

// The three rule blobs summed without wrapping.
uint64_t RuleBlobBytes(const struct_cursor_t& settings) {
  uint64_t bytes = 0;
  for (field_iterator_t field = settings.begin(); !field.at_end(); ++field)
    if (IsRuleBlob(field.field().name)) bytes += BlobBytes(field);
  return bytes;
}

bool FullTraceOn(qor::IServiceLocator* locator) {
  const auto tracer = qor::GetInterface<qor::ITracer>(locator);
  // Allocating a record at level 800 serves as a probe: only trace_level_ok counts as on, and a
  // null tracer counts as off.
  return tracer && tracer->AllocateRecord(full_trace_level, nullptr, 0) == qor::results::trace_level_ok;
}

// The envelope's component settings: its held structure of any type.
const qor::any_struct_t* ComponentSettings(void* envelope, const qor::StructDescriptor* descriptor) noexcept {
  // The first field that holds an any_struct is taken; without one the result is null.
  for (const qor::FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field)
    if (field->flags == qor::field_flags::any_struct_field)
      return reinterpret_cast<const qor::any_struct_t*>(static_cast<char*>(envelope) + field->offset);
  return nullptr;
}

struct_cursor_t CursorOver(qor::IMetaInfoProvider* provider, const qor::any_struct_t& holder) noexcept {
  return {provider, holder.object(), holder.descriptor()};
}

}  // namespace

bool HasLargeContainer(qor::IServiceLocator* locator, const qor::any_struct_t& settings) {
  if (settings.empty()) return false;
  switch (SerIdOf(settings)) {
    case application_control_id: {
      const bool full_trace = FullTraceOn(locator);
      const auto provider = qor::GetInterface<qor::IMetaInfoProvider>(locator);
      const struct_cursor_t cursor = CursorOver(provider.get(), settings);
      // With full tracing off, blobs of 0x300001 bytes together return true before any container
      // is counted; with it on, only containers are checked.
      if (!full_trace && RuleBlobBytes(cursor) > rule_blob_limit) return true;
      return LargeContainerIn(cursor);
    }
    case task_envelope_id: {
      void* const envelope = qor::meta_info::Cast(settings.get_anyptr(), task_envelope_id);
      const qor::any_struct_t* const component = ComponentSettings(envelope, settings.descriptor());
      // For an envelope, only container sizes are checked; its blob sizes are never summed.
      if (component == nullptr || component->empty() || SerIdOf(*component) != application_control_id) return false;
      const auto provider = qor::GetInterface<qor::IMetaInfoProvider>(locator);
      return LargeContainerIn(CursorOver(provider.get(), *component));
    }
    default:
      return false;
  }
}

qor::string8_t SettingsToJsonForTrace(qor::IServiceLocator* locator, const qor::any_struct_t& settings) {
  // Settings that are too large get the fixed text, so no JSON is written and no copy is made for
  // masking.
  if (HasLargeContainer(locator, settings)) return qor::string8_t(large_container_text);
  return meta::helpers::ToJsonForTrace(locator, meta::helpers::ViewOf(settings));
}

}  // namespace dremo_settings_compatibility
