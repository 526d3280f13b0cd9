#pragma once

// Converters over the profile store: profiles with component settings of a chosen class,
// and the flags of a member as the product keeps them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "catalogue_host.h"
#include "product_test_structures.h"
#include "profile_store.h"

class ProfileConverterTest : public ProductStructuresTest {
 protected:
  // A profile whose component settings are a new T.
  template <typename T>
  T& AddSettings(const char* profile) {
    cTmProfileSettings& record = Record(profile);
    EXPECT_EQ(record.m_settingsObject.create(T::ser_id), 0);
    return *static_cast<T*>(record.m_settingsObject.get());
  }
  cTmProfileSettings& Record(const char* profile) { return store_.profiles[profile].m_settings; }

  // {mandatory, locked} of a member of a structure with policy bits.
  template <typename S, typename M>
  static std::pair<bool, bool> Flags(const S& structure, const M& member) {
    return {structure.TestPolicyBit(structure.m_mandatoryMask, &member),
            structure.TestPolicyBit(structure.m_lockedMask, &member)};
  }
  template <typename T>
  static std::pair<bool, bool> Flags(const dremo_settings_compatibility::PolicyValue<T>& value) {
    return {value.QXPOLV_Mnd, value.QXPOLV_ValLck};
  }

  // The file and line of the check that `call` fails.
  template <typename Call>
  static std::pair<std::string, int32_t> FailedCheck(Call&& call) {
    try {
      call();
    } catch (const qor::CheckFailedException& e) {
      return {e.file(), e.line()};
    }
    ADD_FAILURE() << "no failed check";
    return {};
  }

  CatalogueHost host_{locator_, provider_};
  ProfileStore store_;
};

inline qor::string16_t Text16(const std::u16string& text) { return qor::string16_t(text.data(), text.size()); }
inline std::u16string Std16(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
inline qor::blob_t Bytes(std::initializer_list<uint8_t> bytes) {
  qor::blob_t blob;
  for (const uint8_t b : bytes) blob.push_back(b);
  return blob;
}
