#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "components/compatibility_layer/service_settings_events.h"
#include "helpers/string_io.h"
#include "hostenv/win32_registry_controls.h"
#include "qor/objptr.h"
#include "qorhost/json_document_storage.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"
#include "qorhost/settings_store_doubles.h"
#include "single_allocation_failure.h"

namespace {

using app_core::facade::IServiceSettingsEvents;

constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);

// Each allocation of a parse fails in turn, from the first until the parse needs no more:
// members and string values (which jsoncpp copies with malloc and reports by an exception of
// its own when it gets no buffer), the reader and its settings, the document.
TEST(JsonParsingWithOneFailedAllocation, AnswersOutOfMemoryOrTheDocumentAtEveryPoint) {
  const std::string json = R"({"name": "a text longer than a short string keeps", "list": [1, "two", {"three": 3}]})";
  const auto storage = qorhost::Ref<qorhost::JsonDocumentStorage>::make();
  for (const uint32_t flags : {0u, uint32_t{qor::IDocumentStorage::parse_strict}}) {
    unsigned memoryFailures = 0;
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 10000; ++point) {
      qor::string8_t text(json.data(), json.size());
      qor::objptr_t<qor::IIO> io;
      ASSERT_EQ(qor::detail::string_io_t::Create(text, io.put()), 0);
      qor::objptr_t<qor::IDocument> document;
      qor::string8_t error;
      test_support::FailAllocation(point);
      const qor::result_t answer = storage->ParseJson(io.get(), flags, document.put(), &error);
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
      SCOPED_TRACE("flags " + std::to_string(flags) + ", allocation " + std::to_string(point) + " failed");
      if (answer == out_of_memory) {
        ++memoryFailures;
        EXPECT_EQ(document.get(), nullptr);
      } else {
        ASSERT_EQ(answer, 0) << std::string(error.data(), error.size());
        EXPECT_NE(document.get(), nullptr);
      }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(memoryFailures, 10u);
  }
}

class Sink final : public qorhost::RefCounted<Sink, IServiceSettingsEvents> {
 public:
  qor::result_t QOR_CALL OnServiceSettingsChanged(uint32_t, uint32_t, uint32_t) override { return 0; }
  qor::result_t QOR_CALL OnServiceSettingsEvent(uint32_t) override { return 0; }
};

// A module unsubscribes its sink before it is unloaded: a sink kept past that would be released
// into unmapped code when the subscription goes. The unsubscription happens whatever memory
// its call's record finds, and is answered as done: a record that could not be kept is lost.
TEST(SettingsEventsSubscriptionWithoutMemory, LetsTheSinkGoAndKeepsNoneItCouldNotTake) {
  const auto subscription = qorhost::Ref<qorhost::ServiceSettingsEventsSubscription>::make();
  const auto sink = qorhost::Ref<Sink>::make();
  ASSERT_EQ(subscription->Subscribe(sink.get()), 0);
  ASSERT_EQ(sink->references(), 2u);

  test_support::FailAllocation(1);
  const qor::result_t unsubscribed = subscription->Unsubscribe(sink.get());
  EXPECT_TRUE(test_support::AllocationFailed()) << "the call was recorded without an allocation";
  test_support::FailAllocation(0);
  EXPECT_EQ(unsubscribed, 0);
  EXPECT_EQ(subscription->lost_records(), 1u);
  EXPECT_EQ(subscription->subscribers(), 0u);
  EXPECT_EQ(sink->references(), 1u);

  // Each allocation of a subscription fails in turn, until one needs no more.
  bool completed = false;
  for (uint64_t point = 1; !completed && point < 100; ++point) {
    SCOPED_TRACE("allocation " + std::to_string(point) + " of Subscribe failed");
    const auto fresh = qorhost::Ref<qorhost::ServiceSettingsEventsSubscription>::make();
    test_support::FailAllocation(point);
    const qor::result_t subscribed = fresh->Subscribe(sink.get());
    completed = !test_support::AllocationFailed();
    test_support::FailAllocation(0);
    if (completed) {
      EXPECT_EQ(subscribed, 0);
      EXPECT_EQ(fresh->Unsubscribe(sink.get()), 0);
    } else {
      EXPECT_EQ(subscribed, out_of_memory);
      EXPECT_EQ(fresh->subscribers(), 0u);
    }
    EXPECT_EQ(sink->references(), 1u);
  }
  EXPECT_TRUE(completed);
}

class Service final : public qorhost::RefCounted<Service, qor::IObject> {};
// Any id: the locator lists what it is given.
constexpr uint32_t service_iid = 0x5e1f0c47;

// A service that the locator could not list is not held by it either: a reference taken for
// it would keep it past the locator.
TEST(ServiceLocatorWithoutMemory, KeepsNoReferenceToAServiceItCouldNotList) {
  const auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  const auto service = qorhost::Ref<Service>::make();
  bool completed = false;
  for (uint64_t point = 1; !completed && point < 100; ++point) {
    SCOPED_TRACE("allocation " + std::to_string(point) + " of provide failed");
    test_support::FailAllocation(point);
    bool thrown = false;
    try {
      locator->provide(service_iid, service.get());
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    completed = !test_support::AllocationFailed();
    test_support::FailAllocation(0);
    EXPECT_EQ(thrown, !completed);
    EXPECT_EQ(service->references(), completed ? 2u : 1u);
  }
  EXPECT_TRUE(completed);
  locator->remove(service_iid);
  EXPECT_EQ(service->references(), 1u);
}

}  // namespace

namespace {

// The error that a Win32 function reporting by its last error answers: ERROR_SUCCESS when it
// succeeded.
DWORD LastErrorIf(bool failed) { return failed ? GetLastError() : DWORD{ERROR_SUCCESS}; }

// A Win32 function whose memory runs out answers its failure with ERROR_NOT_ENOUGH_MEMORY, as
// Windows does, at each allocation in turn, and lets no exception out to its C caller.
TEST(Win32FunctionsWithOneFailedAllocation, AnswerNotEnoughMemory) {
  constexpr char16_t key_path[] = u"Software\\Vendor\\Product";
  hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, key_path, u"InstallationFolder", u"C:\\Program Files");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &key), LSTATUS{ERROR_SUCCESS});
  struct Case {
    const char* name;
    std::function<DWORD()> call;  // the error it answers, ERROR_SUCCESS when it succeeded
    DWORD error;                  // what it answers when memory does not run out
  };
  char file[512];
  HMODULE module = nullptr;
  const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  const Case cases[] = {
      {"GetModuleHandleW", [] { return LastErrorIf(GetModuleHandleW(u"no_such_module.dll") == nullptr); },
       ERROR_MOD_NOT_FOUND},
      {"GetModuleHandleA", [] { return LastErrorIf(GetModuleHandleA("no_such_module.dll") == nullptr); },
       ERROR_MOD_NOT_FOUND},
      {"GetModuleHandleExA", [&] { return LastErrorIf(!GetModuleHandleExA(0, "no_such_module.dll", &module)); },
       ERROR_MOD_NOT_FOUND},
      {"GetModuleFileNameA", [&] { return LastErrorIf(GetModuleFileNameA(nullptr, file, sizeof file) == 0); },
       ERROR_SUCCESS},
      {"GetProcAddress", [&] { return LastErrorIf(GetProcAddress(kernel32, "NoSuchFunction") == nullptr); },
       ERROR_PROC_NOT_FOUND},
      {"RegOpenKeyExW",
       [] {
         HKEY missing = nullptr;
         return DWORD(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vendor\\NoSuchProduct", 0, KEY_READ, &missing));
       },
       ERROR_FILE_NOT_FOUND},
      {"RegQueryValueExW",
       [&] {
         DWORD bytes = 0;
         return DWORD(RegQueryValueExW(key, u"InstallationFolder", nullptr, nullptr, nullptr, &bytes));
       },
       ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    bool completed = false;
    unsigned memoryFailures = 0;
    for (uint64_t point = 1; !completed && point < 1000; ++point) {
      SetLastError(ERROR_SUCCESS);
      test_support::FailAllocation(point);
      const DWORD error = c.call();
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
      SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(point) + " failed");
      if (!completed && error == ERROR_NOT_ENOUGH_MEMORY)
        ++memoryFailures;
      else  // done, or an allocation whose failure the function got over: it answers as it would have
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(completed) << c.name;
    EXPECT_GT(memoryFailures, 0u) << c.name;
  }
  EXPECT_EQ(RegCloseKey(key), LSTATUS{ERROR_SUCCESS});
  hostenv::win32::registry_clear();
}

}  // namespace
