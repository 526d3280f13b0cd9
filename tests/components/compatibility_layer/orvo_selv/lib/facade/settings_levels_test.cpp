/*
 * Tests for the settings comparison, the detection of a settings level and the accessor that reads
 * the preset of a level. The fixture registers crypto, data-protection and task-manager-provider
 * doubles in the locator, and adds one "Scan_Objects" profile to an in-memory task manager. Each
 * test builds default structures with Make and checks one of three things: what
 * SettingsComparer::CompareSettings answers, what the level functions answer when given a callback
 * that yields the preset of each level, or which task-manager calls the accessor makes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "catalogue_host.h"
#include "components/compatibility_layer/error_codes.h"
#include "listing_facade.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/installation_info.h"
#include "qorhost/task_manager_provider.h"
#include "settings_by_level_tm_accessor.h"
#include "settings_comparer.h"
#include "settings_level_detection.h"
#include "tollenhost/task_manager.h"

namespace {

using namespace dremo_settings_compatibility;
using compatibility_layer::SettingsComparer;
using qorhost::Ref;
using tollenhost::ProfileBuilder;
namespace ObjectsScan = orvo::ObjectsScan;

// Serialization id of the scan settings, used to look up their descriptor in the provider.
constexpr uint32_t objects_scan = schema::ser_id_v<ObjectsScan::Settings>;
// Settings type handed to every level query and accessor in these tests.
constexpr SettingsType level_settings{5};

class SettingsLevels : public ProductStructuresTest {
 protected:
  // The services are registered before any test asks the locator for them. The "Scan_Objects"
  // profile of type "ods" is the record that the policy and accessor tests read and rewrite.
  SettingsLevels() {
    locator_->provide(ISensitiveDataCrypto::iid, crypto_.get());
    locator_->provide(IDataProtection::iid, protection_.get());
    locator_->provide(ITaskManagerProvider::iid, task_managers_.get());
    tm_.add(ProfileBuilder("Scan_Objects", "ods"));
  }

  // Builds a default structure from the descriptor of serId, allocated with the host's allocator;
  // the lookup result is checked but does not stop the test.
  template <typename T>
  qor::any_struct_t Make(uint32_t serId) {
    const qor::StructDescriptor* descriptor = nullptr;
    EXPECT_EQ(provider_->FindDescriptor(serId, &descriptor), 0);
    qor::any_struct_t holder;
    holder.emplace(descriptor, host_.allocator.get());
    return holder;
  }
  // Valid only for holders built from objects_scan, since it casts the held object without
  // checking.
  static ObjectsScan::Settings& Scan(qor::any_struct_t& holder) {
    return *static_cast<ObjectsScan::Settings*>(holder.object());
  }

  CatalogueHost host_{locator_, provider_};
  Ref<qorhost::SensitiveDataCrypto> crypto_ = Ref<qorhost::SensitiveDataCrypto>::make();
  Ref<qorhost::DataProtection> protection_ = Ref<qorhost::DataProtection>::make();
  tollenhost::TaskManager tm_;
  Ref<qorhost::TaskManagerProvider> task_managers_ = Ref<qorhost::TaskManagerProvider>::make(&tm_);
};

// Each row changes one field of the settings and compares them with an untouched preset. Mandatory
// and lock flags and the enabled field leave them equal, while a changed value, enum or vector
// length makes them differ.
TEST_F(SettingsLevels, SettingsMatchAPresetWhenOnlyFlagsOrLevelIndependentFieldsDiffer) {
  const struct {
    const char* name;
    std::function<void(ObjectsScan::Settings&)> change;
    bool equal;
  } rows[] = {
      {"nothing", [](ObjectsScan::Settings&) {}, true},
      {"a mandatory flag", [](ObjectsScan::Settings& s) { s.heuristicEnabled.QXPOLV_Mnd = true; }, true},
      {"a lock flag", [](ObjectsScan::Settings& s) { s.backgroundMode.QXPOLV_ValLck = true; }, true},
      {"the level-independent top field", [](ObjectsScan::Settings& s) { s.enabled.QXPOLV_Val = true; }, true},
      {"a value", [](ObjectsScan::Settings& s) { s.heuristicEnabled.QXPOLV_Val = false; }, false},
      {"an enum value", [](ObjectsScan::Settings& s) { s.heuristicLevel.QXPOLV_Val = 2; },
       false},
      {"the count of a vector", [](ObjectsScan::Settings& s) { s.scanScope.QXPOLV_Val.emplace_back(); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Fresh structures for every row, so that the changes of earlier rows do not carry over.
    qor::any_struct_t preset = Make<ObjectsScan::Settings>(objects_scan);
    qor::any_struct_t settings = Make<ObjectsScan::Settings>(objects_scan);
    row.change(Scan(settings));
    EXPECT_EQ(SettingsComparer::CompareSettings(locator_.get(), settings, preset), row.equal);
  }
}

// Mismatched kinds, or an empty holder, answer false without tracing anything at level 300.
TEST_F(SettingsLevels, StructuresOfDifferentKindsNeverMatch) {
  const qor::any_struct_t scan = Make<ObjectsScan::Settings>(objects_scan);
  const qor::any_struct_t amsi = Make<orvo::AMSI::Settings>(schema::ser_id_v<orvo::AMSI::Settings>);
  EXPECT_FALSE(SettingsComparer::CompareSettings(locator_.get(), scan, amsi));
  EXPECT_FALSE(SettingsComparer::CompareSettings(locator_.get(), qor::any_struct_t(), scan));
  EXPECT_TRUE(host_.tracer->texts(300).empty());
}

// Settings that could not be compared, or a policy state that could not be asked, for lack of
// memory are a failure of the caller's request: never "different" nor "no policy", which would
// answer a level the product does not have. Any other failure is traced and answered so.
TEST_F(SettingsLevels, LackOfMemoryFailsTheComparisonAndThePolicyQuery) {
  const qor::any_struct_t settings = Make<ObjectsScan::Settings>(objects_scan);
  // Every level's preset is the settings themselves, so the comparison alone would answer level 0.
  const auto same = [&](uint32_t) { return settings; };
  const auto compare = [&] { return SettingsComparer::CompareSettings(locator_.get(), settings, settings); };
  const auto level = [&] {
    return compatibility_layer::GetLevelBySettings(locator_.get(), settings, level_settings, same);
  };
  const auto policyState = Ref<qorhost::PolicyState>::make(0);
  const struct {
    const char* name;
    uint32_t iid;
    std::function<void(qor::result_t)> fail;
    std::function<bool()> call;
    bool answered;
  } rows[] = {
      {"the metainfo provider of the comparison", qor::IMetaInfoProvider::iid,
       [&](qor::result_t code) { locator_->fail(qor::IMetaInfoProvider::iid, code); }, compare, false},
      {"the policy state service", IPolicyState::iid,
       [&](qor::result_t code) { locator_->fail(IPolicyState::iid, code); }, [&] { return level() == 0; }, true},
      {"the policy state's answer", IPolicyState::iid,
       [&](qor::result_t code) {
         // The policy state service is present, but its query answers the given code.
         policyState->answer(code);
         locator_->provide(IPolicyState::iid, policyState.get());
       },
       [&] { return level() == 0; }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The service is saved here and restored at the end of the row, so a failure injected for one
    // row does not reach the next.
    const qorhost::ServiceLocator::Saved saved = locator_->save(row.iid);
    // Out of memory must come out as std::bad_alloc rather than as an answer.
    row.fail(qor::results::out_of_memory);
    EXPECT_THROW(row.call(), std::bad_alloc);
    // Cleared so that the trace check below sees only the no_interface run.
    host_.tracer->clear();
    // Any other failure is answered: the comparison gives false, and the level query gives 0.
    row.fail(qor::results::no_interface);
    EXPECT_EQ(row.call(), row.answered);
    EXPECT_FALSE(host_.tracer->texts(300).empty());
    locator_->restore(row.iid, saved);
  }
}

// The callback returns the settings unchanged only for level `matching` and with backgroundMode
// flipped for every other level. The search asks levels from 0 upward and stops at the first
// match. For example, matching 2 asks 0, 1 and 2, which is three calls. Matching 3 asks only 0, 1
// and 2, none of which match, and so answers 3.
TEST_F(SettingsLevels, TheComparisonAnswersTheFirstMatchingLevelElseThree) {
  qor::any_struct_t settings = Make<ObjectsScan::Settings>(objects_scan);
  for (const uint32_t matching : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(matching);
    std::vector<uint32_t> asked;
    const auto adjust = [&](uint32_t level) {
      asked.push_back(level);
      qor::any_struct_t adjusted = settings;
      if (level != matching) Scan(adjusted).backgroundMode.QXPOLV_Val = true;
      return adjusted;
    };
    EXPECT_EQ(compatibility_layer::FindLevelByComparison(locator_.get(), settings, adjust), matching);
    EXPECT_EQ(asked.size(), matching == 3 ? 3u : matching + 1);
  }
  // A throwing callback propagates its exception out of the search.
  const auto failing = [](uint32_t) -> qor::any_struct_t { throw qor::ResultCodeException(qor::results::not_found); };
  EXPECT_THROW(compatibility_layer::FindLevelByComparison(locator_.get(), settings, failing), qor::ResultCodeException);
  const auto same = [&](uint32_t) { return settings; };
  // A search after the failure still works and answers 0.
  EXPECT_EQ(compatibility_layer::FindLevelByComparison(locator_.get(), settings, same), 0u)
      << "the guard was released by the failure";
}

// With an active policy (state 0) whose "level" field is mandatory, the product level maps
// straight to an answer and the callback is never called: 2 gives 1, -2 gives 4, and 1 or 7 give
// 3. A field that is not mandatory, or state 1, falls back to the comparison, which answers 0
// here.
TEST_F(SettingsLevels, AnActivePolicyGivesItsMandatoryLevel) {
  const auto facade = Ref<ListingFacade>::make();
  facade->ids = {objects_scan};
  facade->profiles = {ProfileInfo(qor::string8_t("Scan_Objects"), qor::string8_t("ods"), true, false)};
  locator_->provide(ISettingsCompatibilityFacade::iid, facade.get());
  const qor::any_struct_t settings = Make<ObjectsScan::Settings>(objects_scan);
  const struct {
    const char* name;
    uint32_t state;
    int32_t productLevel;
    bool mandatory;
    uint32_t expected;
    bool compared;
  } rows[] = {
      {"level 2", 0, 2, true, 1, false},         {"level -2", 0, -2, true, 4, false},
      {"level 1", 0, 1, true, 3, false},         {"level 7", 0, 7, true, 3, false},
      {"not mandatory", 0, 2, false, 0, true},   {"no active policy", 1, 2, true, 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    locator_->provide(IPolicyState::iid, Ref<qorhost::PolicyState>::make(row.state).get());
    const auto stored = tm_.profile("Scan_Objects");
    cTmProfileSettings& record = stored->m_settings;
    record.m_level = row.productLevel;
    // Sets or clears the mandatory bit of the "level" field in the stored record.
    record.m_mandatoryMask.Set(record.FindFieldIndexByName("level"), row.mandatory);
    // Writes the record back so that the level query reads the row's values.
    tm_.SetProfileInfo("Scan_Objects", stored.get(), 0, 0);
    bool compared = false;
    const auto adjust = [&](uint32_t) {
      compared = true;
      return settings;
    };
    EXPECT_EQ(compatibility_layer::GetLevelBySettings(locator_.get(), settings, level_settings, adjust), row.expected);
    EXPECT_EQ(compared, row.compared);
  }

  // Without a policy state service, the query falls back to the comparison and traces the missing
  // service.
  locator_->remove(IPolicyState::iid);
  const auto same = [&](uint32_t) { return settings; };
  EXPECT_EQ(compatibility_layer::GetLevelBySettings(locator_.get(), settings, level_settings, same), 0u);
  EXPECT_FALSE(host_.tracer->texts(300).empty()) << "a host without policy state is traced, not answered";

  locator_->provide(IPolicyState::iid, Ref<qorhost::PolicyState>::make(0).get());
  // An empty id list makes the query throw eNotSupportedOrNotInstalled.
  facade->ids = {};
  try {
    compatibility_layer::GetLevelBySettings(locator_.get(), settings, level_settings, same);
    ADD_FAILURE() << "nothing thrown";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), error_codes::eNotSupportedOrNotInstalled);
  }
  locator_->remove(ISettingsCompatibilityFacade::iid);
}

// Maps each accessor level to the product level passed as flags to GetSettingsByLevel: 0 to 0, 1
// to 2, 2 to 3, 4 to -2, and 3 or 9 to 1.
TEST_F(SettingsLevels, TheAccessorReadsThePresetOfItsLevelOnEveryReadAndNeverWrites) {
  const DependentProfiles profiles = {ProfileInfo(qor::string8_t("Scan_Objects"), qor::string8_t("ods"), true, false)};
  const struct {
    uint32_t level;
    int32_t productLevel;
  } rows[] = {{0, 0}, {1, 2}, {2, 3}, {4, -2}, {3, 1}, {9, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level);
    compatibility_layer::SettingsByLevelAccessor accessor(row.level, locator_.get(), level_settings, profiles, &tm_,
                                                          true);
    const auto before = tm_.calls().size();
    // The call is told to answer 0; the not_found caught below is still accepted.
    tm_.fail("GetSettingsByLevel", 0);
    cTmProfileInfo* first = nullptr;
    try {
      first = &accessor[qor::string8_t("Scan_Objects")];
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_EQ(e.result(), qor::results::not_found) << "the stand-in has no preset of the level";
    }
    static_cast<void>(first);
    // Only the calls made after `before` are gathered, and exactly one read with the row's product
    // level must appear.
    std::vector<int32_t> levels;
    for (size_t i = before; i < tm_.calls().size(); ++i)
      if (tm_.calls()[i].operation == "GetSettingsByLevel") levels.push_back(static_cast<int32_t>(tm_.calls()[i].flags));
    EXPECT_EQ(levels, std::vector<int32_t>{row.productLevel});
  }

  // The switch is set on the cached record before the preset is asked for.
  for (const bool switchOn : {true, false}) {
    compatibility_layer::SettingsByLevelAccessor accessor(5, locator_.get(), level_settings, profiles, &tm_, switchOn);
    // With the preset read failing, the subscript throws.
    tm_.fail("GetSettingsByLevel", qor::results::not_found);
    EXPECT_THROW(accessor[qor::string8_t("Scan_Objects")], qor::CheckResultFailedException);
    tm_.fail("GetSettingsByLevel", 0);
    // The base class's subscript returns the cached record, whose enabled field reflects the
    // accessor's switch.
    EXPECT_EQ(accessor.LegacySettingsFacade::operator[](qor::string8_t("Scan_Objects")).m_settings.m_enabled,
              switchOn ? 1u : 0u);
  }

  // The accessor refuses both writes with not_supported.
  compatibility_layer::SettingsByLevelAccessor accessor(1, locator_.get(), level_settings, profiles, &tm_, true);
  for (const auto& refused : std::vector<std::function<void()>>{
           [&] { accessor.SaveChanges(); }, [&] { accessor.EnsureTaskExists(Task::Header()); }}) {
    try {
      refused();
      ADD_FAILURE() << "nothing thrown";
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_EQ(e.result(), qor::results::not_supported);
    }
  }
}

}  // namespace
