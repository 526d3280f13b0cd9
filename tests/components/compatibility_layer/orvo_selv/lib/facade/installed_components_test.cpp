/*
 * Exercises three things: the installed-components check, the rule that decides whether a settings
 * entry is offered, and the support check for settings ids. The fixture registers a recording
 * tracer, a component-info double and a feature-installation double in the locator, and builds a
 * profile tree in a task-manager double. Installed then provides a standalone-mode double with the
 * chosen flags, reads the tree, and runs CheckInstalledComponents on a one-profile list. It
 * returns the flag the check set. Each test changes what one double answers and expects either a
 * flag or a particular exception with its result code and recorded source line.
 */
#include "installed_components.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "components/compatibility_layer/error_codes.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qorhost/installation_info.h"
#include "qorhost/ref_counted.h"
#include "qorhost/tracer.h"
#include "listing_facade.h"
#include "settings_support.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace dremo_settings_compatibility;
using qorhost::Ref;
using tollenhost::ProfileBuilder;

// A failing result that is not out of memory. Tests use it where a host failure should either read
// as "not installed" or travel out unchanged inside an exception.
constexpr qor::result_t access_denied = qor::make_result(0x80000045);

// The fourth argument is the installed flag, so every profile starts as not installed and only the
// check can set it; required defaults to true.
ProfileInfo Profile(const char* name, const char* type, bool required = true) {
  return ProfileInfo(qor::string8_t(name), qor::string8_t(type), required, false);
}

// A product whose tree holds a policy component of every kind the check tells apart, the
// disk accounts profile three levels down, and one task type the task manager knows.
class InstalledComponents : public ProductStructuresTest {
 protected:
  // The services are provided before any test runs because the check looks them up through the
  // locator. "modifyinst" is a task type the task manager knows without any profile of that type,
  // so tests can tell a type lookup apart from a tree lookup.
  InstalledComponents() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(IComponentInfo::iid, components_.get());
    locator_->provide(IFeatureInstallationInfo::iid, features_.get());
    tm_.add(ProfileBuilder("Protection", "protection"));
    tm_.add(ProfileBuilder("File_Monitoring", "oas").parent("Protection"));
    tm_.add(ProfileBuilder("Console", "mc_tm").parent("Protection"));
    tm_.add(ProfileBuilder("TrustedZoneTask", "trusted_zone_task"));
    tm_.add(ProfileBuilder("Encryption", "encryption"));
    tm_.add(ProfileBuilder("Disks", "disks").parent("Encryption"));
    tm_.add(ProfileBuilder("DiskAccounts", "fde_accounts").parent("Disks"));
    tm_.add(ProfileBuilder("Updater", "updater"));
    tm_.add_task_type("modifyinst");
  }

  // The installed flag of one profile under the type and the standalone flags.
  bool Installed(const ProfileInfo& profile, uint32_t type, uint32_t standaloneFlags) {
    // Provided again on every call, so each call replaces the standalone flags of the previous
    // one.
    locator_->provide(IStandaloneModeInfo::iid, Ref<qorhost::StandaloneModeInfo>::make(standaloneFlags).get());
    cTmProfileTree tree(0);
    // Each call reads the tree anew from the task manager, so changes a test makes to the task
    // manager between calls are seen.
    EXPECT_EQ(tm_.GetProfileInfo(nullptr, &tree), 0);
    qor::types::vector_t<ProfileInfo> profiles;
    profiles.push_back(profile);
    // The check writes the installed flag back into the vector in place, which is why the answer
    // is read from element 0 afterwards.
    CheckInstalledComponents(&tm_, locator_.get(), tree, profiles, SettingsType{type});
    return profiles[0].installed;
  }

  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::ComponentInfo> components_ = Ref<qorhost::ComponentInfo>::make();
  Ref<qorhost::FeatureInstallationInfo> features_ = Ref<qorhost::FeatureInstallationInfo>::make();
  tollenhost::TaskManager tm_;
};

// Every row runs under types 0, 1, 4, 5 and 6 and must give the same answer under each. An
// ordinary policy profile follows the host. A profile missing from the tree is not installed
// whatever the host says. Console counts as installed under flags 1 even when the host says no,
// but under flags 4 only when the host says yes. TrustedZoneTask counts under flags 4, and
// File_Monitoring gains nothing from flags 1.
TEST_F(InstalledComponents, PolicyProfilesNeedTheTreeAndTheHostOrTheStandaloneMode) {
  const struct {
    const char* name;
    const char* type;
    uint32_t flags;
    bool hostSays;
    bool expected;
  } rows[] = {
      {"File_Monitoring", "oas", 0, true, true},
      {"File_Monitoring", "oas", 0, false, false},
      {"Missing", "oas", 0, true, false},
      {"Console", "mc_tm", 1, false, true},
      {"Console", "mc_tm", 4, false, false},
      {"Console", "mc_tm", 4, true, true},
      {"Console", "mc_tm", 0, false, false},
      {"TrustedZoneTask", "trusted_zone_task", 4, false, true},
      {"TrustedZoneTask", "trusted_zone_task", 0, false, false},
      {"File_Monitoring", "oas", 1, false, false},
  };
  for (const auto& row : rows) {
    // Types 2 and 3 are left out here; they take the task-type path tested further down.
    for (const uint32_t type : {0u, 1u, 4u, 5u, 6u}) {
      SCOPED_TRACE(std::string(row.name) + " flags " + std::to_string(row.flags) + " type " + std::to_string(type));
      // Sets the answer the component-info double gives for this row.
      components_->installed(row.hostSays);
      EXPECT_EQ(Installed(Profile(row.name, row.type), type, row.flags), row.expected);
    }
  }
}

// The component-info double records no call, so the tree lookup comes first and a miss ends the
// check for that profile without asking the host.
TEST_F(InstalledComponents, AProfileMissingFromTheTreeIsNotAskedAbout) {
  EXPECT_FALSE(Installed(Profile("Missing", "oas"), 1, 0));
  EXPECT_TRUE(components_->calls().empty());
}

// A refused host query reads as not installed, both for a policy type (1) and for a task type (2)
// whose profile is in the tree.
TEST_F(InstalledComponents, AHostThatCannotTellCountsAsNotInstalled) {
  components_->answer(access_denied);
  EXPECT_FALSE(Installed(Profile("File_Monitoring", "oas"), 1, 0));
  EXPECT_FALSE(Installed(Profile("Updater", "updater"), 2, 0));
}

// Memory that ran out is no answer about the component: the check fails with it.
TEST_F(InstalledComponents, AHostWithoutMemoryToTellFailsTheCheck) {
  // Out of memory is not turned into "not installed". Under both a policy and a task type the
  // check throws with that result, and from the same recorded source line, so both paths reach one
  // shared check.
  components_->answer(qor::results::out_of_memory);
  for (const uint32_t type : {1u, 2u}) {
    try {
      Installed(Profile("File_Monitoring", "oas"), type, 0);
      // Reached only if the call returned instead of throwing.
      ADD_FAILURE() << "nothing thrown for type " << type;
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_EQ(e.result(), qor::results::out_of_memory);
      EXPECT_EQ(e.line(), 169);
    }
  }
}

// A task manager that fails to look a type up does not know it, unless memory ran out: then
// it has not looked, and the check fails.
TEST_F(InstalledComponents, ATaskManagerWithoutMemoryToLookTheTypeUpFailsTheCheck) {
  // An access refusal from QueryTaskType reads as not installed. Out of memory there comes out as
  // std::bad_alloc, not as a result exception as with the component host.
  tm_.fail("QueryTaskType", access_denied);
  EXPECT_FALSE(Installed(Profile("AnyTask", "modifyinst"), 2, 0));
  tm_.fail("QueryTaskType", qor::results::out_of_memory);
  EXPECT_THROW(Installed(Profile("AnyTask", "modifyinst"), 2, 0), std::bad_alloc);
}

TEST_F(InstalledComponents, TaskTypesNeedTheProductOrTheStandaloneTable) {
  // With the BitLocker feature installed, the bitlocker_protection rows depend only on what the
  // component host says.
  features_->install(u"MSBitLockerFeature");
  const struct {
    const char* type;
    uint32_t flags;
    bool hostSays;
    bool expected;
  } rows[] = {
      {"updater", 0, true, true},       // a profile of the type is in the tree
      {"updater", 4, false, true},      // in the standalone table, whatever the host says
      {"ods", 4, true, false},          // outside the standalone table
      {"ods", 0, true, false},          // no profile of the type
      {"modifyinst", 0, true, true},    // the task manager knows it
      {"wipe", 0, true, false},         // the task manager does not
      {"wipe", 4, true, false},         // nor the standalone table
      {"fde_group_accounts", 0, true, true},
      {"fde_group_accounts", 0, false, false},
      {"bitlocker_protection", 0, true, true},
      {"bitlocker_protection", 0, false, false},
      {"protection", 0, true, true},    // the type of a container counts too
  };
  for (const auto& row : rows) {
    // Task types are checked under settings types 2 and 3, and each row must give the same answer
    // under both.
    for (const uint32_t type : {2u, 3u}) {
      SCOPED_TRACE(std::string(row.type) + " flags " + std::to_string(row.flags) + " type " + std::to_string(type));
      components_->installed(row.hostSays);
      EXPECT_EQ(Installed(Profile("AnyTask", row.type), type, row.flags), row.expected);
    }
  }
}

// Without the feature the task is not installed. When the feature query itself fails, the check
// throws with that result from the feature helper's file rather than treating the profile as not
// installed.
TEST_F(InstalledComponents, TheBitLockerTaskNeedsTheFeature) {
  EXPECT_FALSE(Installed(Profile("Encryption", "bitlocker_protection"), 2, 0));
  features_->answer(access_denied);
  try {
    Installed(Profile("Encryption", "bitlocker_protection"), 2, 0);
    ADD_FAILURE() << "nothing thrown";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.result(), access_denied);
    EXPECT_STREQ(e.file(), "common/install/feature_installation_helpers");
    EXPECT_EQ(e.line(), 17);
  }
}

// Calls the check directly so that one tree serves several calls and a type outside the supported
// set can be passed.
TEST_F(InstalledComponents, FailuresOfTheHostAndUnknownTypesFailTheWholeCheck) {
  locator_->provide(IStandaloneModeInfo::iid, Ref<qorhost::StandaloneModeInfo>::make(0).get());
  cTmProfileTree tree(0);
  ASSERT_EQ(tm_.GetProfileInfo(nullptr, &tree), 0);
  qor::types::vector_t<ProfileInfo> profiles;
  profiles.push_back(Profile("File_Monitoring", "oas"));
  try {
    // An unsupported type fails with a message that names the value, here 7.
    CheckInstalledComponents(&tm_, locator_.get(), tree, profiles, SettingsType{7});
    ADD_FAILURE() << "nothing thrown";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(e.line(), 290);
    const std::u16string message(e.message().data(), e.message().size());
    EXPECT_EQ(message, u"Unsupported dremo_settings_compatibility::SettingsType value \"7\"");
  }
  // With the component-info service gone, the check fails with a result exception. Once the
  // standalone-mode service is gone as well, that lookup failure comes out instead, so the
  // standalone-mode service is looked up first.
  locator_->remove(IComponentInfo::iid);
  EXPECT_THROW(CheckInstalledComponents(&tm_, locator_.get(), tree, profiles, SettingsType{1}),
               qor::CheckResultFailedException);
  locator_->remove(IStandaloneModeInfo::iid);
  EXPECT_THROW(CheckInstalledComponents(&tm_, locator_.get(), tree, profiles, SettingsType{1}),
               qor::GetInterfaceException);
}

// Every required profile must be installed; with no required profile, one installed optional
// profile is enough. An entry without profiles is not offered. The first two rows show that
// optional profiles change nothing once a required one exists.
TEST(KeepRule, AnEntryIsOfferedWhenItsRequiredProfilesOrAnyOptionalOneAreInstalled) {
  const auto entry = [](std::vector<ProfileInfo> profiles) {
    SettingsInfo info;
    info.id = 1;
    for (ProfileInfo& profile : profiles) info.dependentProfiles.push_back(std::move(profile));
    return info;
  };
  const auto with = [](const char* name, bool required, bool installed) {
    return ProfileInfo(qor::string8_t(name), qor::string8_t("t"), required, installed);
  };
  const struct {
    const char* name;
    SettingsInfo info;
    bool offered;
  } rows[] = {
      {"required installed, optional not", entry({with("a", true, true), with("b", false, false)}), true},
      {"required not installed", entry({with("a", true, false), with("b", false, true)}), false},
      {"two required, one missing", entry({with("a", true, true), with("b", true, false)}), false},
      {"optional only, one installed", entry({with("a", false, false), with("b", false, true)}), true},
      {"optional only, none installed", entry({with("a", false, false), with("b", false, false)}), false},
      {"no profiles", entry({}), false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsOffered(row.info), row.offered) << row.name;
}

TEST(SupportCheck, OnlyListedIdsPassAndTheRefusalNamesTheIdInBareHexadecimal) {
  const auto facade = Ref<ListingFacade>::make();
  // Only these ids count as supported; 0x1af8644c is among them and passes.
  facade->ids = {0xa33d34e0, 0x1af8644c};
  EXPECT_NO_THROW(compatibility_layer::ThrowIfSettingsNotSupported(0x1af8644c, SettingsType{1}, *facade));
  try {
    // An unlisted id is refused with the not-supported code. Its message prints the id in
    // hexadecimal with no prefix and no leading zero, so 0x0a318de1 appears as a318de1.
    compatibility_layer::ThrowIfSettingsNotSupported(0x0a318de1, SettingsType{1}, *facade);
    ADD_FAILURE() << "nothing thrown";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), error_codes::eNotSupportedOrNotInstalled);
    EXPECT_EQ(e.line(), 26);
    const std::u16string message(e.message().data(), e.message().size());
    EXPECT_EQ(message, u" Not supported or not installed settings. id = a318de1");
  }
  // When the facade fails to answer, that failure travels out with its own result, even for a
  // listed id.
  facade->answer = access_denied;
  try {
    compatibility_layer::ThrowIfSettingsNotSupported(0x1af8644c, SettingsType{1}, *facade);
    ADD_FAILURE() << "nothing thrown";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.result(), access_denied);
    EXPECT_EQ(e.line(), 18);
  }
}

}  // namespace
