/*
 * Tests GetProductEnvironmentValue of a private module copy: how names are looked up and
 * %references% expanded, how the environment key is opened, how the INI file moves the registry
 * root and path, every shape of stored value, and failing registry calls. Further tests cover how
 * the exported function builds its library instance once, retries after a failed build, and keeps
 * the caller's output on failure. Each test writes values and injects or counts Win32 calls
 * through the host environment controls before calling the export.
 */
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hallmark_module.h"
#include "qor/win32_result.h"

namespace {

using namespace hallmark_test;
using hostenv::win32::call_count;
using hostenv::win32::registry_set_value;

class EnvironmentValues : public HallmarkModule {};

// Names match without regard to case, and references expand recursively. A self-reference gives
// empty text. Fourteen references expand, but a fifteenth makes the whole result empty. A process
// variable is reached only through a %reference%, not as a bare name.
TEST_F(EnvironmentValues, ReadsNamesAndExpandsReferences) {
  set_environment(u"DataFolder", u"C:\\Data\\");
  set_environment(u"Root", u"\\Y");
  set_environment(u"ProductType", u"workstation");
  set_environment(u"A", u"%A%");
  set_environment(u"R", u"r");
  set_environment(u"Chain", u"%R%%R%");
  set_environment(u"50%", u"half");
  set_environment(u"", u"unnamed");
  // Set only in the process, never in the registry, to show that references fall back to the
  // process environment.
  setenv("HALLMARK_TEST_PROCESS_ONLY", "from the process", 1);
  unsetenv("HALLMARK_TEST_NOWHERE");

  std::string fourteen;
  for (int i = 0; i < 14; ++i) fourteen += "%R%";
  struct Case {
    std::string text;
    const char16_t* value;
  };
  // "100%%R%" reads "%%" as a reference to the empty name, giving "unnamed", and leaves the
  // unmatched "R%" as text.
  const Case cases[] = {
      {"ProductType", u"workstation"},
      {"producttype", u"workstation"},
      {"%DataFolder%\\log", u"C:\\Data\\log"},
      {"X\\%Root%", u"X\\Y"},
      {"%A%", u""},
      {"%R%-%Chain%", u"r-rr"},
      {fourteen, u"rrrrrrrrrrrrrr"},
      {fourteen + "%R%", u""},
      {"%HALLMARK_TEST_PROCESS_ONLY%!", u"from the process!"},
      {"HALLMARK_TEST_PROCESS_ONLY", u""},
      {"<%HALLMARK_TEST_NOWHERE%>", u"<>"},
      {"50%", u"half"},
      {"100%%R%", u"100unnamedR%"},
      {"", u"unnamed"},
      {"Missing", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(environment_value(c.text.c_str()), c.value) << c.text;
}

// One read opens the environment key exactly once, with the access mask shown, and closes it
// again, leaving no open handles.
TEST_F(EnvironmentValues, ReadsTheEnvironmentKeyWithReadAccessAndClosesIt) {
  set_environment(u"ProductType", u"server");
  environment_value("ProductType");
  const auto opens = hostenv::win32::registry_opens();
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(opens[0].path, default_environment_path);
  EXPECT_EQ(opens[0].access, 0x20219u);
  EXPECT_EQ(hostenv::win32::registry_open_handles(), 0u);
}

// The INI file moves both the root and the path, so the same name under the default machine key is
// ignored.
TEST_F(EnvironmentValues, FollowTheRootAndPathOfTheIniFile) {
  write_ini("[verProduct]\nproductRegistryPath=Software\\Elsewhere\nproductRegistryRootKey=HKEY_CURRENT_USER\n");
  hostenv::win32::registry_set_string(HKEY_CURRENT_USER, u"Software\\Elsewhere\\environment", u"V", u"user");
  set_environment(u"V", u"machine");
  EXPECT_EQ(environment_value("V"), u"user");
  EXPECT_TRUE(config_available());
}

// Only REG_SZ data is returned, and only one trailing terminator is trimmed, so a doubled
// terminator keeps one null. 64 units take one query, while 300 units need a second query. Missing
// names and other types read as empty text.
TEST_F(EnvironmentValues, ReadRegistryStringsOfEveryShape) {
  const auto bytes = [](std::u16string_view text) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                reinterpret_cast<const uint8_t*>(text.data() + text.size()));
  };
  // 100 units plus one byte gives 201 bytes, an odd size that is not a whole number of units.
  std::vector<uint8_t> odd = bytes(std::u16string(100, u'o'));
  odd.push_back('!');
  struct Case {
    const char* name;
    DWORD type;
    std::vector<uint8_t> data;
    std::u16string value;
    uint64_t calls;
  };
  const Case cases[] = {
      {"terminated", REG_SZ, bytes(std::u16string_view(u"abc", 4)), u"abc", 1},
      {"unterminated", REG_SZ, bytes(u"abc"), u"abc", 1},
      {"doubled terminator", REG_SZ, bytes(std::u16string_view(u"ab\0", 4)), std::u16string(u"ab\0", 3), 1},
      {"no bytes", REG_SZ, {}, u"", 1},
      {"only a terminator", REG_SZ, bytes(std::u16string_view(u"", 1)), u"", 1},
      {"64 units", REG_SZ, bytes(std::u16string(64, u's')), std::u16string(64, u's'), 1},
      {"300 units", REG_SZ, bytes(std::u16string(300, u'l') + u'\0'), std::u16string(300, u'l'), 2},
      {"odd size", REG_SZ, odd, std::u16string(100, u'o'), 7},
      {"number", REG_DWORD, {1, 0, 0, 0}, u"", 1},
      {"expandable", REG_EXPAND_SZ, bytes(std::u16string_view(u"%x%", 4)), u"", 1},
  };
  // Every value is stored first, so each read's call count, taken after reset_calls, covers only
  // that read.
  for (const auto& c : cases) {
    registry_set_value(HKEY_LOCAL_MACHINE, default_environment_path, std::u16string(c.name, c.name + strlen(c.name)),
                       c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
  }
  for (const auto& c : cases) {
    hostenv::win32::reset_calls();
    EXPECT_EQ(environment_value(c.name), c.value) << c.name;
    EXPECT_EQ(call_count("RegQueryValueExW"), c.calls) << c.name;
  }
  hostenv::win32::reset_calls();
  EXPECT_EQ(environment_value("missing"), u"");
  EXPECT_EQ(call_count("RegQueryValueExW"), 1u);
}

// Each injected failure affects one read: a failed open or a failed query gives empty text with no
// handle left open, and the third read succeeds.
TEST_F(EnvironmentValues, ReadNothingWhenTheRegistryFails) {
  set_environment(u"V", u"value");
  hostenv::win32::fail_calls("RegOpenKeyExW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(environment_value("V"), u"");
  hostenv::win32::fail_calls("RegQueryValueExW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(environment_value("V"), u"");
  EXPECT_EQ(hostenv::win32::registry_open_handles(), 0u);
  EXPECT_EQ(environment_value("V"), u"value");
}

// A name whose bytes cannot be converted is reported as bad_cast, and the output keeps its
// previous text.
TEST_F(EnvironmentValues, ReportTheFailureOfAnUnconvertibleNameAndKeepTheOutput) {
  qor::string16_t value(u"previous");
  const auto get = exported<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue");
  EXPECT_EQ(get("\xFF\xFE", value), qor::results::bad_cast);
  EXPECT_EQ(str(value), u"previous");
}

// A failed build is not remembered: the error is mapped from the Win32 code, the output is
// untouched, and the next call builds the instance and succeeds.
TEST_F(EnvironmentValues, RetryTheLibraryInstanceAfterAFailedBuild) {
  set_environment(u"V", u"value");
  const auto get = exported<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue");
  hostenv::win32::fail_calls("GetProcAddress", ERROR_PROC_NOT_FOUND);
  qor::string16_t value(u"previous");
  EXPECT_EQ(get("V", value), qor::Win32ErrorToResult(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(str(value), u"previous");
  EXPECT_EQ(get("V", value), qor::results::ok);
  EXPECT_EQ(str(value), u"value");
}

// Both memory errors from LoadLibraryW map to out_of_memory, and a later call still loads the
// library.
TEST_F(EnvironmentValues, ReportMemoryRunningOutWhileLoadingTheLibraryAndRetryIt) {
  set_environment(u"V", u"value");
  const auto get = exported<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue");
  for (const DWORD error : {ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY}) {
    hostenv::win32::fail_calls("LoadLibraryW", error);
    qor::string16_t value(u"previous");
    EXPECT_EQ(get("V", value), qor::results::out_of_memory) << error;
    EXPECT_EQ(str(value), u"previous") << error;
  }
  qor::string16_t value;
  EXPECT_EQ(get("V", value), qor::results::ok);
  EXPECT_EQ(str(value), u"value");
}

// Eight threads wait on one flag so their first calls overlap, yet LoadLibraryW runs only once.
TEST_F(EnvironmentValues, BuildTheLibraryInstanceOnceForThreadsArrivingTogether) {
  set_environment(u"V", u"value");
  const auto get = exported<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue");
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      qor::string16_t value;
      EXPECT_EQ(get("V", value), qor::results::ok);
      EXPECT_EQ(str(value), u"value");
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(call_count("LoadLibraryW"), 1u);
}

}  // namespace
