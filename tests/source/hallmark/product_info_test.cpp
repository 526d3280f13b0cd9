/*
 * Tests the hallmark product-info helpers against the hostenv Win32 registry, call-failure and
 * heap controls. It covers the single local ProductInfo and the key paths it derives, numbers read
 * from its environment key, strings read from the machine hive, and %NAME% expansion of process
 * variables. The fixture clears the registry and the armed call failures before and after every
 * test, so no value or failure carries over from one test to the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_registry_controls.h"
#include "hostenv/win32_controls.h"
#include "platform/hallmark/hallmark.h"
#include "product_version.h"

namespace {

using namespace hostenv::win32;
using qor::string16_t;

class ProductInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_clear();
    reset_calls();
  }
  void TearDown() override {
    registry_clear();
    reset_calls();
  }
};

// Two calls return the same address, so the local instance is built once. The trace and data paths
// are the registry path with "\trace" or "\data" appended.
TEST_F(ProductInfo, BuildsTheLocalInstanceOnceWithoutAModule) {
  const hallmark::ProductInfo& local = hallmark::GetLocalProductInfo();
  EXPECT_EQ(&hallmark::GetLocalProductInfo(), &local);
  EXPECT_EQ(local.Module(), nullptr);
  EXPECT_EQ(local.Info().strings[product_field::instance_id], u"SELV.4.0");
  EXPECT_FALSE(local.IsConfigAvailable()) << "no module and nothing cached";
  EXPECT_EQ(local.GetRegistryPath(), u"Software\\VarnholtLab\\protected\\SELV.4.0");
  EXPECT_EQ(local.GetTraceKeyPath(), u"Software\\VarnholtLab\\protected\\SELV.4.0\\trace");
  EXPECT_EQ(local.GetDataKeyPath(), u"Software\\VarnholtLab\\protected\\SELV.4.0\\data");
}

TEST_F(ProductInfo, ReadsNumbersAsUnsignedDecimals) {
  const hallmark::ProductInfo info(hallmark::BuildProductVersionInfo(ProductVersionInfo()));
  // GetNumber reads from this subkey of the product's registry path in HKEY_LOCAL_MACHINE.
  const char16_t environment[] = u"Software\\VarnholtLab\\protected\\SELV.4.0\\environment";
  const std::pair<const char16_t*, const char16_t*> values[] = {
      {u"Plain", u"42"}, {u"Blank", u"  7 days"}, {u"Negative", u"-1"}, {u"Word", u"many"}, {u"Huge", u"99999999999"},
  };
  for (const auto& [name, text] : values) registry_set_string(HKEY_LOCAL_MACHINE, environment, name, text);
  struct Case {
    const char* name;
    uint32_t number;
  };
  // Expected readings: leading blanks are skipped and parsing stops at the first non-digit ("  7
  // days" gives 7). "-1" wraps to 0xFFFFFFFF, and a value wider than 32 bits also gives
  // 0xFFFFFFFF. Text with no digits gives 0, not the default. Only a missing value ("Missing")
  // gives the default of 5.
  const Case cases[] = {{"Plain", 42},         {"Blank", 7}, {"Negative", 0xFFFFFFFFu}, {"Word", 0},
                        {"Huge", 0xFFFFFFFFu}, {"Missing", 5}};
  for (const auto& c : cases) EXPECT_EQ(info.GetNumber(c.name, 5), c.number) << c.name;
}

// Only a string value under HKEY_LOCAL_MACHINE counts. The same name under HKEY_CURRENT_USER, a
// DWORD value and a missing name all give the default.
TEST_F(ProductInfo, ReadsMachineStringsOrTheDefault) {
  registry_set_string(HKEY_LOCAL_MACHINE, u"Software\\M", u"Text", u"machine");
  registry_set_string(HKEY_CURRENT_USER, u"Software\\U", u"Text", u"user");
  registry_set_dword(HKEY_LOCAL_MACHINE, u"Software\\M", u"Number", 1);
  EXPECT_EQ(hallmark::ReadMachineString(u"Software\\M", u"Text", u"default"), u"machine");
  EXPECT_EQ(hallmark::ReadMachineString(u"Software\\U", u"Text", u"default"), u"default");
  EXPECT_EQ(hallmark::ReadMachineString(u"Software\\M", u"Number", u"default"), u"default");
  EXPECT_EQ(hallmark::ReadMachineString(u"Software\\M", u"Missing", u"default"), u"default");
  EXPECT_EQ(registry_opens().back().access, 0x20219u);
  // Every key opened on these paths, including the fallback ones, has been closed again.
  EXPECT_EQ(registry_open_handles(), 0u);
}

TEST_F(ProductInfo, ExpandsProcessVariablesPairByPair) {
  setenv("HALLMARK_UNIT_A", "alpha", 1);
  setenv("HALLMARK_UNIT_SAME", "%HALLMARK_UNIT_SAME%", 1);
  unsetenv("HALLMARK_UNIT_UNSET");
  struct Case {
    const char16_t* text;
    qor::result_t result;
    const char16_t* out;
  };
  // Every pair that resolves is replaced, and out is rewritten even when the result is false_. An
  // unset name stays verbatim while the other pairs still expand. A variable whose value is its
  // own reference counts as unexpanded. A lone trailing '%' stays literal and also yields false_.
  const Case cases[] = {
      {u"%HALLMARK_UNIT_A%/%HALLMARK_UNIT_A%", qor::results::ok, u"alpha/alpha"},
      {u"no pairs", qor::results::ok, u"no pairs"},
      {u"%HALLMARK_UNIT_UNSET%-%HALLMARK_UNIT_A%", qor::results::false_, u"%HALLMARK_UNIT_UNSET%-alpha"},
      {u"%HALLMARK_UNIT_SAME%", qor::results::false_, u"%HALLMARK_UNIT_SAME%"},
      {u"%HALLMARK_UNIT_A%50%", qor::results::false_, u"alpha50%"},
  };
  for (const auto& c : cases) {
    string16_t out(u"old");
    EXPECT_EQ(hallmark::ExpandProcessEnvironment(string16_t(c.text), out), c.result);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(ProductInfo, LeavesTheOutputWhenAnExpansionFails) {
  setenv("HALLMARK_UNIT_A", "alpha", 1);
  const string16_t text(u"%HALLMARK_UNIT_A%");
  string16_t out(u"old");
  // With the Win32 expansion call failing, the result is out_of_memory and out keeps its old text.
  fail_calls("ExpandEnvironmentStringsW", ERROR_NOT_ENOUGH_MEMORY, 1, 1);
  EXPECT_EQ(hallmark::ExpandProcessEnvironment(text, out), qor::results::out_of_memory);
  EXPECT_EQ(out, u"old");
  // The working copy of the text and the span of the pair are its two allocations.
  for (uint64_t nth = 1; nth <= 2; ++nth) {
    heap_fail_nth_allocation(nth);
    EXPECT_EQ(hallmark::ExpandProcessEnvironment(text, out), qor::results::out_of_memory) << nth;
    // Disarming right after the call keeps the failure from reaching any later allocation.
    heap_fail_nth_allocation(0);
    EXPECT_EQ(out, u"old");
  }
}

}  // namespace
