#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compatible_settings_adapter_host.h"
#include "qor/tollen_result.h"

namespace {

using adapter_host::AdapterHost;
using adapter_host::NotificationLog;
using adapter_host::Sink;
using qorhost::Ref;

using Notifications = std::vector<NotificationLog::Notification>;

class CompatibleSettingsAdapterTest : public ::testing::Test {
 protected:
  AdapterHost host_;
};

TEST_F(CompatibleSettingsAdapterTest, ChangedProfileNotifiesEverySubscriberForTheSmallerIdFirst) {
  const auto [profile, ids] = host_.ProfileWithIds(2);
  ASSERT_GE(ids.size(), 2u);
  const Ref<Sink> first = host_.NewSink();
  const Ref<Sink> second = host_.NewSink();
  ASSERT_EQ(host_.Subscription()->Subscribe(first.get()), 0);
  ASSERT_EQ(host_.Subscription()->Subscribe(second.get()), 0);

  // The task manager announces the change itself.
  ASSERT_EQ(host_.host.task_manager.EnableProfile(profile.c_str(), true, 0, 0), 0);

  Notifications expected;
  for (const uint32_t id : ids) {
    expected.push_back({first.get(), id});
    expected.push_back({second.get(), id});
  }
  EXPECT_EQ(host_.log.notifications(), expected);
}

}  // namespace
