/*
 * Checks change notification on registry keys: the key tree is built and changed through the
 * hostenv::win32 registry controls, a handle opened with KEY_NOTIFY is armed with
 * RegNotifyChangeKeyValue against an event, and each test looks at whether the event was signalled
 * and at how many notifications are still pending. The fixture builds Product\trace\Default before
 * each test, opens Product\trace as key_, and in TearDown closes every handle it opened and clears
 * the registry. The cases cover which changes fire for which filter and subtree flag, one signal
 * per arming, deletion and closing, rejected requests, and a thread woken by a change.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "hostenv/win32_registry_controls.h"

namespace {

using namespace hostenv::win32;

// Short names for the only two filter bits the tests arm with.
constexpr DWORD last_set = REG_NOTIFY_CHANGE_LAST_SET;
constexpr DWORD name_change = REG_NOTIFY_CHANGE_NAME;

class RegistryNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_clear();
    registry_create_key(HKEY_LOCAL_MACHINE, u"Product\\trace\\Default");
    key_ = open(u"Product\\trace");
    // An auto-reset event, made unsignalled.
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  void TearDown() override {
    for (HKEY key : keys_) RegCloseKey(key);
    CloseHandle(event_);
    registry_clear();
  }

  // Every handle goes into keys_ so TearDown closes it, including those the case loop later puts
  // into key_; a failed open is reported but its null handle is still returned and kept.
  HKEY open(const char16_t* path, REGSAM access = KEY_NOTIFY | KEY_WOW64_32KEY) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, &key), LSTATUS(ERROR_SUCCESS)) << "opening a key";
    keys_.push_back(key);
    return key;
  }
  LSTATUS arm(BOOL subtree, DWORD filter) { return RegNotifyChangeKeyValue(key_, subtree, filter, event_, TRUE); }
  // A zero timeout only polls; because event_ resets itself, a true answer also clears it, so
  // asking again answers false until the next signal.
  bool signalled() { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

  HKEY key_ = nullptr;
  HANDLE event_ = nullptr;

 private:
  std::vector<HKEY> keys_;
};

TEST_F(RegistryNotify, SignalsOnceForTheChangesItWatches) {
  const auto set_here = [] { registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 1); };
  // The path is spelled in other case than the key was made with, so this also shows changes match
  // keys without regard to case.
  const auto set_below = [] { registry_set_dword(HKEY_LOCAL_MACHINE, u"product\\TRACE\\Default", u"V", 1); };
  // Custom\Deep does not exist yet: setting the value creates the keys, and a subtree watch on
  // Product\trace still fires.
  const auto set_deeper = [] { registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace\\Custom\\Deep", u"V", 1); };
  const auto set_beside = [] { registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\other", u"V", 1); };
  const auto set_above = [] { registry_set_dword(HKEY_LOCAL_MACHINE, u"Product", u"V", 1); };
  const auto delete_value = [] { EXPECT_TRUE(registry_delete_value(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V")); };
  const auto create_child = [] { registry_create_key(HKEY_LOCAL_MACHINE, u"Product\\trace\\New"); };
  const auto create_grandchild = [] { registry_create_key(HKEY_LOCAL_MACHINE, u"Product\\trace\\Default\\New"); };
  const auto delete_child = [] { EXPECT_TRUE(registry_delete_key(HKEY_LOCAL_MACHINE, u"Product\\trace\\Default")); };
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 0);

  struct Case {
    const char* name;
    BOOL subtree;
    DWORD filter;
    std::function<void()> change;
    bool fires;
  };
  const Case cases[] = {
      {"value set in the key", FALSE, last_set, set_here, true},
      {"value set below, key only", FALSE, last_set, set_below, false},
      {"value set below, subtree", TRUE, last_set, set_below, true},
      {"value set in a new key deep below", TRUE, last_set, set_deeper, true},
      {"value set beside", TRUE, last_set, set_beside, false},
      {"value set above", TRUE, last_set, set_above, false},
      {"value deleted", FALSE, last_set, delete_value, true},
      {"subkey created, values watched", TRUE, last_set, create_child, false},
      {"subkey created, names watched", FALSE, name_change, create_child, true},
      {"key created two levels down, key only", FALSE, name_change, create_grandchild, false},
      {"key created two levels down, subtree", TRUE, name_change, create_grandchild, true},
      {"subkey deleted, names watched", FALSE, name_change, delete_child, true},
      {"value set, names watched", TRUE, name_change, set_here, false},
  };
  // Each case starts from a fresh tree, so one case's change cannot leave state for the next; the
  // handle from the previous case stays in keys_ until TearDown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    registry_clear();
    registry_create_key(HKEY_LOCAL_MACHINE, u"Product\\trace\\Default");
    registry_create_key(HKEY_LOCAL_MACHINE, u"Product\\other");
    registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 0);
    key_ = open(u"Product\\trace");
    ResetEvent(event_);  // clearing signalled the watch the last case left
    ASSERT_EQ(arm(c.subtree, c.filter), LSTATUS(ERROR_SUCCESS));
    // One armed watch is pending; a watch that fires is used up, so the count drops to 0 only when
    // the change matched.
    EXPECT_EQ(registry_pending_notifications(), 1u);
    c.change();
    EXPECT_EQ(signalled(), c.fires);
    EXPECT_EQ(registry_pending_notifications(), c.fires ? 0u : 1u);
  }
}

// Two matching changes before anyone looks give one signal; the third change, with no new arming,
// gives none. Armed again with subtree TRUE, a change in Default fires.
TEST_F(RegistryNotify, MustBeArmedAgainForTheNextChange) {
  ASSERT_EQ(arm(TRUE, last_set), LSTATUS(ERROR_SUCCESS));
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 1);
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 2);
  EXPECT_TRUE(signalled());
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 3);
  EXPECT_FALSE(signalled()) << "one signal per arming";

  ASSERT_EQ(arm(TRUE, last_set), LSTATUS(ERROR_SUCCESS));
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace\\Default", u"V", 4);
  EXPECT_TRUE(signalled());
}

TEST_F(RegistryNotify, DeletingOrClosingTheKeySignalsAndADeletedKeyCannotBeArmed) {
  ASSERT_EQ(arm(TRUE, last_set), LSTATUS(ERROR_SUCCESS));
  EXPECT_TRUE(registry_delete_key(HKEY_LOCAL_MACHINE, u"Product\\trace"));
  // The watch was armed for value changes only, yet deleting the watched key signals it and drops
  // it, and a deleted key cannot be armed again.
  EXPECT_TRUE(signalled()) << "deletion signals whatever the filter";
  EXPECT_EQ(arm(TRUE, last_set), LSTATUS(ERROR_KEY_DELETED));
  EXPECT_EQ(registry_pending_notifications(), 0u);

  registry_create_key(HKEY_LOCAL_MACHINE, u"Product\\trace");
  HKEY other = open(u"Product\\trace");
  // A second handle on the recreated key, armed without subtree, then closed: closing an armed
  // handle signals and ends its watch.
  ASSERT_EQ(RegNotifyChangeKeyValue(other, FALSE, last_set, event_, TRUE), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(other), LSTATUS(ERROR_SUCCESS));
  EXPECT_TRUE(signalled()) << "closing the handle signals";
  EXPECT_EQ(registry_pending_notifications(), 0u);

  HKEY cleared = open(u"Product");
  // A names watch on Product with subtree; registry_clear deletes the key, which signals the
  // watch.
  ASSERT_EQ(RegNotifyChangeKeyValue(cleared, TRUE, name_change, event_, TRUE), LSTATUS(ERROR_SUCCESS));
  registry_clear();
  EXPECT_TRUE(signalled()) << "clearing the registry deletes every key";
}

TEST_F(RegistryNotify, RejectsBadRequests) {
  HKEY reader = open(u"Product\\trace", KEY_QUERY_VALUE);
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  struct Case {
    const char* name;
    HKEY key;
    DWORD filter;
    HANDLE event;
    BOOL asynchronous;
    DWORD error;
  };
  // Each case differs from a valid request in one argument; 0x20 is a filter bit the call does not
  // accept.
  const Case cases[] = {
      {"no notify right", reader, last_set, event_, TRUE, ERROR_ACCESS_DENIED},
      {"no filter", key_, 0, event_, TRUE, ERROR_INVALID_PARAMETER},
      {"unknown filter bit", key_, last_set | 0x20, event_, TRUE, ERROR_INVALID_PARAMETER},
      {"no event", key_, last_set, nullptr, TRUE, ERROR_INVALID_PARAMETER},
      {"synchronous", key_, last_set, event_, FALSE, ERROR_NOT_SUPPORTED},
      {"not an event", key_, last_set, semaphore, TRUE, ERROR_INVALID_HANDLE},
      {"not a key", reinterpret_cast<HKEY>(uintptr_t{0x4444}), last_set, event_, TRUE, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegNotifyChangeKeyValue(c.key, TRUE, c.filter, c.event, c.asynchronous), LSTATUS(c.error)) << c.name;
  }
  // No rejected request leaves a watch pending; REG_NOTIFY_THREAD_AGNOSTIC, by contrast, is an
  // accepted filter bit.
  EXPECT_EQ(registry_pending_notifications(), 0u);
  EXPECT_EQ(RegNotifyChangeKeyValue(key_, TRUE, last_set | REG_NOTIFY_THREAD_AGNOSTIC, event_, TRUE),
            LSTATUS(ERROR_SUCCESS));
  CloseHandle(semaphore);
}

TEST_F(RegistryNotify, KeepsItsEventAfterTheHandleIsClosed) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // This event resets by hand and is closed right after arming: the watch keeps hold of the event,
  // so the later change still fires and uses up the watch.
  ASSERT_EQ(RegNotifyChangeKeyValue(key_, TRUE, last_set, event, TRUE), LSTATUS(ERROR_SUCCESS));
  CloseHandle(event);
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace", u"V", 1);
  EXPECT_EQ(registry_pending_notifications(), 0u);
}

// Shared with the thread by pointer; answer starts as WAIT_FAILED so a thread that failed to arm,
// or did not wait, shows.
struct Waiter {
  HKEY key;
  HANDLE event;
  DWORD answer = WAIT_FAILED;
};

// Thread body for _beginthreadex: it arms and then blocks on the event; if arming fails it returns
// 1 without waiting.
unsigned WINAPI arm_and_wait(void* argument) {
  auto* waiter = static_cast<Waiter*>(argument);
  if (RegNotifyChangeKeyValue(waiter->key, TRUE, last_set, waiter->event, TRUE) != ERROR_SUCCESS) return 1;
  waiter->answer = WaitForSingleObject(waiter->event, INFINITE);
  return 0;
}

TEST_F(RegistryNotify, WakesAThreadWaitingForTheChange) {
  Waiter waiter{key_, event_};
  // With a zero timeout nothing is pending yet, since the thread has not started.
  EXPECT_FALSE(registry_wait_for_pending_notifications(1, 0));
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, arm_and_wait, &waiter, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  // Waits up to ten seconds until the thread's watch is pending, so the change below cannot come
  // before the watch exists.
  ASSERT_TRUE(registry_wait_for_pending_notifications(1, 10000));
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Product\\trace\\Default", u"TraceFileEnable", 1);
  // The change uses the watch up as it is made, so a zero-timeout check already sees none pending.
  EXPECT_TRUE(registry_wait_for_pending_notifications(0, 0));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(waiter.answer, WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace
