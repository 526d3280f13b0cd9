/*
 * Loads setmorph and checks how the facade class's factory builds an ISettingsCompatibilityFacade
 * from the locator's services. The task-manager provider is asked once and released, the text
 * provider is kept, and an offered customizer makes the result a decorator that holds the
 * customizer and the facade. Each fault tested (a host service that is missing or fails, a failed
 * allocation, a null task manager) must give a result, leave out null and keep no reference.
 * TearDown checks that every count is back to its baseline. A last test checks the
 * settings-manager factory class on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "components/compatibility_layer/settings_manager_factory.h"
#include "hostenv/win32_controls.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/localized_text_provider.h"
#include "qorhost/module_loader.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/settings_customizer.h"
#include "qorhost/task_manager_provider.h"
#include "qorhost/tracer.h"
#include "schema/structures.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::ISettingsManagerFactory;
using dremo_settings_compatibility::SettingsType;
using qorhost::Ref;

// Class ids handed to get_object_factory.
constexpr uint32_t facade_class = 0xb2559cea;
constexpr uint32_t settings_manager_factory_class = 0xc4039a24;
// Start of the creation function's first trace when it fails.
constexpr const char* factory_prefix = "[dremo_settings_compatibility::SettingsCompatibilityFacadeFactory] ";

// The address of this char is handed out as the root and as the task manager; the operations
// called here refuse their arguments before the task manager is asked anything.
char token;
TollenTaskManager* const task_manager = reinterpret_cast<TollenTaskManager*>(&token);

// A host with every service that the facade's construction asks for.
struct FacadeHost {
  Ref<qorhost::ServiceLocator> locator = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator = Ref<qorhost::CountingAllocator>::make();
  Ref<qorhost::RootProvider> roots = Ref<qorhost::RootProvider>::make(reinterpret_cast<tollen::Root*>(&token));
  Ref<qorhost::TaskManagerProvider> task_managers = Ref<qorhost::TaskManagerProvider>::make(task_manager);
  Ref<qorhost::LocalizedTextProvider> texts = Ref<qorhost::LocalizedTextProvider>::make();
  Ref<qorhost::SettingsCustomizer> customizer = Ref<qorhost::SettingsCustomizer>::make();

  // The customizer is left out, so each test decides whether it is offered.
  FacadeHost() {
    locator->provide(qor::ITracer::iid, tracer.get());
    locator->provide(qor::IAllocator::iid, allocator.get());
    locator->provide(IGRootProvider::iid, roots.get());
    locator->provide(ITaskManagerProvider::iid, task_managers.get());
    locator->provide(ILocalizedTextProvider::iid, texts.get());
  }
};

class FacadeCreation : public testing::Test {
 protected:
  // host_ is declared before module_, so the host exists before loading and outlives the module.
  FacadeCreation() : module_(std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so") {}

  // If this fails, factory_ stays null and TearDown skips its release.
  void SetUp() override { ASSERT_EQ(module_.get_object_factory(host_.locator.get(), facade_class, &factory_), 0); }

  void TearDown() override {
    // 0 turns failure injection off, as after each injected failure below, so teardown runs with
    // normal allocation.
    hostenv::win32::heap_fail_nth_allocation(0);
    if (factory_) {
      EXPECT_EQ(factory_->Release(), 0u);
    }
    EXPECT_EQ(module_.can_unload(), 0) << "every object of the module is gone";
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
    EXPECT_EQ(host_.allocator->live_blocks(), 0);
    // 2 is the count of a service the locator holds: the member's reference and the locator's. The
    // customizer has only 1 when it was never offered.
    EXPECT_EQ(host_.task_managers->references(), 2u);
    EXPECT_EQ(host_.texts->references(), 2u);
    EXPECT_EQ(host_.customizer->references(), customizer_offered_ ? 2u : 1u);
    EXPECT_EQ(host_.locator->references(), 1u);
  }

  void OfferCustomizer() {
    host_.locator->provide(ISettingsCustomizer::iid, host_.customizer.get());
    customizer_offered_ = true;
  }

  ISettingsCompatibilityFacade* Create() {
    void* out = nullptr;
    // Expects success and returns whatever the factory wrote.
    EXPECT_EQ(factory_->CreateInstance(host_.locator.get(), ISettingsCompatibilityFacade::iid, &out), 0);
    return static_cast<ISettingsCompatibilityFacade*>(out);
  }

  // The operations reach the facade's own work: these refuse their argument before the task
  // manager (a bare token here) is asked anything.
  static void ExpectArgumentsRefused(ISettingsCompatibilityFacade* facade) {
    // An empty name, the argument both operations refuse.
    const qor::string8_t nameless;
    qor::bool_t supported = false;
    dremo_settings_compatibility::TaskInfo info;
    EXPECT_EQ(facade->IsSupportedTaskStatistics(nameless, &supported), qor::results::invalid_argument);
    EXPECT_EQ(facade->GetTaskInfoByProfileName(nameless, &info), qor::results::invalid_argument);
  }

  FacadeHost host_;
  qorhost::Module module_;
  // Taken once the module is loaded: its static data stay until it is unloaded.
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  qor::IObjectFactory* factory_ = nullptr;
  bool customizer_offered_ = false;
};

TEST_F(FacadeCreation, WithoutACustomizerTheFacadeItselfIsAnswered) {
  ISettingsCompatibilityFacade* facade = Create();
  ASSERT_NE(facade, nullptr);
  void* same = nullptr;
  // Querying id 0 answers the facade itself and adds a reference, which is released at once.
  ASSERT_EQ(facade->QueryInterface(0, &same), 0);
  EXPECT_EQ(same, facade);
  facade->Release();
  void* other = &same;
  // Without a customizer the object is the bare facade, which does not answer the settings-manager
  // factory's id.
  EXPECT_EQ(facade->QueryInterface(ISettingsManagerFactory::iid, &other), qor::results::no_interface);
  EXPECT_EQ(other, &same);

  EXPECT_EQ(host_.task_managers->calls(), 1u);
  EXPECT_EQ(host_.task_managers->references(), 2u) << "the provider is released after the call";
  EXPECT_EQ(host_.texts->references(), 3u) << "the facade keeps the text provider";
  // The customizer is asked for once even though the locator has none.
  EXPECT_EQ(host_.locator->requests(ISettingsCustomizer::iid), 1u);
  ExpectArgumentsRefused(facade);
  // The facade and the class factory are still alive.
  EXPECT_EQ(module_.can_unload(), 1);
  EXPECT_EQ(facade->Release(), 0u);
}

TEST_F(FacadeCreation, WithACustomizerTheDecoratorHoldsItAndReleasesTheFacadeWhenItGoes) {
  OfferCustomizer();
  ISettingsCompatibilityFacade* decorator = Create();
  ASSERT_NE(decorator, nullptr);
  void* same = nullptr;
  ASSERT_EQ(decorator->QueryInterface(0, &same), 0);
  EXPECT_EQ(same, decorator);
  decorator->Release();
  // 3 means the baseline 2 plus the one the decorator keeps; TearDown later checks both counts
  // back at 2.
  EXPECT_EQ(host_.customizer->references(), 3u) << "the decorator keeps the customizer";
  EXPECT_EQ(host_.texts->references(), 3u) << "the facade inside keeps the text provider";
  ExpectArgumentsRefused(decorator);
  EXPECT_EQ(decorator->Release(), 0u);
  EXPECT_EQ(module_.can_unload(), 1) << "the class factory is still alive";
}

TEST_F(FacadeCreation, ACustomizerLookUpThatFailsCountsAsNoCustomizer) {
  // The lookup answers access_denied; creation still succeeds and nothing is traced at level 300.
  host_.locator->fail(ISettingsCustomizer::iid, qor::results::access_denied);
  ISettingsCompatibilityFacade* facade = Create();
  ASSERT_NE(facade, nullptr);
  EXPECT_TRUE(host_.tracer->texts(300).empty());
  facade->Release();
}

TEST_F(FacadeCreation, FailuresOfTheHostServicesAreAnsweredAndTracedByTheCreationFunction) {
  const struct {
    const char* name;
    void (*configure)(FacadeHost&);
    qor::result_t expected;
  } rows[] = {
      {"no task-manager provider", [](FacadeHost& h) { h.locator->remove(ITaskManagerProvider::iid); },
       qor::results::not_found},
      {"task-manager provider refused", [](FacadeHost& h) {
         h.locator->fail(ITaskManagerProvider::iid, qor::results::access_denied);
       }, qor::results::access_denied},
      {"task-manager provider missing despite success",
       [](FacadeHost& h) { h.locator->succeed_with_null(ITaskManagerProvider::iid); }, qor::results::no_interface},
      {"GetTaskManager fails", [](FacadeHost& h) { h.task_managers->fail(qor::results::invalid_argument); },
       qor::results::invalid_argument},
      {"no text provider", [](FacadeHost& h) { h.locator->remove(ILocalizedTextProvider::iid); },
       qor::results::not_found},
      {"text provider missing despite success",
       [](FacadeHost& h) { h.locator->succeed_with_null(ILocalizedTextProvider::iid); }, qor::results::not_found},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FacadeHost host;
    row.configure(host);
    // Read before the call, because creation must leave it unchanged.
    const uint32_t text_references = host.texts->references();
    void* out = nullptr;
    EXPECT_EQ(factory_->CreateInstance(host.locator.get(), ISettingsCompatibilityFacade::iid, &out), row.expected);
    EXPECT_EQ(out, nullptr);
    const auto traced = host.tracer->texts(300);
    // Two traces: the creation function's, then one starting with "ObjectClsid2Factory".
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0].rfind(factory_prefix, 0), 0u) << traced[0];
    EXPECT_EQ(traced[1].rfind("ObjectClsid2Factory", 0), 0u) << traced[1];
    EXPECT_EQ(host.locator->references(), 1u);
    EXPECT_EQ(host.texts->references(), text_references) << "nothing is kept";
  }
}

TEST_F(FacadeCreation, ASuccessWithoutATaskManagerFailsAsACheckWithoutCode) {
  FacadeHost host;
  // A provider whose task manager is null.
  auto empty = Ref<qorhost::TaskManagerProvider>::make(nullptr);
  host.locator->provide(ITaskManagerProvider::iid, empty.get());
  void* out = nullptr;
  // The provider is asked once, and the null answer gives this result instead of a crash.
  EXPECT_EQ(factory_->CreateInstance(host.locator.get(), ISettingsCompatibilityFacade::iid, &out),
            qor::results::exception_without_result);
  EXPECT_EQ(empty->calls(), 1u);
  ASSERT_FALSE(host.tracer->texts(300).empty());
  EXPECT_EQ(host.tracer->texts(300)[0].rfind(factory_prefix, 0), 0u);
}

TEST_F(FacadeCreation, AnObjectThatCannotBeAllocatedLeavesNothingBehind) {
  OfferCustomizer();
  // The settings-manager factory, the facade and the decorator, in that order.
  for (uint64_t n : {1u, 2u, 3u}) {
    SCOPED_TRACE(n);
    void* out = nullptr;
    // Fails the nth heap allocation of this creation: n of 1, 2 and 3 hit each object in the order
    // given above.
    hostenv::win32::heap_fail_nth_allocation(n);
    EXPECT_EQ(factory_->CreateInstance(host_.locator.get(), ISettingsCompatibilityFacade::iid, &out),
              qor::results::out_of_memory);
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(module_.can_unload(), 1) << "only the class factory is alive";
    // Back at 2 after every failed step, so no partly built object keeps the customizer or texts.
    EXPECT_EQ(host_.customizer->references(), 2u);
    EXPECT_EQ(host_.texts->references(), 2u);
  }
}

TEST(SettingsManagerFactoryClass, AnswersItsInterfaceAndLeavesNoObjectForOtherIds) {
  FacadeHost host;
  // Taken before the module loads in the inner scope, so after the scope ends the unload must
  // return everything.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  {
    const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so");
    qor::IObjectFactory* factory = nullptr;
    ASSERT_EQ(module.get_object_factory(host.locator.get(), settings_manager_factory_class, &factory), 0);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(host.locator.get(), ISettingsManagerFactory::iid, &out), 0);
    auto* managers = static_cast<ISettingsManagerFactory*>(out);
    void* same = nullptr;
    ASSERT_EQ(managers->QueryInterface(0, &same), 0);
    EXPECT_EQ(same, managers);
    EXPECT_EQ(managers->Release(), 1u);
    // The settings-manager factory object holds one reference to the locator until it is released.
    EXPECT_EQ(host.locator->references(), 2u) << "the factory object keeps the locator";
    EXPECT_EQ(managers->Release(), 0u);
    EXPECT_EQ(host.locator->references(), 1u);

    void* none = nullptr;
    // This class's factory does not make facades.
    EXPECT_EQ(factory->CreateInstance(host.locator.get(), ISettingsCompatibilityFacade::iid, &none),
              qor::results::no_interface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
    // Releasing the factory leaves the module unloadable.
    EXPECT_EQ(module.can_unload(), 0);
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

}  // namespace
