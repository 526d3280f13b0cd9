#include "hosted_schema.h"

#include <cstdint>

#include "module_object.h"
#include "qor/interfaces/meta_info.h"

namespace {

// The schema's main table, then the statistics and task tables.
constexpr uint32_t main_table_class = 0x69fdebc9;
constexpr uint32_t other_table_classes[] = {0xe3b6a52e, 0x7bcd1f8d};

}  // namespace

HostedSchema::HostedSchema(const std::filesystem::path& moduleDir, qorhost::ServiceLocator& locator)
    : module_(moduleDir / "setmorph_schema.so"), locator_(locator) {
  served_ = Serve();
  locator_.provide(qor::IMetaInfoProvider::iid, provider_.get());
}

HostedSchema::~HostedSchema() {
  locator_.remove(qor::IMetaInfoProvider::iid);
  // The module's own provider goes before the module.
  provider_->set_fallback(nullptr);
}

// The statistics and task tables' descriptors, the main table as the fallback.
qor::result_t HostedSchema::Serve() {
  qor::result_t answer = qor::results::ok;
  for (const uint32_t clsid : other_table_classes) {
    // Held so that a descriptor that memory cannot take still lets the table go before its module.
    const qorhost::Ref<qor::IMetaInfoEnumerator> table(static_cast<qor::IMetaInfoEnumerator*>(
        CreateObject(module_, &locator_, clsid, qor::IMetaInfoEnumerator::iid, answer)));
    if (!table) return answer;
    qor::types::vector_t<uint32_t> ids;
    if (answer = table->EnumSerIds(&ids); qor::failed(answer)) return answer;
    for (const uint32_t id : ids) {
      const qor::StructDescriptor* descriptor = nullptr;
      if (answer = table->FindDescriptor(id, &descriptor); qor::failed(answer)) return answer;
      if (descriptor != nullptr) provider_->provide(descriptor);
    }
  }
  const qorhost::Ref<qor::IMetaInfoProvider> main(static_cast<qor::IMetaInfoProvider*>(
      CreateObject(module_, &locator_, main_table_class, qor::IMetaInfoProvider::iid, answer)));
  if (!main) return answer;
  provider_->set_fallback(main.get());
  return qor::results::ok;
}
