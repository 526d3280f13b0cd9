/*
 * Tests the get, apply and adjust-to-level functors, each built from an id's converter traits and
 * a recording fake converter whose calls and hooks live in fakes::log, plus the three
 * profile-access contexts they hand to converters. Get must read through a read-only context and
 * free its structure when the converter throws. Apply must write through a saving context, turn
 * any converter failure into one fixed result with one trace record, and return the dependent
 * profiles. Adjust must apply without saving and then read the store back. The fixture gives every
 * test a File_Monitoring profile in store_.
 */
#include "settings_functors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager_fixture.h"
#include "qorhost/sensitive_data_policy.h"

namespace {

using dremo_settings_compatibility::ConverterTraitsOf;
using dremo_settings_compatibility::IProfileSettingsAccess;
using dremo_settings_compatibility::NonSavingProfileSettingsAccess;
using dremo_settings_compatibility::ReadOnlyProfileSettingsAccess;
using dremo_settings_compatibility::SavingProfileSettingsAccess;
using fakes::Call;

// Each alias pairs the real traits of an id with the fake converter, so the converter's behaviour
// comes from the fakes::log hooks.
template <uint32_t Id>
using Get = dremo_settings_compatibility::GetSettingsFunctor<ConverterTraitsOf<Id>, fakes::RecordingConverterFor<Id>>;
template <uint32_t Id>
using Apply = dremo_settings_compatibility::ApplySettingsFunctor<ConverterTraitsOf<Id>, fakes::RecordingConverterFor<Id>>;
template <uint32_t Id>
using Adjust =
    dremo_settings_compatibility::AdjustSettingsToLevelFunctor<ConverterTraitsOf<Id>, fakes::RecordingConverterFor<Id>>;

constexpr uint32_t file_av = 0xa33d34e0;
constexpr uint32_t objects_scan = 0x09cd4838;
constexpr uint32_t trusted_zone = 0x9bcb0c27;

const qor::string8_t profile_name("File_Monitoring");

// Throws a check failure with a fixed file and line, letting tests tell whether that exception
// passes through unchanged or is replaced.
void ThrowCheckFailed(uint32_t, IProfileSettingsAccess&) { throw qor::CheckFailedException("converter", 12); }

class SettingsFunctors : public ManagerTest {
 protected:
  // Touching the map entry creates an empty File_Monitoring profile, which the hooks open by
  // profile_name.
  SettingsFunctors() { store_.profiles["File_Monitoring"]; }

  // A locator with the allocator and the schema but without a tracer.
  qorhost::Ref<qorhost::ServiceLocator> WithoutTracer() {
    auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
    locator->provide(qor::IAllocator::iid, host_.allocator.get());
    locator->provide(qor::IMetaInfoProvider::iid, host_.provider.get());
    return locator;
  }
};

// Get must let the converter's exception through as it is and still release what it allocated:
// some allocation happened, yet no block is live afterwards.
TEST_F(SettingsFunctors, GetPassesTheConvertersExceptionAndFreesItsStructure) {
  fakes::log.onRead = &ThrowCheckFailed;
  try {
    Get<file_av>::Call(host_.services(), store_);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), "converter");
    EXPECT_EQ(e.line(), 12);
  }
  EXPECT_GT(host_.allocator->allocations(), 0u);
  EXPECT_EQ(host_.allocator->live_blocks(), 0);
}

// A fresh provider knows no schema, so the file_av structure cannot be made; the failure must come
// as not_found before any converter exists, as the empty call log shows.
TEST_F(SettingsFunctors, GetOfAnIdTheSchemaLacksFailsBeforeTheConverterExists) {
  auto provider = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  auto locator = WithoutTracer();
  locator->provide(qor::IMetaInfoProvider::iid, provider.get());
  // The tracer is added back so that only the missing schema can cause the failure.
  locator->provide(qor::ITracer::iid, host_.tracer.get());
  try {
    Get<file_av>::Call(locator.get(), store_);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.result(), qor::results::not_found);
  }
  EXPECT_TRUE(fakes::log.calls.empty());
}

TEST_F(SettingsFunctors, GetReadsThroughAReadOnlyContext) {
  // The read hook tries to write and save; through a read-only context neither reaches the store,
  // as the empty written list and zero saves show.
  fakes::log.onRead = [](uint32_t, IProfileSettingsAccess& context) {
    context.GetProfileForWrite(profile_name);
    context.SaveChanges();
  };
  const qor::any_struct_t settings = Get<file_av>::Call(host_.services(), store_);
  // The result holds a structure of the requested id, allocated with the host's allocator.
  EXPECT_EQ(settings.get_anyptr().serId, file_av);
  EXPECT_EQ(settings.allocator(), host_.allocator.get());
  EXPECT_TRUE(store_.written.empty());
  EXPECT_EQ(store_.saves, 0u);
}

TEST_F(SettingsFunctors, ApplyFailureIsOneRecordUnderTheFunctorsPrefixAndConversionFailed) {
  // Each row expects the trace to start with the functor's full template name in brackets; the two
  // converters differ in being a struct or a class.
  const struct {
    uint32_t id;
    std::string prefix;
  } rows[] = {
      {file_av,
       "[dremo_settings_compatibility::ApplySettingsFunctor<struct dremo_settings_compatibility::ConverterTraits<struct "
       "dremo_settings_compatibility::orvo::FileAntivirusSettingsConverter> >::Call] "},
      {objects_scan,
       "[dremo_settings_compatibility::ApplySettingsFunctor<struct dremo_settings_compatibility::ConverterTraits<class "
       "dremo_settings_compatibility::orvo::ObjectsScanSettingsConverter> >::Call] "},
  };
  fakes::log.onApply = &ThrowCheckFailed;
  for (const auto& row : rows) {
    host_.tracer->clear();
    const qor::any_struct_t settings = Hold(row.id);
    try {
      if (row.id == file_av) {
        Apply<file_av>::Call(host_.services(), settings, store_);
      } else {
        Apply<objects_scan>::Call(host_.services(), settings, store_);
      }
      ADD_FAILURE() << "no exception";
    } catch (const qor::ResultCodeException& e) {
      // Whatever the converter threw, apply reports result 0xA07F0001 with an empty message.
      EXPECT_EQ(e.result(), qor::make_result(0xA07F0001));
      EXPECT_TRUE(e.message().empty());
    }
    // Exactly one level-300 record is expected, and it must start with the prefix followed by a
    // blank.
    const std::vector<std::string> failures = host_.tracer->texts(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(row.prefix + " ", 0), 0u) << failures[0];
  }
}

TEST_F(SettingsFunctors, ApplyWithoutTracerFailsWithConversionFailedAndTracesNothing) {
  // Without a tracer apply still fails with the same result: the log shows the converter was made
  // but never asked to apply, and the host tracer gets no record.
  const auto locator = WithoutTracer();
  const qor::any_struct_t settings = Hold(file_av);
  try {
    Apply<file_av>::Call(locator.get(), settings, store_);
    ADD_FAILURE() << "no exception";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), qor::make_result(0xA07F0001));
  }
  EXPECT_EQ(fakes::log.calls, (std::vector<Call>{{file_av, "make"}}));
  EXPECT_TRUE(host_.tracer->records().empty());
}

TEST_F(SettingsFunctors, ApplyWritesThroughTheStoreAndAnswersTheDependentProfiles) {
  // Adds a Product profile so the apply hook can open it for write.
  store_.profiles["Product"];
  fakes::log.onApply = [](uint32_t, IProfileSettingsAccess& context) {
    context.GetProfileForWrite(qor::string8_t("Product"));
    context.SaveChanges();
  };
  const auto profiles = Apply<trusted_zone>::Call(host_.services(), Hold(trusted_zone), store_);
  EXPECT_EQ(store_.written, std::vector<std::string>{"Product"});
  EXPECT_EQ(store_.saves, 1u) << "the saving context passes a save on";
  // The answer is trusted_zone's three dependent profiles in list order, none required, on a
  // vector with a null allocator.
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles.get_allocator().get(), nullptr);
  const char* const names[] = {"Product", "TrustedZoneTask", "ApplicationManager"};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(profiles[i].name.data(), profiles[i].name.size()), names[i]);
    EXPECT_FALSE(profiles[i].required);
  }
}

TEST_F(SettingsFunctors, AdjustWritesWithoutSavingAndReadsTheStoreBack) {
  // Notes, for each read, whether the context given was the read-only one.
  std::vector<bool> readsThroughReadOnlyContext;
  fakes::log.onApply = [](uint32_t, IProfileSettingsAccess& context) {
    context.GetProfileForWrite(profile_name);
    context.SaveChanges();
  };
  fakes::log.onRead = [&](uint32_t, IProfileSettingsAccess& context) {
    readsThroughReadOnlyContext.push_back(dynamic_cast<ReadOnlyProfileSettingsAccess*>(&context) != nullptr);
    // The read sees the very record the apply step wrote, so adjust reads the store back rather
    // than a copy.
    EXPECT_EQ(&context[profile_name], &store_.profiles["File_Monitoring"]);
  };
  // Adjust makes a converter and applies, then makes a second converter and reads; the save asked
  // for by the apply hook is dropped, so saves stay zero while the write is recorded.
  const qor::any_struct_t adjusted = Adjust<file_av>::Call(host_.services(), Hold(file_av), store_);
  EXPECT_EQ(adjusted.get_anyptr().serId, file_av);
  EXPECT_EQ(store_.written, std::vector<std::string>{"File_Monitoring"});
  EXPECT_EQ(store_.saves, 0u);
  EXPECT_EQ(fakes::log.calls,
            (std::vector<Call>{{file_av, "make"}, {file_av, "apply"}, {file_av, "make"}, {file_av, "read"}}));
  EXPECT_EQ(readsThroughReadOnlyContext, std::vector<bool>{true});
}

TEST_F(SettingsFunctors, AdjustPassesAWriteFailureAsConversionFailed) {
  // A failure in the apply step ends adjust with result 0xA07F0001, and no second converter or
  // read follows.
  fakes::log.onApply = &ThrowCheckFailed;
  try {
    Adjust<file_av>::Call(host_.services(), Hold(file_av), store_);
    ADD_FAILURE() << "no exception";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), qor::make_result(0xA07F0001));
  }
  EXPECT_EQ(fakes::log.calls, (std::vector<Call>{{file_av, "make"}, {file_av, "apply"}}));
}

using ProfileContexts = ManagerTest;

TEST_F(ProfileContexts, EachContextForwardsOnlyWhatItMayAndNeverStoresObjects) {
  cTmProfileInfo& record = store_.profiles["File_Monitoring"];
  store_.legacy = false;
  ReadOnlyProfileSettingsAccess readOnly(store_);
  NonSavingProfileSettingsAccess nonSaving(store_, store_);
  SavingProfileSettingsAccess saving(store_, store_, store_);
  // Each row names a context, whether fetching for write is recorded in the store, and how many
  // saves SaveChanges passes on.
  const struct {
    IProfileSettingsAccess* context;
    bool writes;
    unsigned saves;
  } rows[] = {{&readOnly, false, 0}, {&nonSaving, true, 0}, {&saving, true, 1}};
  auto object = qorhost::Ref<qorhost::SensitiveDataPolicy>::make();
  for (const auto& row : rows) {
    store_.written.clear();
    store_.saves = 0;
    EXPECT_FALSE(row.context->IsLegacyStorage());
    EXPECT_TRUE(row.context->IsProfileExist(profile_name));
    EXPECT_FALSE(row.context->IsProfileExist(qor::string8_t("Missing")));
    // Every context gives the same record for write and for plain access; only the non-saving and
    // saving ones note the write.
    EXPECT_EQ(&row.context->GetProfileForWrite(profile_name), &record);
    EXPECT_EQ(&(*row.context)[profile_name], &record);
    EXPECT_EQ(store_.written.size(), row.writes ? 1u : 0u);
    row.context->SaveChanges();
    EXPECT_EQ(store_.saves, row.saves);
    // No context has a task context; after StoreObject the object's count is back to 1 and nothing
    // lands in store_.stored.
    EXPECT_EQ(row.context->GetTaskContext(), nullptr);
    row.context->StoreObject(qor::string8_t("task"), qor::objptr_t<qor::IObject>(object.get()));
    EXPECT_EQ(object->references(), 1u) << "the object is released once";
    EXPECT_TRUE(store_.stored.empty());
  }
}

TEST_F(ProfileContexts, TheStoresExceptionsPassUnchanged) {
  // A missing profile raises the store's missing_profile result through the read-only context
  // unchanged.
  ReadOnlyProfileSettingsAccess readOnly(store_);
  try {
    readOnly[qor::string8_t("Missing")];
    ADD_FAILURE() << "no exception";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), ProfileStore::missing_profile);
  }
  // Setting store_.failure makes the store fail; the saving context lets that exception out of
  // both SaveChanges and IsProfileExist.
  store_.failure = qor::results::access_denied;
  SavingProfileSettingsAccess saving(store_, store_, store_);
  EXPECT_THROW(saving.SaveChanges(), qor::ResultCodeException);
  EXPECT_THROW(saving.IsProfileExist(profile_name), qor::ResultCodeException);
}

}  // namespace
