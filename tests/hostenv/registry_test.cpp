/*
 * Checks the hostenv registry: opening keys and the access each open records, querying values with
 * short, exact or absent buffers, stored bytes of any type, errors for missing values, rights and
 * handles, handle reuse and deleted keys, forced ERROR_MORE_DATA answers, failing chosen calls,
 * and use from several threads. The fixture clears the registry and the call counts before and
 * after each test, and every handle opened through open is closed in TearDown.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_registry_controls.h"

namespace {

using namespace hostenv::win32;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_clear();
    reset_calls();
  }
  void TearDown() override {
    for (HKEY key : opened_) RegCloseKey(key);
    registry_clear();
    reset_calls();
  }

  // Reports a failed open but still returns and keeps the handle, which is null then.
  HKEY open(HKEY root, const char16_t* path, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, access, &key), static_cast<LSTATUS>(ERROR_SUCCESS)) << "opening a key";
    opened_.push_back(key);
    return key;
  }

  // The bytes of a value read with a buffer of the given size.
  LSTATUS read(HKEY key, const char16_t* name, DWORD bufferBytes, DWORD& type, std::vector<BYTE>& data) {
    // 0xCC fills the buffer so bytes the call does not write stand out against the expected data.
    data.assign(bufferBytes, 0xCC);
    DWORD bytes = bufferBytes;
    const auto status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &bytes);
    // bytes holds what the call answered: the value's size on success, or the size needed on
    // ERROR_MORE_DATA, which can exceed the buffer, as the 7-byte read in a later test shows by
    // growing data to 8.
    data.resize(bytes);
    return status;
  }

 private:
  std::vector<HKEY> opened_;
};

TEST_F(Registry, OpensNestedKeysWithoutRegardToCaseAndRecordsTheAccess) {
  registry_set_string(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\Product", u"Name", u"value");
  // The path is matched without regard to case; opening the key with an empty subpath gives a new
  // handle, not the parent's.
  HKEY key = open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\vendor\\PRODUCT", KEY_READ | KEY_WOW64_32KEY);
  HKEY child = open(key, u"");
  EXPECT_NE(child, key);

  const auto opens = registry_opens();
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(opens[0].path, u"Software\\Vendor\\Product");
  // Only the first open is checked here; it keeps the path as the key was made, not as asked, and
  // the access 0x20219 is KEY_READ (0x20019) with KEY_WOW64_32KEY (0x0200).
  EXPECT_EQ(opens[0].access, 0x20219u);
  EXPECT_EQ(registry_open_handles(), 2u);
}

TEST_F(Registry, RefusesEmptyNamesInAPath) {
  registry_create_key(HKEY_LOCAL_MACHINE, u"A\\B");
  // A leading backslash or two backslashes together make an empty name and are refused; a trailing
  // backslash, opened below, is accepted.
  for (const char16_t* path : {u"\\A\\B", u"A\\\\B"}) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), LSTATUS(ERROR_BAD_PATHNAME));
  }
  open(HKEY_LOCAL_MACHINE, u"A\\B\\");
}

TEST_F(Registry, KeepsTheTwoRootsApart) {
  registry_set_dword(HKEY_CURRENT_USER, u"Software\\X", u"v", 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, KEY_READ, &key), LSTATUS(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);
  // HKEY_CURRENT_USER's key is not visible from HKEY_LOCAL_MACHINE; the failed open leaves key
  // null and is not recorded in registry_opens.
  EXPECT_EQ(registry_opens().size(), 0u);
  open(HKEY_CURRENT_USER, u"software\\x");
}

TEST_F(Registry, AnswersTheSizeAndMoreDataWhenTheBufferIsShort) {
  registry_set_string(HKEY_LOCAL_MACHINE, u"K", u"Text", u"abc");
  HKEY key = open(HKEY_LOCAL_MACHINE, u"K");

  DWORD type = 0;
  DWORD bytes = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"text", nullptr, &type, nullptr, &bytes), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_SZ);
  // A size query with no buffer: "abc" in UTF-16 with its terminator is 4 characters of 2 bytes, 8
  // bytes in all, and the value name is matched without regard to case.
  EXPECT_EQ(bytes, 8u);

  std::vector<BYTE> data;
  EXPECT_EQ(read(key, u"Text", 7, type, data), LSTATUS(ERROR_MORE_DATA));
  EXPECT_EQ(data.size(), 8u) << "the needed size comes back";
  EXPECT_EQ(read(key, u"Text", 8, type, data), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.data()), 4), std::u16string(u"abc\0", 4));
}

// Values keep exactly the bytes set, however their type would be read.
TEST_F(Registry, StoresRawBytesOfAnyTypeAndSize) {
  const BYTE odd[] = {'a', 0, 'b', 0, 'c'};
  const char16_t doubled[] = u"ab\0";  // two terminators
  registry_set_value(HKEY_LOCAL_MACHINE, u"K", u"Odd", REG_SZ, odd, sizeof(odd));
  registry_set_value(HKEY_LOCAL_MACHINE, u"K", u"Doubled", REG_EXPAND_SZ, doubled, sizeof(doubled));
  registry_set_value(HKEY_LOCAL_MACHINE, u"K", u"Empty", REG_SZ, nullptr, 0);
  registry_set_dword(HKEY_LOCAL_MACHINE, u"K", u"Number", 0x01020304);
  registry_set_string(HKEY_LOCAL_MACHINE, u"K", u"", u"unnamed");
  HKEY key = open(HKEY_LOCAL_MACHINE, u"K");

  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  // Doubled is u"ab\0" with its implicit terminator, 4 characters or 8 bytes; Number comes back
  // low byte first; a null name and an empty name both read the unnamed value, which
  // registry_set_string stored with its terminator.
  const Case cases[] = {
      {u"Odd", REG_SZ, {'a', 0, 'b', 0, 'c'}},
      {u"Doubled", REG_EXPAND_SZ, {'a', 0, 'b', 0, 0, 0, 0, 0}},
      {u"Empty", REG_SZ, {}},
      {u"Number", REG_DWORD, {4, 3, 2, 1}},
      {nullptr, REG_SZ, {'u', 0, 'n', 0, 'n', 0, 'a', 0, 'm', 0, 'e', 0, 'd', 0, 0, 0}},
      {u"", REG_SZ, {'u', 0, 'n', 0, 'n', 0, 'a', 0, 'm', 0, 'e', 0, 'd', 0, 0, 0}},
  };
  for (const auto& c : cases) {
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(read(key, c.name, 64, type, data), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.bytes);
  }
}

TEST_F(Registry, ReportsMissingValuesBadHandlesAndMissingRights) {
  registry_set_dword(HKEY_LOCAL_MACHINE, u"K", u"v", 1);
  HKEY readable = open(HKEY_LOCAL_MACHINE, u"K");
  HKEY notify_only = open(HKEY_LOCAL_MACHINE, u"K", KEY_NOTIFY | KEY_WOW64_32KEY);
  DWORD bytes = 4;
  DWORD value = 0;
  // A missing value, a handle opened with KEY_NOTIFY only, and a handle value the registry never
  // gave out each answer their own error.
  EXPECT_EQ(RegQueryValueExW(readable, u"missing", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
            LSTATUS(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegQueryValueExW(notify_only, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
            LSTATUS(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(uintptr_t{0x1234}), u"v", nullptr, nullptr, nullptr, &bytes),
            LSTATUS(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, ReusesTheHandleOfAClosedKey) {
  registry_create_key(HKEY_LOCAL_MACHINE, u"A");
  registry_create_key(HKEY_LOCAL_MACHINE, u"B");
  HKEY first = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &first), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(first), LSTATUS(ERROR_SUCCESS));
  // Closing the same handle twice answers ERROR_INVALID_HANDLE the second time.
  EXPECT_EQ(RegCloseKey(first), LSTATUS(ERROR_INVALID_HANDLE));

  HKEY second = open(HKEY_LOCAL_MACHINE, u"B");
  EXPECT_EQ(second, first) << "a stale handle now names another key";
  // Closing a predefined root answers success.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), LSTATUS(ERROR_SUCCESS));
}

TEST_F(Registry, KeysDeletedWhileOpenAnswerKeyDeleted) {
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Parent\\Child", u"v", 1);
  HKEY child = open(HKEY_LOCAL_MACHINE, u"Parent\\Child");
  // Deleting Parent, spelled in other case, takes Child with it; a second delete finds nothing;
  // Child's open handle then answers ERROR_KEY_DELETED and the path no longer opens.
  EXPECT_TRUE(registry_delete_key(HKEY_LOCAL_MACHINE, u"parent"));
  EXPECT_FALSE(registry_delete_key(HKEY_LOCAL_MACHINE, u"parent"));
  DWORD bytes = 0;
  EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, &bytes), LSTATUS(ERROR_KEY_DELETED));
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Parent\\Child", 0, KEY_READ, &again), LSTATUS(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, AnswersMoreDataAsOftenAsAsked) {
  registry_set_string(HKEY_LOCAL_MACHINE, u"K", u"v", u"x");
  HKEY key = open(HKEY_LOCAL_MACHINE, u"K");
  // The next two reads with a buffer answer ERROR_MORE_DATA even though 64 bytes is enough; the
  // size reported is 4, "x" and its terminator.
  registry_answer_more_data(2);
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(read(key, u"v", 64, type, data), LSTATUS(ERROR_MORE_DATA));
  EXPECT_EQ(data.size(), 4u);
  DWORD bytes = 0;
  // A size query with no buffer is answered normally and does not use up one of the two forced
  // answers, so the third read is still forced and only the fourth succeeds; call_count counts all
  // four calls.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &bytes), LSTATUS(ERROR_SUCCESS))
      << "a size query is not a forced answer";
  EXPECT_EQ(read(key, u"v", 64, type, data), LSTATUS(ERROR_MORE_DATA));
  EXPECT_EQ(read(key, u"v", 64, type, data), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(call_count("RegQueryValueExW"), 4u);
}

TEST_F(Registry, FailsChosenCalls) {
  registry_create_key(HKEY_LOCAL_MACHINE, u"K");
  // With these arguments only the second RegOpenKeyExW fails: the first and third open normally,
  // and the failed call is counted too.
  fail_calls("RegOpenKeyExW", ERROR_ACCESS_DENIED, 1, 1);
  open(HKEY_LOCAL_MACHINE, u"K");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, KEY_READ, &key), LSTATUS(ERROR_ACCESS_DENIED));
  open(HKEY_LOCAL_MACHINE, u"K");
  EXPECT_EQ(call_count("RegOpenKeyExW"), 3u);
}

TEST_F(Registry, ServesThreadsAtTheSameTime) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread works on its own key, so every read must return the value that thread just
    // wrote; a failing ASSERT ends only that thread's lambda.
    threads.emplace_back([t] {
      const std::u16string path = u"Threads\\T" + std::u16string(1, char16_t(u'0' + t));
      for (DWORD i = 0; i < 200; ++i) {
        registry_set_dword(HKEY_LOCAL_MACHINE, path, u"v", i);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), LSTATUS(ERROR_SUCCESS));
        DWORD value = 0;
        DWORD bytes = sizeof(value);
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
                  LSTATUS(ERROR_SUCCESS));
        EXPECT_EQ(value, i);
        ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Every handle the threads opened was closed, so none is left open.
  EXPECT_EQ(registry_open_handles(), 0u);
}

}  // namespace
