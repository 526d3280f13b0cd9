#include "tollenhost/root_object.h"

#include <atomic>
#include <cstddef>
#include <stdexcept>

#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/ser_struct.h"
#include "errors.h"
#include "heap.h"
#include "text_functions.h"

namespace tollenhost {
namespace {

std::atomic<RootObject*> current_root{nullptr};

}  // namespace

const tollen::PrimaryTable RootObject::primary_table = {
    {}, &RootObject::GetFunction, {}, &RootObject::GetDescriptor, &RootObject::CreateStructure,
    &RootObject::DestroyStructure, &RootObject::CopyStructure,
};

const tollen::SystemTable RootObject::system_table = {
    {}, &RootObject::Allocate, &RootObject::Reallocate, &RootObject::Free, {}, &RootObject::GetPointerProperty,
};

RootObject::RootObject(qor::IServiceLocator* locator)
    : record_{{&primary_table, {&system_table}}, this}, locator_(locator) {
  RootObject* expected = nullptr;
  if (!current_root.compare_exchange_strong(expected, this))
    throw std::logic_error("the older framework has a root object already");
  if (locator_ != nullptr) locator_->AddRef();
}

RootObject::~RootObject() {
  if (locator_ != nullptr) locator_->Release();
  current_root.store(nullptr);
}

RootObject* RootObject::current() noexcept { return current_root.load(); }

RootObject& RootObject::owner_of(tollen::Root* root) noexcept {
  return *reinterpret_cast<Record*>(root)->owner;
}

RootObject& RootObject::owner_of(tollen::SystemInterface* system) noexcept {
  auto* root = reinterpret_cast<tollen::Root*>(reinterpret_cast<char*>(system) - offsetof(tollen::Root, system));
  return owner_of(root);
}

tollen::error_t RootObject::GetFunction(tollen::Root*, void** function, uint32_t kind, uint32_t id, uint32_t) {
  if (function == nullptr || kind != tollen::text_function_kind) return errors::invalid_argument;
  void* found = TextFunction(id);
  if (found == nullptr) return errors::not_found;
  *function = found;
  return errors::ok;
}

tollen::error_t RootObject::GetDescriptor(tollen::Root* root, const qor::StructDescriptor** descriptor,
                                          uint32_t serId) {
  if (descriptor == nullptr) return errors::invalid_argument;
  *descriptor = owner_of(root).types_.find(serId);
  return *descriptor != nullptr ? errors::ok : errors::not_found;
}

cSerStruct* RootObject::NewStructure(const qor::StructDescriptor& descriptor) noexcept {
  void* place = heap::Allocate(descriptor.size);
  if (place == nullptr) return nullptr;
  try {
    descriptor.typeOps->Construct(place, nullptr);
  } catch (...) {
    heap::Free(place);
    return nullptr;
  }
  return static_cast<cSerStruct*>(place);
}

tollen::error_t RootObject::Destroy(cSerStruct* structure) const noexcept {
  const qor::StructDescriptor* descriptor = types_.find(structure->GetSerId());
  if (descriptor == nullptr) return errors::not_found;
  descriptor->typeOps->Destroy(structure);
  heap::Free(structure);
  return errors::ok;
}

tollen::error_t RootObject::CreateStructure(tollen::Root* root, uint32_t serId, cSerStruct** holder) {
  if (holder == nullptr) return errors::invalid_argument;
  RootObject& self = owner_of(root);
  const qor::StructDescriptor* descriptor = self.types_.find(serId);
  if (descriptor == nullptr) return errors::not_found;
  cSerStruct* created = NewStructure(*descriptor);
  if (created == nullptr) return errors::out_of_memory;
  if (*holder != nullptr) self.Destroy(*holder);
  *holder = created;
  return errors::ok;
}

tollen::error_t RootObject::DestroyStructure(tollen::Root* root, cSerStruct* structure) {
  return structure != nullptr ? owner_of(root).Destroy(structure) : errors::ok;
}

tollen::error_t RootObject::CopyStructure(tollen::Root* root, cSerStruct** holder, const cSerStruct* source) {
  if (holder == nullptr || source == nullptr) return errors::invalid_argument;
  if (*holder != nullptr && (*holder)->GetSerId() == source->GetSerId())
    return (*holder)->AssignChecked(source, true, false);
  RootObject& self = owner_of(root);
  const qor::StructDescriptor* descriptor = self.types_.find(source->GetSerId());
  if (descriptor == nullptr) return errors::not_found;
  cSerStruct* copy = NewStructure(*descriptor);
  if (copy == nullptr) return errors::out_of_memory;
  const tollen::error_t copied = copy->AssignChecked(source, true, false);
  if (copied < 0) {
    self.Destroy(copy);
    return copied;
  }
  if (*holder != nullptr) self.Destroy(*holder);
  *holder = copy;
  return copied;
}

tollen::error_t RootObject::Allocate(tollen::SystemInterface*, void** block, uint32_t bytes) {
  if (block == nullptr) return errors::invalid_argument;
  void* allocated = heap::Allocate(bytes);
  if (allocated == nullptr) return errors::out_of_memory;
  *block = allocated;
  return errors::ok;
}

tollen::error_t RootObject::Reallocate(tollen::SystemInterface*, void** block, void* old, uint32_t bytes) {
  if (block == nullptr) return errors::invalid_argument;
  void* grown = heap::Reallocate(old, bytes);
  if (grown == nullptr) return errors::out_of_memory;
  *block = grown;
  return errors::ok;
}

tollen::error_t RootObject::Free(tollen::SystemInterface*, void* block) {
  heap::Free(block);
  return errors::ok;
}

void* RootObject::GetPointerProperty(tollen::SystemInterface* system, uint32_t property) {
  return property == tollen::property_service_locator ? owner_of(system).locator_ : nullptr;
}

}  // namespace tollenhost

// The product structure classes linked with the older framework reach its live root object.
// Defined here so that whatever links the root object also has this.
tollen::Root* compatibility_layer::TollenRoot() {
  tollenhost::RootObject* current = tollenhost::RootObject::current();
  return current != nullptr ? current->root() : nullptr;
}
