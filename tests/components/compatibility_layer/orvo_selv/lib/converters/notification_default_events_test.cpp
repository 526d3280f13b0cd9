/*
 * Tests DefaultEventTable, which builds the default notification table: components, their severity
 * groups and each group's events. Helpers flatten the table into {component, severity, event} keys
 * in table order, or look up components and event records. The tests pin the component order and
 * event counts, each event's channels and templates, the table-wide defaults, and how the product
 * mode service changes the table. Mode 2 leaves out ten events, unless the mode cannot be
 * obtained. Running out of memory while asking for the mode throws std::bad_alloc. Allocation
 * failures while building throw.
 */
#include "converters/notification_default_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <tuple>
#include <vector>

#include "components/compatibility_layer/installation_info.h"
#include "converter_test_support.h"
#include "product_test_structures.h"
#include "qorhost/installation_info.h"

namespace {

using dremo_settings_compatibility::orvo::notification::DefaultEventTable;

// {component id, severity, event id} of every event record, in table order.
using EventKey = std::tuple<uint32_t, uint32_t, uint32_t>;

// Walks components, then severity groups, then events, so comparing two results checks order as
// well as content.
std::vector<EventKey> Events(const cStruct22CC00& table) {
  std::vector<EventKey> keys;
  for (const cStruct22CD00& component : table.m_components)
    for (const cStruct22CE00& severity : component.m_severities)
      for (const cStruct22CF00& event : severity.m_events) keys.emplace_back(component.m_componentId, severity.m_severity, event.m_eventId);
  return keys;
}

// Returns the first component with the id, or nullptr. For a missing component, FindEvents then
// returns an empty list.
const cStruct22CD00* FindComponent(const cStruct22CC00& table, uint32_t id) {
  for (const cStruct22CD00& component : table.m_components)
    if (component.m_componentId == id) return &component;
  return nullptr;
}

// Every record of the event under the component and severity.
std::vector<const cStruct22CF00*> FindEvents(const cStruct22CC00& table, uint32_t componentId, uint32_t severityId,
                                             uint32_t eventId) {
  // Collects every match from every group with that severity, so a test can require exactly one.
  std::vector<const cStruct22CF00*> found;
  const cStruct22CD00* component = FindComponent(table, componentId);
  if (component == nullptr) return found;
  for (const cStruct22CE00& severity : component->m_severities) {
    if (severity.m_severity != severityId) continue;
    for (const cStruct22CF00& event : severity.m_events)
      if (event.m_eventId == eventId) found.push_back(&event);
  }
  return found;
}

class NotificationDefaults : public ProductStructuresTest {
 protected:
  // Registers a product mode service that reports mode with result answer. Per the cases below,
  // writeBeforeFailing lets a failing call still hand out the mode.
  void ProvideMode(uint32_t mode, qor::result_t answer = 0, bool writeBeforeFailing = false) {
    auto service = qorhost::Ref<qorhost::ProductMode>::make(mode);
    service->answer(answer);
    service->write_before_failing(writeBeforeFailing);
    locator_->provide(IProductMode::iid, service.get());
  }
};

TEST_F(NotificationDefaults, HoldTheProductsComponentsInOrderWithTheirEvents) {
  const cStruct22CC00 table = DefaultEventTable();
  struct Component {
    uint32_t id;
    size_t events;
  };
  // 27 components in the table's own order, with event counts that sum to the 367 checked below.
  const Component expected[] = {{0, 80},   {1, 25},  {42, 10}, {43, 16}, {45, 15},  {16, 5},   {7, 2},
                                {32, 12},  {34, 12}, {128, 28}, {129, 30}, {138, 1},  {55, 18},  {58, 11},
                                {59, 13},  {68, 22}, {140, 14}, {61, 16}, {63, 3},   {64, 4},   {66, 4},
                                {143, 4},  {146, 4}, {147, 5}, {70, 2},   {38, 3},   {36, 8}};
  ASSERT_EQ(table.m_components.count(), std::size(expected));
  size_t total = 0;
  for (size_t i = 0; i < std::size(expected); ++i) {
    const cStruct22CD00& component = table.m_components[static_cast<uint32_t>(i)];
    EXPECT_EQ(component.m_componentId, expected[i].id);
    size_t events = 0;
    for (const cStruct22CE00& severity : component.m_severities) events += severity.m_events.count();
    EXPECT_EQ(events, expected[i].events) << "component " << expected[i].id;
    total += events;
  }
  EXPECT_EQ(total, 367u);

  std::vector<uint32_t> severities;
  // Component 34's severity groups come in the order 1, 3, 4, 2, not sorted.
  for (const cStruct22CE00& severity : FindComponent(table, 34)->m_severities) severities.push_back(severity.m_severity);
  EXPECT_EQ(severities, (std::vector<uint32_t>{1, 3, 4, 2})) << "groups keep the product's order";

  // Table-wide defaults, separate from the per-event settings checked in the next test.
  EXPECT_EQ(table.m_presetType, 0u);
  EXPECT_EQ(table.m_defaultEventSettings.m_terminalMessage.m_timeout, 60u);
  EXPECT_EQ(table.m_defaultEventSettings.m_localLog, 0u);
}

TEST_F(NotificationDefaults, EventsCarryTheirChannelsAndTemplates) {
  const cStruct22CC00 table = DefaultEventTable();
  struct Case {
    uint32_t component, severity, event;
    // local log, Windows event log, e-mail, syslog, run process, terminal service, security center
    std::vector<uint32_t> channels;
    uint32_t emailTemplate, terminalTemplate;
  };
  // Channels follow the order in the comment above. Event 7/651 appears under both severity 1 and
  // severity 3, once each. The last case has every channel off.
  const Case cases[] = {
      {55, 3, 2700, {1, 1, 0, 0, 0, 1, 1}, 0x80000000, 0x80000000},
      {32, 4, 703, {1, 1, 0, 1, 0, 0, 1}, 0x80000014, 0x80000000},
      {7, 1, 651, {1, 1, 0, 1, 0, 0, 1}, 0x80000000, 0x80000000},
      {7, 3, 651, {1, 1, 0, 1, 0, 0, 1}, 0x80000000, 0x80000000},
      {0, 1, 343, {1, 1, 0, 0, 0, 0, 1}, 0x80000009, 0x80000009},
      {140, 1, 2922, {1, 1, 1, 1, 0, 0, 1}, 0x80000000, 0x80000000},
      {59, 1, 2854, {1, 1, 0, 1, 1, 0, 1}, 0x80000000, 0x80000000},
      {16, 1, 602, {0, 0, 0, 0, 0, 0, 1}, 0x80000000, 0x80000000},
      {0, 3, 70, {0, 0, 0, 0, 0, 0, 0}, 0x80000000, 0x80000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.component << "/" << c.severity << "/" << c.event);
    const auto found = FindEvents(table, c.component, c.severity, c.event);
    ASSERT_EQ(found.size(), 1u);
    const cStruct22CF00& event = *found[0];
    EXPECT_EQ(event.m_componentId, c.component);
    EXPECT_EQ(event.m_severity, c.severity);
    const cStruct22D000& settings = event.m_settings;
    EXPECT_EQ((std::vector<uint32_t>{settings.m_localLog, settings.m_windowsEventLog, settings.m_email,
                                     settings.m_syslog, settings.m_runProcess, settings.m_terminalService,
                                     settings.m_securityCenter}),
              c.channels);
    EXPECT_EQ(settings.m_emailMessage.m_template, c.emailTemplate);
    EXPECT_EQ(settings.m_terminalTemplate, c.terminalTemplate);
    // Every event checked has a 60 second terminal message timeout and no program to run.
    EXPECT_EQ(settings.m_terminalMessage.m_timeout, 60u);
    EXPECT_TRUE(settings.m_runProgram.m_programName.empty());
  }
}

TEST_F(NotificationDefaults, ModeTwoLeavesOutExactlyTheTenEvents) {
  // The filtered list is the full table minus the ten keys. The size check proves that each of the
  // ten appears exactly once.
  const std::vector<EventKey> all = Events(DefaultEventTable());
  const std::vector<EventKey> left_out = {{0, 1, 343},    {0, 1, 346},    {0, 1, 348},    {0, 3, 344},
                                          {0, 4, 345},    {0, 4, 347},    {55, 1, 2556},  {55, 3, 2558},
                                          {55, 4, 2555},  {55, 4, 2557}};
  std::vector<EventKey> filtered;
  std::copy_if(all.begin(), all.end(), std::back_inserter(filtered), [&](const EventKey& key) {
    return std::find(left_out.begin(), left_out.end(), key) == left_out.end();
  });
  ASSERT_EQ(filtered.size(), all.size() - left_out.size()) << "each of the ten is in the table once";

  const qor::result_t failure = qor::make_result(0x80000001);
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool filters;
  };
  // Only mode 2 filters, and only when the mode reaches the table: a failing call drops the
  // filtering unless the mode was written first. A locator failure or a null service counts as no
  // mode.
  const Case cases[] = {
      {"no mode service", [] {}, false},
      {"mode 1", [&] { ProvideMode(1); }, false},
      {"mode 3", [&] { ProvideMode(3); }, false},
      {"mode 2", [&] { ProvideMode(2); }, true},
      {"mode 2 answered by a failing call", [&] { ProvideMode(2, failure); }, false},
      {"mode 2 written before the call fails", [&] { ProvideMode(2, failure, true); }, true},
      {"a locator that fails the service", [&] { locator_->fail(IProductMode::iid, failure); }, false},
      {"a locator that hands out null", [&] { locator_->succeed_with_null(IProductMode::iid); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the service before each case stops one case's service from affecting the next, and
    // the removal after the loop keeps it from affecting later tests.
    locator_->remove(IProductMode::iid);
    c.setup();
    EXPECT_EQ(Events(DefaultEventTable()), c.filters ? filtered : all);
  }
  locator_->remove(IProductMode::iid);
}

// A mode that could not be asked for lack of memory fails the defaults: taking it for "no
// mode" would make defaults other than the product's.
TEST_F(NotificationDefaults, AModeQueryThatRunsOutOfMemoryFailsTheDefaults) {
  // Out of memory from the mode call and from the locator both surface as std::bad_alloc, not as
  // no mode.
  const std::function<void()> failures[] = {[&] { ProvideMode(2, qor::results::out_of_memory); },
                                            [&] { locator_->fail(IProductMode::iid, qor::results::out_of_memory); }};
  for (const auto& fail : failures) {
    locator_->remove(IProductMode::iid);
    fail();
    EXPECT_THROW(DefaultEventTable(), std::bad_alloc);
  }
  locator_->remove(IProductMode::iid);
}

TEST_F(NotificationDefaults, AHeapThatRefusesAListThrowsAndLeaksNothing) {
  // The callback given to ForEachAllocationFailure builds the table and expects all 367 events;
  // the other callbacks do nothing.
  ForEachAllocationFailure(
      nullptr, [] {}, [] { EXPECT_EQ(Events(DefaultEventTable()).size(), 367u); }, [] {}, [] {});
}

}  // namespace
