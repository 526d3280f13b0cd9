#pragma once

// Loads a private copy of the built hallmark, the way a host loads it, with a folder of its
// own beside it for "hallmark.ini". A copy is a module of its own: its process-wide records
// start unbuilt, and its INI file is nobody else's. (A copy stays loaded once its library
// instance is built: the instance holds its own module.)
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_registry_controls.h"
#include "hostenv/win32_controls.h"
#include "platform/hallmark/hallmark.h"
#include "qorhost/module_loader.h"
#include "temp_folder.h"

namespace hallmark_test {

inline std::u16string str(const qor::string16_t& s) { return std::u16string(s.c_str(), s.size()); }

// The registry path of the product with the built-in defaults.
inline constexpr char16_t default_product_path[] = u"Software\\VarnholtLab\\protected\\SELV.4.0";
inline constexpr char16_t default_environment_path[] = u"Software\\VarnholtLab\\protected\\SELV.4.0\\environment";

class HallmarkModule : public ::testing::Test {
 protected:
  void SetUp() override {
    hostenv::win32::registry_clear();
    hostenv::win32::reset_calls();
    std::filesystem::copy_file(std::filesystem::path(QOR_MODULE_DIR) / "hallmark.so", folder / module_file);
  }
  void TearDown() override {
    hostenv::win32::registry_clear();
    hostenv::win32::reset_calls();
    hostenv::win32::heap_fail_nth_allocation(0);
  }

  void write_ini(std::string_view text) { folder.write("hallmark.ini", text); }

  const qorhost::Module& module() {
    if (!module_) module_.emplace(folder / module_file);
    return *module_;
  }
  template <typename Fn>
  Fn exported(const char* name) {
    const auto fn = module().function<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  qor::result_t version_info(ProductVersionInfo& info) {
    return exported<GetProductVersionInfo2_fn>("GetProductVersionInfo2")(&info);
  }
  bool config_available() { return exported<IsProductInfoConfigAvailable_fn>("IsProductInfoConfigAvailable")(); }
  // GetProductEnvironmentValue into a fresh string.
  std::u16string environment_value(const char* name, qor::result_t expected = qor::results::ok) {
    qor::string16_t value;
    EXPECT_EQ(exported<GetProductEnvironmentValue_fn>("GetProductEnvironmentValue")(name, value), expected) << name;
    return str(value);
  }
  void set_environment(std::u16string_view name, std::u16string_view text) {
    hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, default_environment_path, name, text);
  }

  test_support::TempFolder folder;
  // The name of the copy in the folder. Under another name than "hallmark.so" the module reads
  // its product record from whatever library takes that name beside it.
  std::string module_file = "hallmark.so";

 private:
  std::optional<qorhost::Module> module_;
};

}  // namespace hallmark_test
