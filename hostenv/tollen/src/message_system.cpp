/*
 * Keeps the message receivers of one root object and delivers messages to them. Each receiver
 * lives in a shared_ptr in receivers_, guarded by lock_, and is known by the address of its
 * object's system interface, which every operation searches for. A receiver gets messages only
 * once Complete has marked it, a non-null receive procedure is set as its property and Register
 * has recorded the class at the receive point. Send picks its targets under the lock and calls
 * them only after releasing it.
 */
#include "message_system.h"

#include <algorithm>
#include <map>
#include <new>

#include "errors.h"

namespace tollenhost {
namespace {

// Register's answer when the receiver already has the class at the same receive point; differing
// flags do not make a second registration.
constexpr tollen::error_t already_registered = static_cast<tollen::error_t>(0x800000D1u);

}  // namespace

// Kept behind a shared_ptr so that the object handed out keeps its address as receivers_ grows,
// and so that Send and Close can hold a receiver past its removal.
struct MessageSystem::Receiver {
  tollen::Object object;
  bool complete = false;
  std::map<uint32_t, void*> properties;
  std::vector<Registration> registrations;
};

// The receiver is made before the lock is taken; a bad_alloc from make_shared or push_back answers
// null and stores nothing.
tollen::Object* MessageSystem::CreateReceiver(const tollen::SystemTable* table) noexcept {
  try {
    auto receiver = std::make_shared<Receiver>();
    receiver->object = {nullptr, {table}};
    std::lock_guard guard(lock_);
    receivers_.push_back(receiver);
    return &receiver->object;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Callers hold lock_; the answer is a shared copy, null for an interface that no receiver owns.
std::shared_ptr<MessageSystem::Receiver> MessageSystem::find(tollen::SystemInterface* system) const {
  const auto found = std::find_if(receivers_.begin(), receivers_.end(),
                                  [system](const auto& receiver) { return &receiver->object.system == system; });
  return found != receivers_.end() ? *found : nullptr;
}

tollen::error_t MessageSystem::Complete(tollen::SystemInterface* system) noexcept {
  std::lock_guard guard(lock_);
  const auto receiver = find(system);
  if (receiver == nullptr) return errors::invalid_argument;
  receiver->complete = true;
  return errors::ok;
}

// closed is declared before guard, so it is destroyed after the unlock and a receiver whose last
// reference it holds is freed outside the lock.
tollen::error_t MessageSystem::Close(tollen::SystemInterface* system) noexcept {
  std::shared_ptr<Receiver> closed;
  std::lock_guard guard(lock_);
  const auto found = std::find_if(receivers_.begin(), receivers_.end(),
                                  [system](const auto& receiver) { return &receiver->object.system == system; });
  if (found == receivers_.end()) return errors::invalid_argument;
  // A delivery running now keeps the receiver alive until its call returns.
  closed = std::move(*found);
  receivers_.erase(found);
  return errors::ok;
}

// Null both for an unknown receiver and for a property never set.
void* MessageSystem::GetProperty(tollen::SystemInterface* system, uint32_t property) noexcept {
  std::lock_guard guard(lock_);
  const auto receiver = find(system);
  if (receiver == nullptr) return nullptr;
  const auto found = receiver->properties.find(property);
  return found != receiver->properties.end() ? found->second : nullptr;
}

tollen::error_t MessageSystem::SetProperty(tollen::SystemInterface* system, uint32_t property, void* value) noexcept {
  try {
    std::lock_guard guard(lock_);
    const auto receiver = find(system);
    if (receiver == nullptr) return errors::invalid_argument;
    receiver->properties[property] = value;
    return errors::ok;
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

tollen::error_t MessageSystem::Register(tollen::SystemInterface* system, uint32_t msgClass, uint32_t flags,
                                        void* treeTop) noexcept {
  try {
    std::lock_guard guard(lock_);
    const auto receiver = find(system);
    if (receiver == nullptr) return errors::invalid_argument;
    for (const Registration& registration : receiver->registrations)
      if (registration.msgClass == msgClass && registration.treeTop == treeTop) return already_registered;
    receiver->registrations.push_back({msgClass, flags, treeTop});
    return errors::ok;
  } catch (const std::bad_alloc&) {
    return errors::out_of_memory;
  }
}

tollen::error_t MessageSystem::Send(uint32_t msgClass, uint32_t msgId, void* object, void* context,
                                    void* receivePoint, void* parameters, uint32_t parametersSize) {
  // Each target keeps its receiver alive, so a Close during delivery frees nothing that is still
  // being called.
  std::vector<std::pair<std::shared_ptr<Receiver>, tollen::ReceiveProcedure>> targets;
  {
    std::lock_guard guard(lock_);
    for (const auto& receiver : receivers_) {
      if (!receiver->complete) continue;
      const auto procedure = receiver->properties.find(tollen::property_receive_procedure);
      if (procedure == receiver->properties.end() || procedure->second == nullptr) continue;
      const bool wanted = std::any_of(
          receiver->registrations.begin(), receiver->registrations.end(), [&](const Registration& registration) {
            return registration.msgClass == msgClass && registration.treeTop == receivePoint;
          });
      if (wanted) targets.emplace_back(receiver, reinterpret_cast<tollen::ReceiveProcedure>(procedure->second));
    }
  }
  tollen::error_t answer = errors::ok;
  for (const auto& [receiver, procedure] : targets) {
    const tollen::error_t received =
        procedure(&receiver->object, msgClass, msgId, object, context, receivePoint, parameters, parametersSize);
    // Only the first negative answer is kept: answers 0, 0x80000046, 0x80000041 give 0x80000046;
    // positive answers are dropped.
    if (received < 0 && answer >= 0) answer = received;
  }
  return answer;
}

size_t MessageSystem::receiver_count() const {
  std::lock_guard guard(lock_);
  return receivers_.size();
}

}  // namespace tollenhost
