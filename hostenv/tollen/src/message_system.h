#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qor/tollen/root.h"

namespace tollenhost {

// The message receivers of one root object and the delivery of messages to them.
class MessageSystem {
 public:
  // A new receiver with the system interface of the table, not yet complete; null without
  // memory.
  tollen::Object* CreateReceiver(const tollen::SystemTable* table) noexcept;

  // Operations of a receiver's system interface; 0x80000046 for an object that is no
  // receiver of this system.
  tollen::error_t Complete(tollen::SystemInterface* system) noexcept;
  tollen::error_t Close(tollen::SystemInterface* system) noexcept;
  void* GetProperty(tollen::SystemInterface* system, uint32_t property) noexcept;
  tollen::error_t SetProperty(tollen::SystemInterface* system, uint32_t property, void* value) noexcept;
  tollen::error_t Register(tollen::SystemInterface* system, uint32_t msgClass, uint32_t flags, void* treeTop) noexcept;

  // Calls the receive procedure of every complete receiver registered for the class at the
  // receive point, in order of creation; the answer is the first failure, else 0.
  tollen::error_t Send(uint32_t msgClass, uint32_t msgId, void* object, void* context, void* receivePoint,
                       void* parameters, uint32_t parametersSize);

  size_t receiver_count() const;

 private:
  struct Registration {
    uint32_t msgClass;
    uint32_t flags;
    void* treeTop;
  };
  struct Receiver;

  std::shared_ptr<Receiver> find(tollen::SystemInterface* system) const;

  mutable std::mutex lock_;
  std::vector<std::shared_ptr<Receiver>> receivers_;
};

}  // namespace tollenhost
