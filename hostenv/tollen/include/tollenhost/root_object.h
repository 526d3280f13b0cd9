#pragma once

#include <memory>

#include "qor/interfaces/service_locator.h"
#include "qor/tollen/root.h"
#include "tollenhost/type_registry.h"

namespace tollenhost {

class MessageSystem;

// The older framework's root object. One lives at a time: the product structure classes of
// the process reach it as their root while it exists.
class RootObject {
 public:
  // Keeps a reference to the host's service locator, which may be null.
  explicit RootObject(qor::IServiceLocator* locator = nullptr);
  RootObject(const RootObject&) = delete;
  RootObject& operator=(const RootObject&) = delete;
  ~RootObject();

  // The record of two table pointers that the system is handed.
  tollen::Root* root() noexcept { return &record_.root; }
  const TypeRegistry& types() const noexcept { return types_; }

  // The root object alive now, or null.
  static RootObject* current() noexcept;

  // Delivers a message to every message receiver registered for its class at the receive
  // point, on the calling thread; the first failure a receiver answers, else 0.
  tollen::error_t SendMessage(uint32_t msgClass, uint32_t msgId, void* object, void* context, void* receivePoint,
                              void* parameters, uint32_t parametersSize);
  // Test control: the same, delivered on a new thread that the call waits for.
  tollen::error_t SendMessageFromThread(uint32_t msgClass, uint32_t msgId, void* object, void* context,
                                        void* receivePoint, void* parameters, uint32_t parametersSize);
  // Message receivers created and not closed.
  size_t receiver_count() const;

 private:
  struct Record {
    tollen::Root root;
    RootObject* owner;
  };

  static RootObject& owner_of(tollen::Root* root) noexcept;
  static RootObject& owner_of(tollen::SystemInterface* system) noexcept;

  static tollen::error_t GetFunction(tollen::Root* root, void** function, uint32_t kind, uint32_t id,
                                     uint32_t reserved);
  static tollen::error_t GetDescriptor(tollen::Root* root, const qor::StructDescriptor** descriptor,
                                       uint32_t serId);
  static tollen::error_t CreateStructure(tollen::Root* root, uint32_t serId, cSerStruct** holder);
  static tollen::error_t DestroyStructure(tollen::Root* root, cSerStruct* structure);
  static tollen::error_t CopyStructure(tollen::Root* root, cSerStruct** holder, const cSerStruct* source);
  static tollen::error_t Allocate(tollen::SystemInterface* system, void** block, uint32_t bytes);
  static tollen::error_t Reallocate(tollen::SystemInterface* system, void** block, void* old, uint32_t bytes);
  static tollen::error_t Free(tollen::SystemInterface* system, void* block);
  static void* GetPointerProperty(tollen::SystemInterface* system, uint32_t property);
  static tollen::error_t Serialize(tollen::Root* root, const cSerStruct* object, uint32_t serId, void* buffer,
                                   uint32_t size, uint32_t* needed, uint32_t flags);
  static tollen::error_t Deserialize(tollen::Root* root, cSerStruct** object, const void* buffer, uint32_t size,
                                     uint32_t flags);
  static tollen::error_t CopySerializable(tollen::Root* root, cSerStruct** handle, const cSerStruct* object);
  static tollen::error_t FreeSerializable(tollen::Root* root, cSerStruct* handle);
  static tollen::error_t StoreToStorage(tollen::Root* root, const cSerStruct* handle, uint32_t serId,
                                        tollen::Storage* storage, const char* valueName);
  static tollen::error_t LoadFromStorage(tollen::Root* root, cSerStruct** holder, tollen::Storage* storage,
                                         const char* valueName, uint32_t serId);
  static tollen::error_t CreateChildObject(tollen::SystemInterface* system, tollen::Object** object, uint32_t kind,
                                           uint32_t reserved1, uint32_t reserved2);
  static tollen::error_t CompleteCreation(tollen::SystemInterface* system);
  static tollen::error_t CloseObject(tollen::SystemInterface* system);
  static tollen::error_t SetPointerProperty(tollen::SystemInterface* system, uint32_t property, void* value);
  static tollen::error_t RegisterMessageHandler(tollen::SystemInterface* system, uint32_t msgClass, uint32_t flags,
                                                void* treeTop, uint32_t reserved1, uint32_t reserved2,
                                                uint32_t reserved3, uint32_t reserved4);
  // The live root's message system, for the system interfaces of its children.
  static MessageSystem& messages() noexcept;
  // *holder becomes the structure of the bytes: assigned in place when it holds one.
  tollen::error_t LoadInto(cSerStruct** holder, const uint8_t* data, uint32_t size) const noexcept;

  // A default structure of the descriptor's type in new memory, or null.
  static cSerStruct* NewStructure(const qor::StructDescriptor& descriptor) noexcept;
  tollen::error_t Destroy(cSerStruct* structure) const noexcept;

  static const tollen::PrimaryTable primary_table;
  static const tollen::SystemTable system_table;

  Record record_;
  qor::IServiceLocator* locator_;
  TypeRegistry types_;
  std::unique_ptr<MessageSystem> messages_;
};

}  // namespace tollenhost
