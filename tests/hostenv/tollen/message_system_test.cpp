/*
 * Checks how the framework's root object routes messages to receiver objects. Each test builds
 * receivers whose receive procedure writes what it was handed into a Delivery. It registers them
 * for a message class at a tree top, then sends through the root object or has the task manager
 * send, and reads the Delivery back. The fixture counts live heap blocks when it is built and
 * again at teardown, so every receiver a test makes must be closed before the test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "hostenv/win32_controls.h"
#include "tollenhost/root_object.h"
#include "tollenhost/task_manager.h"

namespace {

// The answer a receiver gets when it registers the same class at the same tree top a second time.
constexpr tollen::error_t already_registered = static_cast<tollen::error_t>(0x800000D1u);
constexpr uint32_t some_class = 0x1234u;

// What one receiver was handed, as its receive procedure sees it.
struct Delivery {
  // Atomic because a delivery may be made on a thread other than the test's. Receive bumps it
  // last, after every other field is written.
  std::atomic<int> count{0};
  tollen::Object* receiver = nullptr;
  uint32_t msgClass = 0;
  uint32_t msgId = 0;
  void* receivePoint = nullptr;
  void* parameters = nullptr;
  uint32_t parametersSize = 0;
  std::thread::id thread;
  std::string profileName;
};

// The receive procedure installed on every receiver that Receiver makes. It finds its Delivery
// through the receiver-context property set at creation and copies each argument it is given into
// that Delivery. The two unnamed pointers are not read.
tollen::error_t Receive(tollen::Object* receiver, uint32_t msgClass, uint32_t msgId, void*, void*, void* receivePoint,
                        void* parameters, uint32_t parametersSize) {
  auto* delivery = static_cast<Delivery*>(
      receiver->system.table->GetPointerProperty(&receiver->system, tollen::property_receiver_context));
  delivery->receiver = receiver;
  delivery->msgClass = msgClass;
  delivery->msgId = msgId;
  delivery->receivePoint = receivePoint;
  delivery->parameters = parameters;
  delivery->parametersSize = parametersSize;
  delivery->thread = std::this_thread::get_id();
  // Only a parameter size equal to tollen::size_of_structure makes parameters be read as a
  // cTmProfileInfo. That is the form the task manager's profile-change notification takes. Any
  // other size is recorded but never read through.
  if (parametersSize == tollen::size_of_structure) {
    qor::string8_t name;
    tq_qor::ToQorString8(static_cast<const cTmProfileInfo*>(parameters)->m_profileName, name);
    delivery->profileName.assign(name.data(), name.size());
  }
  ++delivery->count;
  return 0;
}

class MessageSystemTest : public testing::Test {
 protected:
  // Every block taken since the fixture was built must have been given back by the time the test
  // body ends.
  void TearDown() override { EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before_); }

  // A complete receiver that hands its messages to `delivery`.
  tollen::Object* Receiver(Delivery& delivery) {
    tollen::SystemInterface* system = &root_.root()->system;
    tollen::Object* receiver = nullptr;
    // The child is made first, then its procedure and context are set, and only then is its
    // creation completed.
    EXPECT_EQ(system->table->CreateChildObject(system, &receiver, tollen::object_kind_message_receiver, 0, 0), 0);
    tollen::SystemInterface* own = &receiver->system;
    EXPECT_EQ(own->table->SetPointerProperty(own, tollen::property_receive_procedure,
                                             reinterpret_cast<void*>(&Receive)),
              0);
    // The context is the Delivery's address, so the Delivery must outlive the receiver. Each test
    // declares it first and closes the receiver before it goes.
    EXPECT_EQ(own->table->SetPointerProperty(own, tollen::property_receiver_context, &delivery), 0);
    EXPECT_EQ(own->table->CompleteCreation(own), 0);
    return receiver;
  }

  // treeTop becomes the receive point of the registration. Every other argument is left zero.
  static tollen::error_t Register(tollen::Object* receiver, uint32_t msgClass, void* treeTop) {
    return receiver->system.table->RegisterMessageHandler(&receiver->system, msgClass, 0, treeTop, 0, 0, 0, 0);
  }

  static void Close(tollen::Object* receiver) {
    EXPECT_EQ(receiver->system.table->CloseObject(&receiver->system), 0);
  }

  // Initialized before root_, since members are built in declaration order.
  int64_t heap_blocks_before_ = hostenv::win32::heap_live_blocks();
  tollenhost::RootObject root_;
};

TEST_F(MessageSystemTest, RefusesASecondRegistrationOfAClassAtOneTreeTop) {
  Delivery delivery;
  tollen::Object* receiver = Receiver(delivery);
  int tree_top = 0;
  int other_top = 0;
  EXPECT_EQ(Register(receiver, some_class, &tree_top), 0);
  // The same class at the same tree top is refused; the same class at another tree top is a
  // registration of its own.
  EXPECT_EQ(Register(receiver, some_class, &tree_top), already_registered);
  EXPECT_EQ(Register(receiver, some_class, &other_top), 0);
  Close(receiver);
  // Closing the receiver leaves the root with no receivers at all, both registrations included.
  EXPECT_EQ(root_.receiver_count(), 0u);
}

TEST_F(MessageSystemTest, DeliversFromAnotherThreadToTheReceiversOfTheClassAndPoint) {
  Delivery wanted;
  Delivery elsewhere;
  tollen::Object* receiver = Receiver(wanted);
  tollen::Object* other = Receiver(elsewhere);
  int tree_top = 0;
  int other_top = 0;
  ASSERT_EQ(Register(receiver, some_class, &tree_top), 0);
  ASSERT_EQ(Register(other, some_class, &other_top), 0);

  int parameters = 42;
  // Only the receiver registered at tree_top is called. It sees tree_top itself as its receive
  // point and the caller's parameter pointer unchanged, and it runs on a thread other than the
  // test's.
  ASSERT_EQ(root_.SendMessageFromThread(some_class, 7, nullptr, nullptr, &tree_top, &parameters, sizeof parameters), 0);
  EXPECT_EQ(wanted.count, 1);
  EXPECT_EQ(elsewhere.count, 0);
  EXPECT_EQ(wanted.receiver, receiver);
  EXPECT_EQ(wanted.msgClass, some_class);
  EXPECT_EQ(wanted.msgId, 7u);
  EXPECT_EQ(wanted.receivePoint, &tree_top);
  EXPECT_EQ(wanted.parameters, &parameters);
  EXPECT_EQ(wanted.parametersSize, sizeof parameters);
  EXPECT_NE(wanted.thread, std::this_thread::get_id());

  // A class no receiver registered for is still answered with 0, and it reaches no receiver.
  ASSERT_EQ(root_.SendMessage(some_class + 1, 7, nullptr, nullptr, &tree_top, nullptr, 0), 0);
  EXPECT_EQ(wanted.count, 1);
  Close(receiver);
  Close(other);
}

TEST_F(MessageSystemTest, TaskManagerAnnouncesEveryProfileWrite) {
  tollenhost::TaskManager tm;
  tm.add(tollenhost::ProfileBuilder("Scan", "ods"));
  Delivery delivery;
  tollen::Object* receiver = Receiver(delivery);
  // The tree top is the task manager seen as a TollenTaskManager. That is the same pointer each
  // notification carries as its receive point.
  ASSERT_EQ(Register(receiver, tollenhost::profile_changed_class, static_cast<TollenTaskManager*>(&tm)), 0);

  cTmProfileInfo info(0);
  ASSERT_EQ(tm.GetProfileInfo("Scan", &info), 0);
  // Reading a profile sends nothing; each write sends one notification, whether it is
  // SetProfileInfo or EnableProfile.
  EXPECT_EQ(delivery.count, 0);
  ASSERT_EQ(tm.SetProfileInfo("Scan", &info, 0, tollen::write_profile_flags), 0);
  EXPECT_EQ(delivery.count, 1);
  EXPECT_EQ(delivery.msgClass, 0xc5f5a72eu);
  EXPECT_EQ(delivery.msgId, 0x1004u);
  EXPECT_EQ(delivery.parametersSize, 0xFFFFFFFFu);
  EXPECT_EQ(delivery.receivePoint, static_cast<TollenTaskManager*>(&tm));
  EXPECT_EQ(delivery.profileName, "Scan");
  ASSERT_EQ(tm.EnableProfile("Scan", false, 0, 0), 0);
  EXPECT_EQ(delivery.count, 2);
  Close(receiver);
}

}  // namespace
