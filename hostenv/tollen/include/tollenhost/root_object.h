#pragma once

#include "qor/interfaces/service_locator.h"
#include "qor/tollen/root.h"
#include "tollenhost/type_registry.h"

namespace tollenhost {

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

  // A default structure of the descriptor's type in new memory, or null.
  static cSerStruct* NewStructure(const qor::StructDescriptor& descriptor) noexcept;
  tollen::error_t Destroy(cSerStruct* structure) const noexcept;

  static const tollen::PrimaryTable primary_table;
  static const tollen::SystemTable system_table;

  Record record_;
  qor::IServiceLocator* locator_;
  TypeRegistry types_;
};

}  // namespace tollenhost
