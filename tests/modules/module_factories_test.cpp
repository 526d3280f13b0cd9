/*
 * Tests the object factory export of three loaded modules against a host made of a service locator
 * holding a recording tracer, a counting allocator and a root provider. The parameterized suites
 * walk each module's served class ids, checking the factory's QueryInterface answers and that a
 * live factory changes can_unload, and check that unserved ids answer not_implemented with a null
 * out. The SetmorphRoot tests show setmorph fetching a root from the provider before it hands out
 * any factory: it fails with the host's own code, leaves out untouched, traces each failure and
 * tries again until one fetch succeeds. The NullArguments and FactoryCreation tests check
 * invalid_argument and out_of_memory through every entry, and each test compares heap and
 * allocator block counts to catch leaks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

using qorhost::Ref;

constexpr qor::result_t not_implemented = qor::make_result(0x80000043);
constexpr qor::result_t no_interface = qor::make_result(0x80000001);
// The interface id a factory answers with itself; id 0 gets the same answer.
constexpr uint32_t factory_iid = 0x80077a33;

// Only the first `count` entries of `classes` are used by the parameterized loop; a row with fewer
// ids leaves the rest zero-filled by aggregate initialization.
struct ModuleClasses {
  const char* name;
  uint32_t classes[7];
  unsigned count;
  // Whether a factory's QueryInterface miss writes null into `out`.
  bool miss_writes_null;
};

// setmorph must stay first: the SetmorphRoot tests take its class list as modules[0] and walk all
// seven entries.
const ModuleClasses modules[] = {
    {"setmorph", {0xa3061b82, 0x1688ad63, 0x74c10b45, 0x91d90686, 0x61a46b6c, 0xb2559cea, 0xc4039a24}, 7, false},
    {"setmorph_schema", {0x69fdebc9, 0xe3b6a52e, 0x7bcd1f8d, 0x03d885ad}, 4, true},
    {"hallmark", {0xe52e8685}, 1, true},
};

// Lets gtest print a parameter by its module name in failure messages instead of dumping its
// bytes.
void PrintTo(const ModuleClasses& m, std::ostream* os) { *os << m.name; }

// Only its address is used: a distinct non-null pointer that serves as a fake root and as a
// sentinel preloaded into out arguments, so a test can tell whether the module wrote them.
char root_token;

// A host with a tracer and a root provider, as every module expects.
struct Host {
  // The locator is handed raw pointers from get(), so these Refs must stay alive for as long as
  // the locator is used.
  Ref<qorhost::ServiceLocator> locator = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator = Ref<qorhost::CountingAllocator>::make();
  Ref<qorhost::RootProvider> roots =
      Ref<qorhost::RootProvider>::make(reinterpret_cast<tollen::Root*>(&root_token));

  // Registering all three services makes a default Host a good one; tests remove, fail or replace
  // a service afterwards to make it bad.
  Host() {
    locator->provide(qor::ITracer::iid, tracer.get());
    locator->provide(qor::IAllocator::iid, allocator.get());
    locator->provide(IGRootProvider::iid, roots.get());
  }
};

// Each test keeps the returned Module as a const local, so the module stays loaded exactly for
// that scope.
qorhost::Module load(const char* name) {
  return qorhost::Module(std::filesystem::path(QOR_MODULE_DIR) / (std::string(name) + ".so"));
}

class ModuleFactories : public ::testing::TestWithParam<ModuleClasses> {
 protected:
  // Taken after host_ is built and compared while it still lives, so the host's own blocks count
  // on both sides; the allocator must be back to zero, meaning every block a module took through
  // the host was returned.
  void SetUp() override { heap_before_ = hostenv::win32::heap_live_blocks(); }
  void TearDown() override {
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
    EXPECT_EQ(host_.allocator->live_blocks(), 0);
  }

  Host host_;
  int64_t heap_before_ = 0;
};

TEST_P(ModuleFactories, EachServedClassGivesAFactoryThatKeepsTheModuleLoaded) {
  const auto module = load(GetParam().name);
  for (unsigned i = 0; i < GetParam().count; ++i) {
    const uint32_t clsid = GetParam().classes[i];
    SCOPED_TRACE(clsid);
    // can_unload answers 0 with no factory alive and 1 while one is, so this also proves the
    // previous class's factory was fully released.
    EXPECT_EQ(module.can_unload(), 0);
    qor::IObjectFactory* factory = nullptr;
    ASSERT_EQ(module.get_object_factory(host_.locator.get(), clsid, &factory), 0);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(module.can_unload(), 1);

    // Each successful QueryInterface adds a reference and is matched by a Release; the final
    // Release returning 0 then proves the export handed out exactly one reference.
    void* same = nullptr;
    ASSERT_EQ(factory->QueryInterface(factory_iid, &same), 0);
    EXPECT_EQ(same, factory);
    factory->Release();
    ASSERT_EQ(factory->QueryInterface(0, &same), 0);
    EXPECT_EQ(same, factory);
    factory->Release();

    // Preloaded with a non-null value so the test can see whether a miss overwrites out: setmorph
    // leaves it as it was, the other modules null it.
    void* other = &same;
    EXPECT_EQ(factory->QueryInterface(0x624df1b6, &other), no_interface);
    EXPECT_EQ(other, GetParam().miss_writes_null ? nullptr : static_cast<void*>(&same));

    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.can_unload(), 0);
  }
}

TEST_P(ModuleFactories, UnservedClassIdsAnswerNotImplementedAndNull) {
  const auto module = load(GetParam().name);
  // Includes 0 and an id one above hallmark's served id; out starts at the sentinel so the null
  // check proves the export clears it.
  for (uint32_t clsid : {0u, 0x12345678u, 0xe52e8686u}) {
    qor::IObjectFactory* factory = reinterpret_cast<qor::IObjectFactory*>(&root_token);
    EXPECT_EQ(module.get_object_factory(host_.locator.get(), clsid, &factory), not_implemented);
    EXPECT_EQ(factory, nullptr);
  }
  EXPECT_EQ(module.can_unload(), 0);
}

// Death tests fork; their suite runs apart from the others.
using ModuleFactoriesDeathTest = ModuleFactories;

TEST_P(ModuleFactoriesDeathTest, ClassIdBad1Bad1EndsTheProcess) {
  const auto module = load(GetParam().name);
  // The empty pattern accepts any output; only the forked child must die.
  EXPECT_DEATH(
      {
        qor::IObjectFactory* factory = nullptr;
        module.get_object_factory(host_.locator.get(), 0xbad1bad1, &factory);
      },
      "");
}

// Naming each instance after its module gives test names ending in setmorph, setmorph_schema or
// hallmark.
INSTANTIATE_TEST_SUITE_P(AllModules, ModuleFactories, ::testing::ValuesIn(modules),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(AllModules, ModuleFactoriesDeathTest, ::testing::ValuesIn(modules),
                         [](const auto& info) { return std::string(info.param.name); });

// The provider is removed before loading: every class id then answers not_found with one trace per
// call, so a failed fetch is not remembered. With the provider restored but failing, each call
// reaches it again; once it answers ok, the first success fetches the root and later calls reuse
// it, making three provider calls in all.
TEST(SetmorphRoot, MissingOrFailingProviderFailsEveryClassAndIsRetried) {
  Host host;
  host.locator->remove(IGRootProvider::iid);
  const auto module = load("setmorph");

  for (uint32_t clsid : modules[0].classes) {
    qor::IObjectFactory* factory = reinterpret_cast<qor::IObjectFactory*>(&root_token);
    EXPECT_EQ(module.get_object_factory(host.locator.get(), clsid, &factory), qor::results::not_found);
    EXPECT_EQ(factory, reinterpret_cast<qor::IObjectFactory*>(&root_token)) << "out stays untouched";
  }
  const auto traced = host.tracer->texts(300);
  ASSERT_EQ(traced.size(), 7u);
  EXPECT_EQ(traced[0],
            "groot_initializer\t 0x8000004c (Not found). At platform/helpers/qor_factory_tollen_initializer(20) ");

  host.locator->provide(IGRootProvider::iid, host.roots.get());
  host.roots->fail(qor::results::access_denied);
  qor::IObjectFactory* factory = nullptr;
  EXPECT_EQ(module.get_object_factory(host.locator.get(), 0xb2559cea, &factory), qor::results::access_denied);
  // Class id 0 is unserved yet still answers the provider's failure, so the root is fetched before
  // the class id is looked at.
  EXPECT_EQ(module.get_object_factory(host.locator.get(), 0, &factory), qor::results::access_denied);
  EXPECT_EQ(host.roots->calls(), 2u);

  host.roots->fail(qor::results::ok);
  ASSERT_EQ(module.get_object_factory(host.locator.get(), 0xb2559cea, &factory), 0);
  factory->Release();
  ASSERT_EQ(module.get_object_factory(host.locator.get(), 0xc4039a24, &factory), 0);
  factory->Release();
  EXPECT_EQ(host.roots->calls(), 3u) << "the root is fetched once";
  EXPECT_EQ(module.can_unload(), 0);
}

// "Not implemented" from the host is a failure like any other: the module must not take it
// for a root that is already held and hand out a factory that would run without one.
TEST(SetmorphRoot, ALocatorOrProviderFailingWithNotImplementedFailsTheExport) {
  // `line` is the number the trace text gives for the failing step: 20 when the locator look-up
  // fails, 21 when the provider call does.
  struct Case {
    const char* name;
    std::function<void(Host&)> arrange;
    int32_t line;
  };
  const Case cases[] = {
      {"locator", [](Host& host) { host.locator->fail(IGRootProvider::iid, not_implemented); }, 20},
      {"provider", [](Host& host) { host.roots->fail(not_implemented); }, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Host and a fresh load per case, so a root held from one case cannot carry into the
    // next.
    Host host;
    c.arrange(host);
    const auto module = load("setmorph");
    for (uint32_t clsid : modules[0].classes) {
      qor::IObjectFactory* factory = reinterpret_cast<qor::IObjectFactory*>(&root_token);
      EXPECT_EQ(module.get_object_factory(host.locator.get(), clsid, &factory), not_implemented);
      EXPECT_EQ(factory, reinterpret_cast<qor::IObjectFactory*>(&root_token)) << "out stays untouched";
    }
    const auto traced = host.tracer->texts(300);
    ASSERT_EQ(traced.size(), 7u);
    EXPECT_EQ(traced[0], "groot_initializer\t 0x80000043 (Not implemented). At "
                         "platform/helpers/qor_factory_tollen_initializer(" +
                             std::to_string(c.line) + ") ");
    EXPECT_EQ(module.can_unload(), 0);
  }
}

// A host that answers success but hands out no provider, or no root, has not given the root.
TEST(SetmorphRoot, AProviderOrRootHandedOutAsNullIsUnexpected) {
  struct Case {
    const char* name;
    std::function<void(Host&)> arrange;
    int32_t line;
  };
  const Case cases[] = {
      {"no provider", [](Host& host) { host.locator->succeed_with_null(IGRootProvider::iid); }, 20},
      {"no root",
       [](Host& host) { host.locator->provide(IGRootProvider::iid, Ref<qorhost::RootProvider>::make(nullptr).get()); },
       21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    c.arrange(host);
    const auto module = load("setmorph");
    qor::IObjectFactory* factory = reinterpret_cast<qor::IObjectFactory*>(&root_token);
    // A success that hands out null is answered as unexpected, traced once and with out left
    // untouched, at the step that received the null.
    EXPECT_EQ(module.get_object_factory(host.locator.get(), 0xb2559cea, &factory), qor::results::unexpected);
    EXPECT_EQ(factory, reinterpret_cast<qor::IObjectFactory*>(&root_token)) << "out stays untouched";
    EXPECT_EQ(host.tracer->texts(300),
              std::vector<std::string>{"groot_initializer\t 0x80000040 (Unexpected). At "
                                       "platform/helpers/qor_factory_tollen_initializer(" +
                                       std::to_string(c.line) + ") "});
    EXPECT_EQ(module.can_unload(), 0);
  }
}

TEST(SetmorphRoot, FactoryAllocationFailureAnswersOutOfMemory) {
  Host host;
  const auto module = load("setmorph");
  qor::IObjectFactory* factory = nullptr;
  // This first call only fetches the root, answering not_implemented for the unserved id 0, so the
  // failed allocation armed next hits the factory and not the root fetch.
  ASSERT_EQ(module.get_object_factory(host.locator.get(), 0, &factory), not_implemented);  // root fetched
  hostenv::win32::heap_fail_nth_allocation(1);
  factory = reinterpret_cast<qor::IObjectFactory*>(&root_token);
  EXPECT_EQ(module.get_object_factory(host.locator.get(), 0xb2559cea, &factory), qor::results::out_of_memory);
  // Unlike the root failures, which leave out untouched, an allocation failure clears out to null.
  EXPECT_EQ(factory, nullptr);
  // Disarms the failure injection so later allocations succeed again.
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(module.can_unload(), 0);
}

}  // namespace

namespace {

// A factory of `clsid` from the module, asked through the host's own locator.
qor::IObjectFactory* FactoryOf(const qorhost::Module& module, Host& host, uint32_t clsid) {
  qor::IObjectFactory* factory = nullptr;
  // A failed export is only recorded as a failed expectation; the caller gets null and must check
  // for it.
  EXPECT_EQ(module.get_object_factory(host.locator.get(), clsid, &factory), 0);
  return factory;
}

// Runs `call` on a factory of `clsid` and releases the factory.
qor::result_t WithFactory(const qorhost::Module& module, Host& host, uint32_t clsid,
                          const std::function<qor::result_t(qor::IObjectFactory*)>& call) {
  qor::IObjectFactory* const factory = FactoryOf(module, host, clsid);
  // With no factory, answering 0 makes the case fail its invalid_argument check instead of calling
  // through null.
  if (factory == nullptr) return 0;
  const qor::result_t answer = call(factory);
  factory->Release();
  return answer;
}

// One row: the module to load, a label for the trace and the call that must answer
// invalid_argument.
struct NullArgument {
  const char* module;
  const char* what;
  std::function<qor::result_t(const qorhost::Module&, Host&)> call;
};

// A host that hands a module a null pointer where the module would use one gets "Invalid
// argument" and nothing created, whichever module and entry it is.
TEST(NullArguments, AnswerInvalidArgumentThroughEveryEntry) {
  // Each builder captures the class id by value and returns a call that the row runs later against
  // its own module and host.
  const auto export_without_out = [](uint32_t clsid) {
    return [clsid](const qorhost::Module& module, Host& host) {
      return module.get_object_factory(host.locator.get(), clsid, nullptr);
    };
  };
  const auto create_without_locator = [](uint32_t clsid) {
    return [clsid](const qorhost::Module& module, Host& host) {
      return WithFactory(module, host, clsid, [](qor::IObjectFactory* factory) {
        void* object = nullptr;
        return factory->CreateInstance(nullptr, 0, &object);
      });
    };
  };
  const auto create_without_out = [](uint32_t clsid) {
    return [clsid](const qorhost::Module& module, Host& host) {
      return WithFactory(module, host, clsid, [&host](qor::IObjectFactory* factory) {
        return factory->CreateInstance(host.locator.get(), 0, nullptr);
      });
    };
  };
  const auto query_without_out = [](uint32_t clsid) {
    return [clsid](const qorhost::Module& module, Host& host) {
      return WithFactory(module, host, clsid,
                         [](qor::IObjectFactory* factory) { return factory->QueryInterface(0, nullptr); });
    };
  };
  const NullArgument cases[] = {
      {"setmorph", "qorGetObjectFactory without a locator",
       [](const qorhost::Module& module, Host&) {
         qor::IObjectFactory* factory = nullptr;
         return module.get_object_factory(nullptr, 0xb2559cea, &factory);
       }},
      {"setmorph", "qorGetObjectFactory without out", export_without_out(0xb2559cea)},
      {"setmorph", "facade CreateInstance without a locator", create_without_locator(0xb2559cea)},
      {"setmorph", "facade CreateInstance without out", create_without_out(0xb2559cea)},
      {"setmorph", "settings manager factory CreateInstance without a locator", create_without_locator(0xc4039a24)},
      {"setmorph", "settings manager factory CreateInstance without out", create_without_out(0xc4039a24)},
      {"setmorph", "factory QueryInterface without out", query_without_out(0xc4039a24)},
      {"setmorph_schema", "qorGetObjectFactory without out", export_without_out(0x69fdebc9)},
      {"setmorph_schema", "main table CreateInstance without a locator", create_without_locator(0x69fdebc9)},
      {"setmorph_schema", "statistics table CreateInstance without a locator", create_without_locator(0xe3b6a52e)},
      {"setmorph_schema", "task table CreateInstance without a locator", create_without_locator(0x7bcd1f8d)},
      {"setmorph_schema", "main table CreateInstance without out", create_without_out(0x69fdebc9)},
      {"setmorph_schema", "factory QueryInterface without out", query_without_out(0x69fdebc9)},
      {"hallmark", "qorGetObjectFactory without out", export_without_out(0xe52e8685)},
      {"hallmark", "CreateInstance without a locator", create_without_locator(0xe52e8685)},
      {"hallmark", "CreateInstance without out", create_without_out(0xe52e8685)},
      {"hallmark", "factory QueryInterface without out", query_without_out(0xe52e8685)},
      {"hallmark", "provider QueryInterface without out",
       [](const qorhost::Module& module, Host& host) {
         return WithFactory(module, host, 0xe52e8685, [&host](qor::IObjectFactory* factory) {
           void* object = nullptr;
           // Only a created provider can be asked; a failed creation is returned as is and the row
           // then fails its check.
           const qor::result_t created = factory->CreateInstance(host.locator.get(), 0, &object);
           EXPECT_EQ(created, 0);
           if (qor::failed(created)) return created;
           auto* const provider = static_cast<qor::IObject*>(object);
           const qor::result_t answer = provider->QueryInterface(0x6800a4b3, nullptr);
           // The provider must be released to zero here, or can_unload would report a live object.
           EXPECT_EQ(provider->Release(), 0u);
           return answer;
         });
       }},
  };
  for (const NullArgument& c : cases) {
    SCOPED_TRACE(std::string(c.module) + ": " + c.what);
    Host host;
    // Taken after the Host is built and compared once the module's scope has ended, so anything
    // the module freed on unload counts as freed.
    const int64_t heap_before = hostenv::win32::heap_live_blocks();
    {
      const auto module = load(c.module);
      EXPECT_EQ(c.call(module, host), qor::results::invalid_argument);
      EXPECT_EQ(module.can_unload(), 0) << "nothing is left alive";
    }
    EXPECT_EQ(host.allocator->live_blocks(), 0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
  }
}

TEST(FactoryCreation, FailedAllocationIsTracedAndAnsweredOutOfMemory) {
  for (const char* name : {"setmorph_schema", "hallmark"}) {
    SCOPED_TRACE(name);
    Host host;
    const auto module = load(name);
    // Each module is given a class id it serves, so the export reaches the factory's allocation.
    const uint32_t clsid = std::string(name) == "hallmark" ? 0xe52e8685 : 0x69fdebc9;
    // Fails the export's first heap allocation; the module must catch the bad_alloc, trace it and
    // answer out_of_memory.
    hostenv::win32::heap_fail_nth_allocation(1);
    qor::IObjectFactory* factory = nullptr;
    EXPECT_EQ(module.get_object_factory(host.locator.get(), clsid, &factory), qor::results::out_of_memory);
    hostenv::win32::heap_fail_nth_allocation(0);
    // The prefix keeps its own blank; the mapper writes one more.
    EXPECT_EQ(host.tracer->texts(300), std::vector<std::string>{"Exception during object construction:  std::bad_alloc"});
    EXPECT_EQ(module.can_unload(), 0);
  }
}

}  // namespace
