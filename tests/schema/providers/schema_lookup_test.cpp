// The runtime's schema look-ups, structure creation and typed views, against the schema
// module's providers served by the host.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/exception/exception.h"
#include "qor/exception/serializable_object_error.h"
#include "qor/interfaces/meta_info.h"
#include "qor/meta/anyptr_helpers.h"
#include "qor/meta/get_struct_descriptor.h"
#include "qor/meta/settings_helper.h"
#include "qor/meta/struct_name.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"
#include "schema/anyptr_cast.h"
#include "schema/structures.h"

namespace {

using qorhost::Ref;
namespace dsc = dremo_settings_compatibility;

// Loads the schema module from the module directory and serves its providers through a host
// service locator that also offers a recording tracer and a counting allocator. It then checks how
// the runtime's descriptor look-ups, settings-object creation, structure names for traces and
// typed casts behave against those providers. Each test first calls serve to put a provider or an
// enumerator of one of the two class ids into the locator. Teardown removes both served interfaces
// before it checks that no allocator block is live and that can_unload returns 0. NullFinder
// stands in wherever a provider must succeed yet hand out nothing.
constexpr uint32_t main_class = 0x69fdebc9;
constexpr uint32_t task_class = 0x7bcd1f8d;
constexpr qor::result_t not_found = qor::make_result(0x8000004C);

// Copies the first four bytes of the named property's value into a uint32_t. A missing property
// yields a fixed sentinel, so the comparisons with the tests' expected ids fail instead of reading
// absent data.
uint32_t u32_property(const qor::exception& e, const char* name) {
  const auto* property = e.find_property(name);
  if (property == nullptr) return 0xdeadbeef;
  uint32_t value;
  std::memcpy(&value, property->value.data(), sizeof value);
  return value;
}

// A provider and enumerator of a host that answers every look-up with success and no
// descriptor.
class NullFinder final
    : public qorhost::RefCounted<NullFinder, qor::IMetaInfoProvider, qor::IMetaInfoEnumerator> {
 public:
  // Reports success while writing null into out, which the look-up helpers must treat like a
  // failed look-up.
  qor::result_t QOR_CALL FindDescriptor(uint32_t, const qor::StructDescriptor** out) override {
    *out = nullptr;
    return qor::results::ok;
  }
  // Succeeds without adding any id to the vector.
  qor::result_t QOR_CALL EnumSerIds(qor::types::vector_t<uint32_t>*) override { return qor::results::ok; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved6() override { return qor::results::not_implemented; }
};

// A host whose locator serves a provider of the schema module as its metainfo provider
// and, separately, as its metainfo enumerator.
class SchemaLookup : public ::testing::Test {
 protected:
  // Tracer and allocator are offered from construction, before any provider is created, so the
  // providers made in serve can find them through the locator they are given.
  SchemaLookup() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(qor::IAllocator::iid, allocator_.get());
  }
  // The served providers go with their services; nothing else may be left.
  void TearDown() override {
    // The served interfaces are removed first so that the blocks held by the served providers can
    // be released before the live-block count is checked.
    locator_->remove(qor::IMetaInfoProvider::iid);
    locator_->remove(qor::IMetaInfoEnumerator::iid);
    EXPECT_EQ(allocator_->live_blocks(), 0);
    EXPECT_EQ(module_.can_unload(), 0);
  }

  // Serves the provider of `clsid` under interface I.
  template <typename I>
  void serve(uint32_t clsid) {
    qor::IObjectFactory* factory = nullptr;
    // ASSERT_EQ inside this void helper returns only from serve, so a failed creation leaves the
    // test running with nothing served.
    ASSERT_EQ(module_.get_object_factory(locator_.get(), clsid, &factory), 0);
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(locator_.get(), I::iid, &object), 0);
    // The factory is needed only for this one instance.
    factory->Release();
    locator_->provide(I::iid, static_cast<I*>(object));
    // The reference from CreateInstance is dropped once the locator has the object, so the locator
    // is expected to keep its own reference.
    static_cast<I*>(object)->Release();
  }

  // Declared first, the module is destroyed last, after the locator and every object it served
  // have been released.
  qorhost::Module module_{std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so"};
  Ref<qorhost::ServiceLocator> locator_ = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator_ = Ref<qorhost::CountingAllocator>::make();
};

TEST_F(SchemaLookup, CreatesADefaultSettingsObject) {
  serve<qor::IMetaInfoProvider>(task_class);
  // The blocks the provider already holds are the baseline. The settings object must add exactly
  // one block and give it back when the holder goes out of scope.
  const int64_t provider_blocks = allocator_->live_blocks();
  {
    // The holder must record the served allocator as the owner of its object.
    const qor::anydescrptr_holder_t holder = compatibility_layer::CreateSettingsObject(locator_.get(), 0x42d08603);
    ASSERT_FALSE(holder.empty());
    EXPECT_EQ(holder.allocator(), allocator_.get());
    EXPECT_EQ(holder.get_anyptr().serId, 0x42d08603u);
    EXPECT_TRUE(static_cast<const dsc::ProfileInfo*>(holder.object())->required);
    EXPECT_EQ(allocator_->live_blocks(), provider_blocks + 1);
  }
  EXPECT_EQ(allocator_->live_blocks(), provider_blocks);
}

TEST_F(SchemaLookup, UnknownIdFailsWithTheProvidersAnswer) {
  serve<qor::IMetaInfoProvider>(task_class);
  try {
    // For an id the provider does not know, the provider's own result must reach the exception
    // unchanged.
    compatibility_layer::CreateSettingsObject(locator_.get(), 0x12345678);
    FAIL() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_STREQ(e.file(), "settings_helper");
    EXPECT_EQ(e.line(), 29);
    EXPECT_EQ(e.result(), not_found);
  }
}

TEST_F(SchemaLookup, SettingsHelpersNeedTheirServices) {
  // With nothing served the locator has no metainfo provider, so finding the descriptor throws.
  EXPECT_THROW(compatibility_layer::FindSettingsDescriptor(locator_.get(), 0x42d08603), qor::GetInterfaceException);
  serve<qor::IMetaInfoProvider>(task_class);
  // The allocator's look-up is made to fail with a chosen result. The exception must carry that
  // same result, which shows the failure comes from the allocator step and not from the
  // descriptor.
  locator_->fail(qor::IAllocator::iid, qor::make_result(0x80000046));
  try {
    compatibility_layer::CreateSettingsObject(locator_.get(), 0x42d08603);
    FAIL() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.line(), 38);
    EXPECT_EQ(e.result(), qor::make_result(0x80000046));
  }
}

TEST_F(SchemaLookup, FindsThroughTheEnumeratorWhenTheProviderDoesNotKnowTheId) {
  // The main class serves as provider and the task class as enumerator. Both ids below are
  // expected to be found, through the enumerator.
  serve<qor::IMetaInfoProvider>(main_class);
  serve<qor::IMetaInfoEnumerator>(task_class);
  const qor::StructDescriptor* const profile = qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x42d08603);
  ASSERT_NE(profile, nullptr);
  EXPECT_STREQ(profile->name, "ProfileInfo");
  EXPECT_EQ(qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x32189f19)->serId, 0x32189f19u);

  try {
    // An id that neither of them knows; the exception carries it as the qor.typeid property.
    qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x12345678);
    FAIL() << "no exception";
  } catch (const qor::exception& e) {
    EXPECT_NE(std::string(e.what()).find("This structure is not registered at meta info provider"), std::string::npos);
    EXPECT_EQ(e.line(), 63);
    EXPECT_EQ(e.result(), not_found);
    EXPECT_EQ(u32_property(e, "qor.typeid"), 0x12345678u);
  }
}

TEST_F(SchemaLookup, WithoutProviderOrEnumeratorThereIsNoMetaInfo) {
  try {
    // Nothing is served at all, and the exception's result is the one the locator gave for the
    // missing provider.
    qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x42d08603);
    FAIL() << "no exception";
  } catch (const qor::exception& e) {
    EXPECT_NE(std::string(e.what()).find("No meta info provider"), std::string::npos);
    EXPECT_STREQ(e.file(), "anyptr_helpers");
    EXPECT_EQ(e.line(), 61);
    EXPECT_EQ(e.result(), not_found) << "the locator's answer";
  }
}

TEST_F(SchemaLookup, NamesStructuresForTraces) {
  serve<qor::IMetaInfoProvider>(task_class);
  // The name with id adds the id in parentheses as eight hexadecimal digits, with the leading zero
  // kept.
  EXPECT_EQ(meta::helpers::GetStructName(locator_.get(), 0x4ab9be17), "Settings");
  EXPECT_EQ(meta::helpers::GetStructNameWithId(locator_.get(), 0x082a4191), "ScheduleUserData (0x082a4191)");
  // Cleared so that only the trace of the failed look-up below is compared.
  tracer_->clear();
  // An unknown id yields a fixed placeholder name instead of throwing, and leaves exactly one
  // trace of the failure.
  EXPECT_EQ(meta::helpers::GetStructName(locator_.get(), 0x12345678), "No name (no metainfo found)");
  EXPECT_EQ(tracer_->texts(300), std::vector<std::string>{"0x8000004c (Not found). At qor_struct_to_json(37) "});
}

// A success that hands out null is no success: each step fails as it does for a failure.
TEST_F(SchemaLookup, AServiceOrDescriptorHandedOutAsNullIsNotFound) {
  // The one NullFinder object serves in turn as provider and as enumerator.
  const Ref<NullFinder> finder = Ref<NullFinder>::make();

  // The provider finds nothing: the enumerator is asked, and finds nothing either.
  locator_->provide(qor::IMetaInfoProvider::iid, static_cast<qor::IMetaInfoProvider*>(finder.get()));
  serve<qor::IMetaInfoEnumerator>(task_class);
  // With the null-answering provider in front, the id is still found through the task-class
  // enumerator.
  EXPECT_EQ(qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x42d08603)->serId, 0x42d08603u);
  // Once the enumerator is replaced as well, no look-up can find the id, so the failure must read
  // as not registered.
  locator_->provide(qor::IMetaInfoEnumerator::iid, static_cast<qor::IMetaInfoEnumerator*>(finder.get()));
  try {
    qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x42d08603);
    FAIL() << "no exception";
  } catch (const qor::exception& e) {
    // rfind from position 0 matches only when what() starts with this text.
    EXPECT_EQ(std::string(e.what()).rfind("anyptr_helpers(63): This structure is not registered at meta info provider.",
                                          0),
              0u)
        << e.what();
    EXPECT_EQ(e.result(), not_found);
    EXPECT_EQ(u32_property(e, "qor.typeid"), 0x42d08603u);
  }
  // The locator now returns success with a null enumerator, which must read as if no provider were
  // there.
  locator_->succeed_with_null(qor::IMetaInfoEnumerator::iid);
  try {
    qor::anyptr_helpers::FindStructDescriptor(locator_.get(), 0x42d08603);
    FAIL() << "no exception";
  } catch (const qor::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("anyptr_helpers(61): No meta info provider.", 0), 0u) << e.what();
    EXPECT_EQ(e.result(), not_found);
  }

  // Traces name the structure as for any other failure.
  tracer_->clear();
  // The placeholder name followed by the id, and the same single trace as for an unknown id.
  EXPECT_EQ(meta::helpers::GetStructNameWithId(locator_.get(), 0x42d08603),
            "No name (no metainfo found) (0x42d08603)");
  EXPECT_EQ(tracer_->texts(300), std::vector<std::string>{"0x8000004c (Not found). At qor_struct_to_json(37) "});

  try {
    // Given the null-answering provider directly, GetStructDescriptor must throw the
    // serializable-object error with the not-found result.
    app_core::helpers::GetStructDescriptor(finder.get(), 0x42d08603);
    FAIL() << "no exception";
  } catch (const app_core::helpers::SerializableObjectError& e) {
    EXPECT_EQ(e.result(), not_found);
    EXPECT_EQ(e.line(), 40);
  }

  // The settings helper needs the allocator as much as the descriptor.
  serve<qor::IMetaInfoProvider>(task_class);
  // A provider that knows the id is served again, but the allocator is handed out as null. The
  // result must be not found even though the locator call succeeded.
  locator_->succeed_with_null(qor::IAllocator::iid);
  try {
    compatibility_layer::CreateSettingsObject(locator_.get(), 0x42d08603);
    FAIL() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_STREQ(e.file(), "settings_helper");
    EXPECT_EQ(e.line(), 38);
    EXPECT_EQ(e.result(), not_found);
  }
}

TEST_F(SchemaLookup, GetStructDescriptorReportsTheSerId) {
  serve<qor::IMetaInfoProvider>(task_class);
  void* provider = nullptr;
  // GetInterface hands out a reference of its own, which is released at the end of the test.
  ASSERT_EQ(locator_->GetInterface(qor::IMetaInfoProvider::iid, 0, &provider), 0);
  auto* const meta = static_cast<qor::IMetaInfoProvider*>(provider);
  EXPECT_EQ(app_core::helpers::GetStructDescriptor(meta, 0xa5876345)->serId, 0xa5876345u);
  try {
    app_core::helpers::GetStructDescriptor(meta, 0x12345678);
    // ADD_FAILURE rather than FAIL, so the test still reaches the Release below.
    ADD_FAILURE() << "no exception";
  } catch (const app_core::helpers::SerializableObjectError& e) {
    EXPECT_EQ(e.serialization_id(), 0x12345678u);
    EXPECT_EQ(e.result(), not_found);
    EXPECT_STREQ(e.file(), "get_struct_descriptor");
    EXPECT_EQ(e.line(), 40);
  }
  meta->Release();
}

TEST_F(SchemaLookup, CastsAHeldEnvelopeAndRefusesAnythingElse) {
  serve<qor::IMetaInfoProvider>(task_class);
  const qor::anydescrptr_holder_t envelope = compatibility_layer::CreateSettingsObject(locator_.get(), 0x4ab9be17);
  // The cast must hand back the held object itself, at the same address.
  dsc::Task::Settings* const settings = schema::anyptr_cast<dsc::Task::Settings>(envelope.get_anyptr());
  EXPECT_EQ(settings, envelope.object());
  EXPECT_TRUE(settings->settings.empty());

  // A default holder holds nothing, so the cast reports type 0 against the expected type.
  const qor::anydescrptr_holder_t empty;
  try {
    schema::anyptr_cast<dsc::Task::Settings>(empty.get_anyptr());
    FAIL() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.result(), qor::make_result(0x8000005D));
    EXPECT_STREQ(e.file(), "meta_info");
    EXPECT_EQ(e.line(), 23);
    EXPECT_EQ(e.message(), u"invalid type 0x0, expected type 0x4ab9be17");
  }

  const qor::anydescrptr_holder_t profile = compatibility_layer::CreateSettingsObject(locator_.get(), 0x42d08603);
  // A held object of another type is refused as well.
  EXPECT_THROW(schema::anyptr_cast<dsc::Task::Settings>(profile.get_anyptr()), qor::CheckResultFailedException);
  try {
    // Contained compares the held type with a requested id and reports the held id as qor.typeid.
    qor::anyptr_helpers::Contained(profile.get_anyptr(), 0x4ab9be17);
    FAIL() << "no exception";
  } catch (const qor::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Containted serializable doesn`t match the requested one"), std::string::npos);
    EXPECT_EQ(u32_property(e, "qor.typeid"), 0x42d08603u);
  }
}

}  // namespace
