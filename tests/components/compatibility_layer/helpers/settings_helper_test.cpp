/*
 * Checks the settings lookup helpers over a ProfileStore. The read form returns the profile's
 * settings object and records nothing. The write form returns the same object and adds the profile
 * name to the store's written list. Either form throws a check failure when the object is absent
 * or was created with another serialization id.
 */
#include "components/compatibility_layer/settings_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_test_structures.h"
#include "profile_store.h"
#include "qor/exception/exception.h"

namespace {

using compatibility_layer::GetSettings;
using compatibility_layer::GetSettingsForWrite;

class SettingsHelper : public ProductStructuresTest {
 protected:
  // Finds or creates the named profile. A nonzero id also creates its settings object with that
  // id, while zero leaves the profile without one.
  cTmProfileInfo& Profile(const char* name, uint32_t settingsId) {
    cTmProfileInfo& profile = store_.profiles[name];
    if (settingsId != 0) {
      EXPECT_EQ(profile.m_settings.m_settingsObject.create(settingsId), 0);
    }
    return profile;
  }

  ProfileStore store_;
};

TEST_F(SettingsHelper, AnswersTheSettingsStructureOfTheProfileForReadingAndWriting) {
  cTmProfileInfo& profile = Profile("TrustedZoneTask", cTaskSettingsBase::ser_id);
  const qor::string8_t name("TrustedZoneTask");

  cTaskSettingsBase& read = GetSettings<cTaskSettingsBase>(store_, name);
  EXPECT_EQ(&read, profile.m_settings.m_settingsObject.get());
  // Reading records nothing; only the write form adds the name.
  EXPECT_TRUE(store_.written.empty());

  // The object was created as cTaskSettingsBase, and asking for cPolicyBitsStruct still passes the
  // check.
  cPolicyBitsStruct& base = GetSettingsForWrite<cPolicyBitsStruct>(store_, name);
  EXPECT_EQ(&base, profile.m_settings.m_settingsObject.get()) << "a structure based on the id passes";
  EXPECT_EQ(store_.written, std::vector<std::string>{"TrustedZoneTask"});
}

TEST_F(SettingsHelper, MissingOrMismatchingSettingsFailTheCheck) {
  Profile("Empty", 0);
  Profile("Other", cPolicyBitsStruct::ser_id);
  // Empty has no settings object and Other holds one with a different id; both fail the same
  // check.
  for (const char* name : {"Empty", "Other"}) {
    SCOPED_TRACE(name);
    const qor::string8_t profile(name);
    try {
      GetSettings<cTaskSettingsBase>(store_, profile);
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      // Without a caller's location the check reports the helper's own, which differs between the
      // read and the write form.
      EXPECT_EQ(e.line(), 97);
      EXPECT_STREQ(e.file(), "include/components/compatibility_layer/settings_helper");
    }
    try {
      GetSettingsForWrite<cTaskSettingsBase>(store_, profile);
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(e.line(), 88);
      EXPECT_STREQ(e.file(), "include/components/compatibility_layer/settings_helper");
    }
  }
}

// A profile that is not in the store fails in the access itself, and its result-code exception
// must reach the caller rather than become a check failure.
TEST_F(SettingsHelper, FailuresOfTheAccessPassUnchanged) {
  try {
    GetSettings<cTaskSettingsBase>(store_, qor::string8_t("Missing"));
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException&) {
    ADD_FAILURE() << "the access's exception was replaced";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), qor::make_result(0xA07F0003));
  }
}

}  // namespace
