#pragma once

// A settings manager over converters of the test's choice, a host serving the whole schema
// and a store of product profiles; no block of the host's allocator may be left.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "catalogue_host.h"
#include "components/compatibility_layer/settings_manager.h"
#include "fake_converters.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "qor/meta/settings_helper.h"
#include "settings_dispatch.h"

// What an operation ended with: success, or the exception's message and source position.
struct Outcome {
  bool ok = false;
  std::u16string message;
  std::string file;
  int32_t line = -1;
  qor::result_t result = 0;
};

template <typename Operation>
Outcome RunOperation(Operation&& operation) {
  Outcome outcome;
  try {
    operation();
    outcome.ok = true;
  } catch (const qor::Exception& e) {
    outcome.message.assign(e.message().data(), e.message().size());
    outcome.file = e.file() != nullptr ? e.file() : "";
    outcome.line = e.line();
    outcome.result = e.result();
  }
  return outcome;
}

inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The host serves the schema through the older framework's root, whose locator the product
// structures' walks use as well.
class ManagerTest : public ProductStructuresTest {
 protected:
  ~ManagerTest() override {
    fakes::log.Reset();
    EXPECT_EQ(host_.allocator->live_blocks(), 0);
  }

  template <template <uint32_t> class Binding = fakes::RecordingConverterFor>
  dremo_settings_compatibility::SettingsManager Manager(uint32_t type) {
    return dremo_settings_compatibility::SettingsManager(host_.services(), dremo_settings_compatibility::SettingsType(type),
                                                         dremo_settings_compatibility::SettingsDispatch<Binding>::routes);
  }

  // A default structure of the id, as the host would send it.
  qor::any_struct_t Hold(uint32_t settingsId) {
    return compatibility_layer::CreateSettingsObject(host_.services(), settingsId);
  }

  CatalogueHost host_{locator_, provider_};
  ProfileStore store_;
};
