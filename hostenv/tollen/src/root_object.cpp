/*
 * Implements the older framework's root object: two static tables of functions through which
 * product structure code reaches the type registry, structure creation and copying, serialization,
 * profile storage, the heap and message receivers. Only one RootObject may exist at a time;
 * primary operations find their instance through the owner pointer stored beside the root, system
 * operations through current(). Structures live in heap blocks of the descriptor's size and are
 * destroyed through the descriptor their own ser id names. Loading always builds a temporary
 * structure first, then hands it over or assigns it into a structure the caller already holds.
 */
#include "tollenhost/root_object.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/ser_struct.h"
#include "errors.h"
#include "heap.h"
#include "message_system.h"
#include "serialization.h"
#include "text_functions.h"
#include "tollenhost/storage.h"

namespace tollenhost {
namespace {

// Set by the constructor with a compare-exchange and cleared by the destructor; current() and
// every system operation read it.
std::atomic<RootObject*> current_root{nullptr};

}  // namespace

const tollen::PrimaryTable RootObject::primary_table = {
    {},
    &RootObject::GetFunction,
    {},
    &RootObject::GetDescriptor,
    &RootObject::CreateStructure,
    &RootObject::DestroyStructure,
    &RootObject::CopyStructure,
    &RootObject::Serialize,
    &RootObject::Deserialize,
    &RootObject::CopySerializable,
    &RootObject::FreeSerializable,
    &RootObject::StoreToStorage,
    &RootObject::LoadFromStorage,
};

// The root and the objects it creates share one system table; each operation tells them
// apart by the interface it is called on.
const tollen::SystemTable RootObject::system_table = {
    {},
    &RootObject::CreateChildObject,
    &RootObject::CompleteCreation,
    &RootObject::CloseObject,
    {},
    &RootObject::Allocate,
    &RootObject::Reallocate,
    &RootObject::Free,
    {},
    &RootObject::GetPointerProperty,
    &RootObject::SetPointerProperty,
    &RootObject::RegisterMessageHandler,
};

// A second root throws before the locator is referenced, so a failed construction leaves no
// reference to release.
RootObject::RootObject(qor::IServiceLocator* locator)
    : record_{{&primary_table, {&system_table}}, this}, locator_(locator), messages_(std::make_unique<MessageSystem>()) {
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

// The Root given to a table function is the first member of record_, so the cast recovers the
// record and its owner pointer.
RootObject& RootObject::owner_of(tollen::Root* root) noexcept {
  return *reinterpret_cast<Record*>(root)->owner;
}

// Steps back from the system member to its Root; only meaningful for the interface inside a root
// record, not for a receiver's object.
RootObject& RootObject::owner_of(tollen::SystemInterface* system) noexcept {
  auto* root = reinterpret_cast<tollen::Root*>(reinterpret_cast<char*>(system) - offsetof(tollen::Root, system));
  return owner_of(root);
}

// Only text functions are handed out; an unknown id answers 0x800000C5 and leaves *function
// untouched.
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
  // On an unknown id *descriptor is left null and 0x800000C5 is answered.
  return *descriptor != nullptr ? errors::ok : errors::not_found;
}

// Constructs in place in a heap block of the descriptor's size; a throwing constructor gets the
// block freed and null answered.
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
  // The descriptor is found by the structure's own ser id; an unknown id answers 0x800000C5 with
  // the structure neither destroyed nor freed.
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
  // The new structure is built before the old one is destroyed, so a failure leaves *holder as it
  // was; an existing holder is replaced even when it has the same type.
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
  // A holder of the same ser id is assigned in place and keeps its address; otherwise a new
  // structure replaces it only once the copy succeeded.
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
  // The assignment's own answer, which may be a non-negative code other than 0.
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
  // heap::Reallocate frees and wipes old only when the new block was made, so on failure the
  // caller still owns old.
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
  RootObject* live = current();
  // The root's own interface answers only the service locator; any other interface is taken to be
  // a receiver and asked through the message system.
  if (live != nullptr && system == &live->record_.root.system)
    return property == tollen::property_service_locator ? live->locator_ : nullptr;
  return messages().GetProperty(system, property);
}

// Dereferences current() unchecked, so the system operations that use it need a live root.
MessageSystem& RootObject::messages() noexcept { return *current()->messages_; }

tollen::error_t RootObject::Serialize(tollen::Root* root, const cSerStruct* object, uint32_t serId, void* buffer,
                                      uint32_t size, uint32_t* needed, uint32_t) {
  if (object == nullptr || needed == nullptr) return errors::invalid_argument;
  // any_ser_id skips the type check; otherwise the object must be based on serId.
  if (serId != tollen::any_ser_id && !object->IsBasedOn(serId)) return errors::invalid_argument;
  std::vector<uint8_t> bytes;
  const tollen::error_t written = SerializeStructure(owner_of(root).types_, *object, bytes);
  if (written < 0) return written;
  *needed = static_cast<uint32_t>(bytes.size());
  // A null buffer is a size query: for a 40-byte form, needed becomes 40 and 0 is answered; a
  // buffer of 32 bytes then gets 0x80000044 with needed still 40.
  if (buffer == nullptr) return errors::ok;
  if (size < bytes.size()) return errors::buffer_too_small;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return errors::ok;
}

tollen::error_t RootObject::LoadInto(cSerStruct** holder, const uint8_t* data, uint32_t size) const noexcept {
  cSerStruct* loaded = nullptr;
  const tollen::error_t read = DeserializeStructure(types_, data, size, &loaded);
  if (read < 0) return read;
  // With no structure yet the loaded one is handed over; otherwise its contents are assigned into
  // the caller's and the temporary is destroyed.
  if (*holder == nullptr) {
    *holder = loaded;
    return errors::ok;
  }
  const tollen::error_t assigned = (*holder)->AssignChecked(loaded, true, false);
  Destroy(loaded);
  return assigned;
}

tollen::error_t RootObject::Deserialize(tollen::Root* root, cSerStruct** object, const void* buffer, uint32_t size,
                                        uint32_t) {
  if (object == nullptr || buffer == nullptr) return errors::invalid_argument;
  return owner_of(root).LoadInto(object, static_cast<const uint8_t*>(buffer), size);
}

tollen::error_t RootObject::CopySerializable(tollen::Root* root, cSerStruct** handle, const cSerStruct* object) {
  if (handle == nullptr) return errors::invalid_argument;
  *handle = nullptr;
  // *handle was cleared, so CopyStructure always makes a new structure instead of assigning into
  // whatever the handle pointed at.
  return CopyStructure(root, handle, object);
}

tollen::error_t RootObject::FreeSerializable(tollen::Root* root, cSerStruct* handle) {
  return DestroyStructure(root, handle);
}

tollen::error_t RootObject::StoreToStorage(tollen::Root* root, const cSerStruct* handle, uint32_t serId,
                                           tollen::Storage* storage, const char* valueName) {
  if (handle == nullptr || storage == nullptr || valueName == nullptr) return errors::invalid_argument;
  if (serId != tollen::any_ser_id && !handle->IsBasedOn(serId)) return errors::invalid_argument;
  try {
    std::vector<uint8_t> bytes;
    // The form is built before the storage lock is taken; a failure here leaves the value stored
    // under the name as it was.
    const tollen::error_t written = SerializeStructure(owner_of(root).types_, *handle, bytes);
    if (written < 0) return written;
    std::lock_guard guard(storage->lock);
    storage->values[valueName] = std::move(bytes);
    return errors::ok;
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

tollen::error_t RootObject::LoadFromStorage(tollen::Root* root, cSerStruct** holder, tollen::Storage* storage,
                                            const char* valueName, uint32_t serId) {
  if (holder == nullptr || storage == nullptr || valueName == nullptr) return errors::invalid_argument;
  if (*holder != nullptr && !(*holder)->IsBasedOn(serId)) return errors::invalid_argument;
  try {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard guard(storage->lock);
      const auto found = storage->values.find(valueName);
      // A missing value answers qor::results::not_found, not errors::not_found.
      if (found == storage->values.end()) return static_cast<tollen::error_t>(qor::results::not_found);
      // The bytes are copied out so the storage lock is not held while deserializing.
      bytes = found->second;
    }
    cSerStruct* loaded = nullptr;
    RootObject& self = owner_of(root);
    const tollen::error_t read = self.LoadInto(&loaded, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (read < 0) return read;
    // The stored form may name another type; a loaded structure not based on serId is destroyed
    // and answered with 0x80000046.
    if (!loaded->IsBasedOn(serId)) {
      self.Destroy(loaded);
      return errors::invalid_argument;
    }
    if (*holder == nullptr) {
      *holder = loaded;
      return errors::ok;
    }
    const tollen::error_t assigned = (*holder)->AssignChecked(loaded, true, false);
    self.Destroy(loaded);
    return assigned;
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

tollen::error_t RootObject::CreateChildObject(tollen::SystemInterface* system, tollen::Object** object,
                                              uint32_t kind, uint32_t, uint32_t) {
  RootObject* live = current();
  // Children are made only through the root's own interface and only as message receivers; other
  // kinds answer 0x80000043.
  if (object == nullptr || live == nullptr || system != &live->record_.root.system) return errors::invalid_argument;
  if (kind != tollen::object_kind_message_receiver) return errors::not_implemented;
  // Receivers get the same system table as the root, which is why GetPointerProperty tells them
  // apart by interface address.
  tollen::Object* created = live->messages_->CreateReceiver(&system_table);
  if (created == nullptr) return errors::out_of_memory;
  *object = created;
  return errors::ok;
}

// Receiver operations go to the live root's message system, which answers 0x80000046 for an
// interface that is no receiver of it.
tollen::error_t RootObject::CompleteCreation(tollen::SystemInterface* system) { return messages().Complete(system); }

tollen::error_t RootObject::CloseObject(tollen::SystemInterface* system) { return messages().Close(system); }

tollen::error_t RootObject::SetPointerProperty(tollen::SystemInterface* system, uint32_t property, void* value) {
  return messages().SetProperty(system, property, value);
}

tollen::error_t RootObject::RegisterMessageHandler(tollen::SystemInterface* system, uint32_t msgClass, uint32_t flags,
                                                   void* treeTop, uint32_t, uint32_t, uint32_t, uint32_t) {
  return messages().Register(system, msgClass, flags, treeTop);
}

tollen::error_t RootObject::SendMessage(uint32_t msgClass, uint32_t msgId, void* object, void* context,
                                        void* receivePoint, void* parameters, uint32_t parametersSize) {
  return messages_->Send(msgClass, msgId, object, context, receivePoint, parameters, parametersSize);
}

tollen::error_t RootObject::SendMessageFromThread(uint32_t msgClass, uint32_t msgId, void* object, void* context,
                                                  void* receivePoint, void* parameters, uint32_t parametersSize) {
  tollen::error_t answer = errors::ok;
  // Delivery runs on a new thread so receivers see a thread other than the caller's; the join
  // keeps the captured references valid and makes the caller wait for every receiver.
  std::thread sender([&] { answer = SendMessage(msgClass, msgId, object, context, receivePoint, parameters, parametersSize); });
  sender.join();
  return answer;
}

size_t RootObject::receiver_count() const { return messages_->receiver_count(); }

}  // namespace tollenhost

// The product structure classes linked with the older framework reach its live root object.
// Defined here so that whatever links the root object also has this.
tollen::Root* compatibility_layer::TollenRoot() {
  // Null while no root object is alive.
  tollenhost::RootObject* current = tollenhost::RootObject::current();
  return current != nullptr ? current->root() : nullptr;
}
