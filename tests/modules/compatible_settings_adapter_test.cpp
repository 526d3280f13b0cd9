/*
 * Checks the compatible-settings adapter through AdapterHost, which gives each test a fresh host
 * and creates the adapter lazily on the first Adapter or Subscription call. A profile-changed
 * message from the task manager notifies every subscribed sink once per settings id, ids ascending
 * and subscribers in slot order. A failing sink ends that walk, and an Unsubscribe made inside a
 * call is deferred until the call returns. Applying settings first asks the secure-desktop
 * confirmation, while unsupported ids are refused before any level work. Further tests cover the
 * settings-events proxy after release, secrets in traces, a null root provider, a release inside a
 * notification and module unload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compatible_settings_adapter_host.h"
#include "qor/tollen_result.h"
#include "schema/structures.h"

namespace {

using adapter_host::AdapterHost;
using adapter_host::NotificationLog;
using adapter_host::Sink;
using qorhost::Ref;

using Notifications = std::vector<NotificationLog::Notification>;

// The code every settings call answers for an id the adapter does not support.
constexpr qor::result_t unsupported = qor::make_result(0xA07F0002);
// The failure a sink or the confirmation double is made to answer.
constexpr qor::result_t refused = qor::make_result(0x80000045);
// Id whose default settings are a Task::Settings envelope, as ApplyTaskSettings expects.
constexpr uint32_t task_envelope = 0x4ab9be17;
constexpr uint32_t unknown_id = 0x12345678;

// What a failed call answers; the adapter's trace records mention the call's own name.
bool Traced(const qorhost::RecordingTracer& tracer, int32_t level, const std::string& text) {
  // Takes the records of one level and matches the text anywhere in a record, not only as a
  // prefix.
  const auto texts = tracer.texts(level);
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

// Keeps every sink it was given, also after Unsubscribe, as a host may still deliver to it.
class KeepingSubscription final
    : public qorhost::RefCounted<KeepingSubscription, app_core::facade::IServiceSettingsEventsSubscription> {
 public:
  // Balances the AddRef in Subscribe; Unsubscribe never releases, so this is each kept sink's only
  // release.
  ~KeepingSubscription() override {
    for (auto* sink : sinks) sink->Release();
  }
  qor::result_t QOR_CALL Subscribe(app_core::facade::IServiceSettingsEvents* sink) override {
    // The reference keeps the adapter's proxy alive after the adapter is released, which the proxy
    // test relies on.
    sink->AddRef();
    sinks.push_back(sink);
    return 0;
  }
  qor::result_t QOR_CALL Unsubscribe(app_core::facade::IServiceSettingsEvents*) override { return 0; }

  std::vector<app_core::facade::IServiceSettingsEvents*> sinks;
};

class CompatibleSettingsAdapterTest : public ::testing::Test {
 protected:
  // A new host per test, so subscriptions and trace records never carry over between tests.
  AdapterHost host_;
};

TEST_F(CompatibleSettingsAdapterTest, ChangedProfileNotifiesEverySubscriberForTheSmallerIdFirst) {
  // The profile's ids come from a std::set and are therefore ascending; ProfileWithIds takes the
  // first profile in name order with at least two ids.
  const auto [profile, ids] = host_.ProfileWithIds(2);
  ASSERT_GE(ids.size(), 2u);
  const Ref<Sink> first = host_.NewSink();
  const Ref<Sink> second = host_.NewSink();
  ASSERT_EQ(host_.Subscription()->Subscribe(first.get()), 0);
  ASSERT_EQ(host_.Subscription()->Subscribe(second.get()), 0);

  // The task manager announces the change itself.
  ASSERT_EQ(host_.host.task_manager.EnableProfile(profile.c_str(), true, 0, 0), 0);

  // Ids form the outer order and subscribers the inner one: for ids {3, 9} the log is (first,3),
  // (second,3), (first,9), (second,9).
  Notifications expected;
  for (const uint32_t id : ids) {
    expected.push_back({first.get(), id});
    expected.push_back({second.get(), id});
  }
  EXPECT_EQ(host_.log.notifications(), expected);
}

TEST_F(CompatibleSettingsAdapterTest, MessagesThatNameNoKnownProfileNotifyNobody) {
  const auto [profile, ids] = host_.ProfileWithIds(1);
  // Precondition for the second case: "Protection" has a record but no supported id depends on it.
  ASSERT_EQ(host_.IdsByProfile().count("Protection"), 0u);
  const Ref<Sink> sink = host_.NewSink();
  ASSERT_EQ(host_.Subscription()->Subscribe(sink.get()), 0);
  cTmProfileSettings notAProfile(0);
  void* treeTop = static_cast<TollenTaskManager*>(&host_.host.task_manager);
  const auto record = host_.host.task_manager.profile(profile.c_str());
  const auto container = host_.host.task_manager.profile("Protection");

  struct Case {
    const char* name;
    uint32_t msgId;
    void* parameters;
    uint32_t parametersSize;
  };
  const Case cases[] = {
      {"another message id", adapter_host::profile_changed_id + 1, record.get(), 0xFFFFFFFFu},
      {"a profile no settings id depends on", adapter_host::profile_changed_id,
       container.get(), 0xFFFFFFFFu},
      {"parameters that are not a structure", adapter_host::profile_changed_id, record.get(), 16},
      {"no parameters", adapter_host::profile_changed_id, nullptr, 0xFFFFFFFFu},
      {"a structure that is no profile record", adapter_host::profile_changed_id, &notAProfile, 0xFFFFFFFFu},
  };
  for (const Case& message : cases) {
    SCOPED_TRACE(message.name);
    // Every ignored message still answers 0; ignoring a message is not a failure.
    EXPECT_EQ(host_.host.root.SendMessage(adapter_host::profile_changed_class, message.msgId, treeTop, nullptr, treeTop,
                                          message.parameters, message.parametersSize),
              0);
  }
  EXPECT_TRUE(host_.log.notifications().empty());
}

TEST_F(CompatibleSettingsAdapterTest, FailingSubscriberEndsTheNotificationWithItsMappedCode) {
  const auto [profile, ids] = host_.ProfileWithIds(2);
  const Ref<Sink> failing = host_.NewSink();
  const Ref<Sink> later = host_.NewSink();
  failing->answer = refused;
  ASSERT_EQ(host_.Subscription()->Subscribe(failing.get()), 0);
  ASSERT_EQ(host_.Subscription()->Subscribe(later.get()), 0);

  // The sink's failure code comes back through the message system, mapped by
  // QorResultToTollenError.
  EXPECT_EQ(host_.SendProfileChanged(profile), tq_qor::QorResultToTollenError(refused));
  // Only one call is made, to the failing sink for the smallest id; the later sink and the later
  // ids are never reached.
  EXPECT_EQ(host_.log.notifications(), (Notifications{{failing.get(), ids[0]}}));
  EXPECT_TRUE(Traced(*host_.host.tracer, 300, " OnChanged failed"));
  // Nothing of the walk stays held: both entries are still there for the next message.
  failing->answer = qor::results::ok;
  EXPECT_EQ(host_.SendProfileChanged(profile), 0);
  // The second walk adds two entries per id: with ids {3, 9} the total is 1 + 4 = 5.
  EXPECT_EQ(host_.log.notifications().size(), 1 + 2 * ids.size());
}

TEST_F(CompatibleSettingsAdapterTest, UnsubscribingDuringANotificationIsDeferredUntilTheCallReturns) {
  const auto [profile, ids] = host_.ProfileWithIds(2);
  const Ref<Sink> leaving = host_.NewSink();
  const Ref<Sink> staying = host_.NewSink();
  // A raw pointer backed by the adapter's reference; it stays usable only while the adapter lives.
  auto* subscription = host_.Subscription();
  ASSERT_EQ(subscription->Subscribe(leaving.get()), 0);
  ASSERT_EQ(subscription->Subscribe(staying.get()), 0);
  std::vector<qor::result_t> answers;
  uint32_t referencesInCall = 0;
  leaving->action = [&](uint32_t) {
    // From inside its own call, Unsubscribe answers false_, meaning the removal is deferred.
    answers.push_back(subscription->Unsubscribe(leaving.get()));
    // A second attempt finds it already waiting for its release.
    answers.push_back(subscription->Unsubscribe(leaving.get()));
    // Read inside the call: the test's reference plus the one the walk holds.
    referencesInCall = leaving->references();
  };

  EXPECT_EQ(host_.SendProfileChanged(profile), 0);

  EXPECT_EQ(answers, (std::vector<qor::result_t>{qor::results::false_, qor::results::false_}));
  EXPECT_EQ(referencesInCall, 2u) << "the walk keeps the unsubscribed sink alive while it is called";
  EXPECT_EQ(leaving->references(), 1u) << "released once its call returned";
  // The leaving sink gets only the first id and the staying sink gets every id; stable_sort by id
  // keeps subscription order within an id, for example (leaving,3), (staying,3), (staying,9).
  Notifications expected{{leaving.get(), ids[0]}};
  for (const uint32_t id : ids) expected.push_back({staying.get(), id});
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.settingsId < b.settingsId; });
  EXPECT_EQ(host_.log.notifications(), expected);
  // Once the deferred release has run, the entry is gone.
  EXPECT_EQ(subscription->Unsubscribe(leaving.get()), qor::results::not_found);
}

TEST_F(CompatibleSettingsAdapterTest, SubscriptionSlotsAreReusedAndCountPerSubscription) {
  const auto [profile, ids] = host_.ProfileWithIds(1);
  auto* subscription = host_.Subscription();
  const Ref<Sink> gone = host_.NewSink();
  const Ref<Sink> twice = host_.NewSink();
  const Ref<Sink> reusing = host_.NewSink();
  ASSERT_EQ(subscription->Subscribe(gone.get()), 0);
  ASSERT_EQ(subscription->Subscribe(twice.get()), 0);
  // Subscribing the same sink twice takes two slots, each holding its own reference.
  ASSERT_EQ(subscription->Subscribe(twice.get()), 0);
  EXPECT_EQ(subscription->Unsubscribe(gone.get()), 0);
  // Back to the test's single reference, so the removed slot let its reference go at once.
  EXPECT_EQ(gone->references(), 1u);
  EXPECT_EQ(subscription->Unsubscribe(gone.get()), qor::results::not_found);
  EXPECT_EQ(subscription->Unsubscribe(reusing.get()), qor::results::not_found);
  // The freed first slot goes to the next subscription, ahead of the later ones.
  ASSERT_EQ(subscription->Subscribe(reusing.get()), 0);
  // Three references for twice: the test's one plus one per slot.
  EXPECT_EQ(twice->references(), 3u);

  EXPECT_EQ(host_.SendProfileChanged(profile), 0);
  Notifications expected;
  for (const uint32_t id : ids)
    expected.insert(expected.end(), {{reusing.get(), id}, {twice.get(), id}, {twice.get(), id}});
  EXPECT_EQ(host_.log.notifications(), expected);

  EXPECT_EQ(subscription->Unsubscribe(twice.get()), 0);
  EXPECT_EQ(subscription->Unsubscribe(twice.get()), 0);
  // Each Unsubscribe removes one slot and one reference.
  EXPECT_EQ(twice->references(), 1u);
}

TEST_F(CompatibleSettingsAdapterTest, AppliesOnlyWhatTheSecureDesktopConfirms) {
  const auto [profile, ids] = host_.ProfileWithIds(1);
  auto* adapter = host_.Adapter();
  const qor::any_struct_t settings = host_.host.DefaultSettings(ids[0]);
  qor::any_struct_t envelope = host_.host.DefaultSettings(task_envelope);
  auto& task = *static_cast<dremo_settings_compatibility::Task::Settings*>(envelope.object());
  // The envelope carries the component settings that confirmation is asked about.
  task.settings = settings;

  // The confirmation double refuses, so both calls must stop before SetProfile.
  host_.confirmation->allow(false);
  EXPECT_EQ(adapter->ApplyUnlockedSettings(settings), qor::results::cancelled);
  EXPECT_EQ(adapter->ApplyTaskSettings("anything", envelope), qor::results::cancelled);
  EXPECT_TRUE(host_.host.SetProfileCalls().empty());
  EXPECT_TRUE(Traced(*host_.host.tracer, 700, " applying settings cancelled by secure desktop"));
  EXPECT_TRUE(Traced(*host_.host.tracer, 700, " applying task settings cancelled by secure desktop"));
  // The task is confirmed by its component settings, not by its envelope.
  EXPECT_EQ(host_.confirmation->asked(), (std::vector<uint32_t>{ids[0], ids[0]}));

  host_.confirmation->allow(true);
  // On failure, the level-300 traces are printed to show why the apply failed.
  EXPECT_EQ(adapter->ApplyUnlockedSettings(settings), 0) << testing::PrintToString(host_.host.tracer->texts(300));
  EXPECT_FALSE(host_.host.SetProfileCalls().empty());
}

TEST_F(CompatibleSettingsAdapterTest, AFailingConfirmationAppliesNothingAndAnswersItsFailure) {
  const auto [profile, ids] = host_.ProfileWithIds(1);
  auto* adapter = host_.Adapter();
  const qor::any_struct_t settings = host_.host.DefaultSettings(ids[0]);
  auto& locator = *host_.host.locator;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    qor::result_t expected;
  };
  // The cases run in order and build on each other's locator state; the third provides the service
  // again after the second made it fail.
  const Case cases[] = {
      {"no confirmation service", [&] { locator.remove(ISecureDesktopConfirmation::iid); }, qor::results::not_found},
      {"the service request fails", [&] { locator.fail(ISecureDesktopConfirmation::iid, refused); }, refused},
      {"the confirmation fails",
       [&] {
         locator.provide(ISecureDesktopConfirmation::iid, host_.confirmation.get());
         host_.confirmation->answer(refused);
       },
       refused},
  };
  for (const Case& failure : cases) {
    SCOPED_TRACE(failure.name);
    failure.arrange();
    EXPECT_EQ(adapter->ApplyUnlockedSettings(settings), failure.expected);
  }
  // No case reached SetProfile.
  EXPECT_TRUE(host_.host.SetProfileCalls().empty());
}

TEST_F(CompatibleSettingsAdapterTest, ApplyTaskSettingsTakesOnlyATaskEnvelope) {
  const auto [profile, ids] = host_.ProfileWithIds(1);
  auto* adapter = host_.Adapter();
  // Both an empty holder and a non-envelope structure are refused before the confirmation is
  // asked.
  EXPECT_EQ(adapter->ApplyTaskSettings("task", qor::any_struct_t{}), qor::results::invalid_argument);
  EXPECT_EQ(adapter->ApplyTaskSettings("task", host_.host.DefaultSettings(ids[0])), qor::results::invalid_argument);
  EXPECT_TRUE(host_.confirmation->asked().empty());
}

TEST_F(CompatibleSettingsAdapterTest, UnsupportedIdsAnswerTheirCodeBeforeAnyLevelWork) {
  auto* adapter = host_.Adapter();
  qor::any_struct_t settings;
  EXPECT_EQ(adapter->GetSettings(unknown_id, &settings), unsupported);
  EXPECT_EQ(adapter->GetSettingsByLevel(unknown_id, 0, &settings), unsupported);
  // A sentinel that the refused call must leave as it is.
  uint32_t level = 77;
  EXPECT_EQ(adapter->GetLevelBySettings(host_.host.DefaultSettings(task_envelope), &level), unsupported);
  EXPECT_EQ(level, 77u);
  EXPECT_EQ(adapter->GetTaskSettings("12345678@nothing@Nothing", &settings), unsupported);
  EXPECT_TRUE(settings.empty());
  // No GetSettingsByLevel reached the task manager, so the support check comes before any level
  // lookup.
  for (const auto& call : host_.host.task_manager.calls()) EXPECT_NE(call.operation, "GetSettingsByLevel");
  // Unsupported-id failures are traced at level 500, not at 300.
  EXPECT_TRUE(Traced(*host_.host.tracer, 500, "GetSettings failed"));
  EXPECT_FALSE(Traced(*host_.host.tracer, 300, "GetSettings failed"));
}

TEST_F(CompatibleSettingsAdapterTest, TheSettingsEventsProxyAnswersFalseOnceTheAdapterIsGone) {
  const Ref<KeepingSubscription> keeping = Ref<KeepingSubscription>::make();
  // Replaces the host's settings-events double, so the adapter's proxy stays reachable after the
  // adapter is gone.
  host_.host.locator->provide(app_core::facade::IServiceSettingsEventsSubscription::iid, keeping.get());
  host_.Adapter();
  // Creating the adapter subscribes exactly one proxy.
  ASSERT_EQ(keeping->sinks.size(), 1u);
  auto* proxy = keeping->sinks[0];
  EXPECT_EQ(proxy->OnServiceSettingsChanged(7, 0, 0), 0);
  EXPECT_TRUE(Traced(*host_.host.tracer, 700, "service key = 7"));
  host_.ReleaseAdapter();
  // After the release, the proxy answers false_ instead of forwarding.
  EXPECT_EQ(proxy->OnServiceSettingsChanged(7, 0, 0), qor::results::false_);
  // Withdraws the provider before keeping is released at the end of the test.
  host_.host.locator->remove(app_core::facade::IServiceSettingsEventsSubscription::iid);
}

TEST_F(CompatibleSettingsAdapterTest, TheHostsSettingsEventsReachTheAdapterUntilItIsGone) {
  host_.Adapter();
  EXPECT_EQ(host_.service_events->subscribers(), 1u);
  EXPECT_EQ(host_.service_events->raise(9), 0);
  host_.ReleaseAdapter();
  // Releasing the adapter unsubscribes it from the host's settings events.
  EXPECT_EQ(host_.service_events->subscribers(), 0u);
}

TEST_F(CompatibleSettingsAdapterTest, NoTraceShowsASecret) {
  namespace app = dremo_settings_compatibility::orvo::ApplicationSettings;
  qor::any_struct_t applied = host_.host.DefaultSettings(0xcbf6705b);
  app::Settings& settings = *static_cast<app::Settings*>(applied.object());
  // Distinctive values whose absence from every trace record is checked below.
  settings.notifications.email.userPassword.QXPOLV_Val = u"smtpSecret3";
  settings.passwordProtection.passwordHash.QXPOLV_Val = u"hashSecret4";
  auto* adapter = host_.Adapter();
  uint32_t level = 0;
  // The answers are ignored; only what the two calls trace matters here.
  adapter->GetLevelBySettings(applied, &level);
  adapter->ApplyUnlockedSettings(applied);
  const auto records = host_.host.tracer->records();
  // Settings data was traced, so the absence check below is not vacuous.
  EXPECT_TRUE(Traced(*host_.host.tracer, 700, "data = "));
  for (const char* secret : {"smtpSecret3", "hashSecret4"})
    for (const auto& record : records)
      EXPECT_EQ(record.text.find(secret), std::string::npos) << record.level << ": " << record.text;
}

// A root provider handed out as null is as absent as a missing one: the message subscriber
// falls back to the module's own root, and notifications still arrive.
TEST_F(CompatibleSettingsAdapterTest, ARootProviderHandedOutAsNullFallsBackToTheModulesRoot) {
  const auto [profile, ids] = host_.ProfileWithIds(1);
  auto& locator = *host_.host.locator;
  qor::IObjectFactory* factory = nullptr;
  // A factory is used directly so that the instance is created against a locator that hands out a
  // null root provider.
  ASSERT_EQ(host_.host.setmorph().get_object_factory(&locator, adapter_host::adapter_class, &factory), 0);
  locator.succeed_with_null(IGRootProvider::iid);
  void* out = nullptr;
  ASSERT_EQ(factory->CreateInstance(&locator, adapter_host::ICompatibleSettingsEventsSubscription::iid, &out), 0)
      << testing::PrintToString(host_.host.tracer->texts(300));
  factory->Release();
  auto* subscription = static_cast<adapter_host::ICompatibleSettingsEventsSubscription*>(out);
  // The null provider is treated as absent, and the fallback is traced at level 200.
  EXPECT_TRUE(Traced(*host_.host.tracer, 200, "tqmsgsub\tCan't get IGRootProvider, use g_root directly"));

  const Ref<Sink> sink = host_.NewSink();
  ASSERT_EQ(subscription->Subscribe(sink.get()), 0);
  EXPECT_EQ(host_.SendProfileChanged(profile), 0);
  // Notifications still arrive, one per id for the single sink.
  EXPECT_EQ(host_.log.notifications().size(), ids.size());
  subscription->Release();
  // Restores the root provider for the rest of the host's lifetime.
  locator.provide(IGRootProvider::iid, host_.host.roots.get());
}

// The host's last reference may go from inside a notification: the running message still
// reaches every subscriber, and the adapter goes once it is done.
TEST_F(CompatibleSettingsAdapterTest, ReleasingTheLastReferenceInsideANotificationLetsTheWalkFinish) {
  const auto [profile, ids] = host_.ProfileWithIds(2);
  const Ref<Sink> releasing = host_.NewSink();
  const Ref<Sink> later = host_.NewSink();
  ASSERT_EQ(host_.Subscription()->Subscribe(releasing.get()), 0);
  ASSERT_EQ(host_.Subscription()->Subscribe(later.get()), 0);
  // The first sink drops the host's only adapter reference in the middle of the walk.
  releasing->action = [&](uint32_t) { host_.ReleaseAdapter(); };

  EXPECT_EQ(host_.SendProfileChanged(profile), 0);
  Notifications expected;
  for (const uint32_t id : ids) {
    expected.push_back({releasing.get(), id});
    expected.push_back({later.get(), id});
  }
  EXPECT_EQ(host_.log.notifications(), expected);
  // Both sinks are back to the test's reference, so the adapter released its subscriber references
  // after the walk.
  EXPECT_EQ(releasing->references(), 1u) << "the adapter let its subscribers go";
  EXPECT_EQ(later->references(), 1u);
  // The adapter is gone: a later message reaches nobody.
  EXPECT_EQ(host_.SendProfileChanged(profile), 0);
  // The closed adapter adds nothing to the log.
  EXPECT_EQ(host_.log.notifications().size(), expected.size());
}

TEST_F(CompatibleSettingsAdapterTest, EveryClassOfTheModuleGivesAnObjectAndLetsTheModuleGo) {
  // The module's classes, including adapter_class and the converter's class id.
  const uint32_t classes[] = {0xa3061b82, 0x1688ad63, 0x74c10b45, 0x91d90686, 0x61a46b6c, 0xb2559cea, 0xc4039a24};
  std::vector<qor::IObject*> objects;
  for (const uint32_t clsid : classes) {
    SCOPED_TRACE(clsid);
    auto* object = static_cast<qor::IObject*>(host_.host.CreateObject(clsid, 0));
    EXPECT_NE(object, nullptr);
    if (object) objects.push_back(object);
  }
  // While any object lives, the module refuses to unload; after all are released it may unload.
  EXPECT_EQ(host_.host.setmorph().can_unload(), qor::results::false_);
  for (qor::IObject* object : objects) object->Release();
  EXPECT_EQ(host_.host.setmorph().can_unload(), 0);
}

}  // namespace
