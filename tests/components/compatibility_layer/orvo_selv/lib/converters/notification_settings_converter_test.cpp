/*
 * Tests the converter that moves notification settings between the compatibility-layer settings
 * structure and the product's event table and template block. The fixture registers a product
 * settings object under the profile name and exposes Get and Apply, which run the converter
 * against the store. The helpers build product event records by component, severity and id, and
 * flatten the table into rows for comparison. The tests cover several things: field round trips,
 * merge rules for written presets, preset-type refusals, flag placement, the default preset,
 * allocation failures, refusal of absent or wrong-typed settings, and a per-field table that
 * checks each list lands under its own component and severity.
 */
#include "converters/notification_settings_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "components/compatibility_layer/installation_info.h"
#include "converter_test_support.h"
#include "distinct_field_table.h"
#include "qorhost/installation_info.h"

namespace {

using dremo_settings_compatibility::orvo::NotificationSettingsConverter;
namespace Notification = dremo_settings_compatibility::orvo::NotificationSettings;
using EventList = qor::types::vector_t<Notification::EventNotifications>;

// Key under which the fixture registers the product settings object; AddSettings and Record both
// look it up by this name.
constexpr char profile_name[] = "NotificationSettings";
// Source path that failed checks are matched against when the settings object is absent or of
// another type.
const std::string source_file = ConvertersFile("notification_settings_converter");

// Builds an event with only id, local-log flag and e-mail text set, leaving every other field at
// its default, so tests can tell which fields a merge touched.
Notification::EventNotifications Event(uint32_t id, bool localLog, const char16_t* text = u"") {
  Notification::EventNotifications event;
  event.id = id;
  event.saveToLocalLog = localLog;
  event.emailInfo.text = text;
  return event;
}

// Copies through data() and size() so non-ASCII text such as Cyrillic can be compared as a
// std::u16string rather than through a narrowed form.
std::u16string Wide(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }

// A product event record of the component and severity.
cStruct22CF00& AddEvent(cStruct22CC00& table, uint32_t componentId, uint32_t severity, uint32_t eventId,
                        uint32_t localLog = 1) {
  // Reuses the first component record with this id and appends one only when none exists, so
  // repeated calls group events under a single component.
  cStruct22CD00* component = nullptr;
  for (cStruct22CD00& c : table.m_components)
    if (c.m_componentId == componentId && component == nullptr) component = &c;
  if (component == nullptr) {
    component = table.m_components.append();
    component->m_componentId = componentId;
  }
  // The same first-match-or-append rule applies to the severity group inside that component.
  cStruct22CE00* group = nullptr;
  for (cStruct22CE00& s : component->m_severities)
    if (s.m_severity == severity && group == nullptr) group = &s;
  if (group == nullptr) {
    group = component->m_severities.append();
    group->m_severity = severity;
  }
  // The event itself is always appended, never matched, so two calls with the same id leave two
  // records; the duplicate-id merge case relies on this.
  cStruct22CF00& event = *group->m_events.append();
  event.m_componentId = componentId;
  event.m_severity = severity;
  event.m_eventId = eventId;
  event.m_settings.m_localLog = localLog;
  return event;
}

// {component, severity, event, local log} of every product event record, in order.
using EventRow = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
// Flattens the table in storage order (component, then severity, then event), so equality checks
// on the result also check the order the converter leaves records in.
std::vector<EventRow> Rows(const cStruct22CC00& table) {
  std::vector<EventRow> rows;
  for (const cStruct22CD00& component : table.m_components)
    for (const cStruct22CE00& severity : component.m_severities)
      for (const cStruct22CF00& event : severity.m_events)
        rows.emplace_back(component.m_componentId, severity.m_severity, event.m_eventId, event.m_settings.m_localLog);
  return rows;
}

// Keeps only ids in list order, for checks that care which events a list holds, not their
// settings.
std::vector<uint32_t> Ids(const EventList& events) {
  std::vector<uint32_t> ids;
  for (const auto& event : events) ids.push_back(event.id);
  return ids;
}

// Fixture that adds product settings under the profile name on construction and keeps a reference
// to them, so tests can seed or inspect the product side directly around each Get or Apply.
class NotificationConverter : public ConverterTest {
 protected:
  // product_ is declared before converter_, so it is bound before the converter is built from the
  // host's services.
  NotificationConverter() : product_(AddSettings<cStruct22D100>(profile_name)) {}

  // Reads the product side into a fresh Settings through the shared store each time; nothing is
  // cached between calls.
  Notification::Settings Get() { return NotificationSettingsConverter::GetSettings(converter_, store_); }
  void Apply(const Notification::Settings& settings) {
    NotificationSettingsConverter::ApplySettings(converter_, settings, store_);
  }

  cStruct22D100& product_;
  // Built from the base fixture's host services, which later tests change through the locator, for
  // example to set a product mode.
  NotificationSettingsConverter converter_{host_.services()};
};

TEST_F(NotificationConverter, EveryEventFieldTravelsAndTheListsTakeTheEventTablesFlags) {
  // Runs once per flag pair so both the mandatory and locked bits are seen to travel in every
  // combination.
  for (const FlagPair flags : flag_pairs) {
    SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked);
    Notification::Settings in;
    Notification::EventNotifications event;
    event.id = 651;
    event.saveToLocalLog = true;
    event.saveToWindowsEventLog = false;
    event.sendEmail = true;
    event.syslog = false;
    event.runProcess = true;
    event.terminalService = false;
    event.securityCenter = true;
    event.runProcessInfo.processName = u"notify.exe";
    event.runProcessInfo.commandLine = u"/event %1";
    event.runProcessInfo.userName = u"DOMAIN\\операт";
    // The password bytes include 0x00 and 0xff, so a copy that stops at a zero byte or
    // sign-extends would change the read-back vector.
    for (const uint8_t byte : {0x00, 0xff, 0x10}) event.runProcessInfo.userPassword.push_back(byte);
    event.emailInfo.text = u"e-mail text";
    event.emailInfo.templateInfo = 0x80000014;
    event.terminalServiceInfo.text = u"terminal text";
    event.terminalServiceInfo.terminalUsersNotificationTimeout = 15;
    event.terminalServiceInfo.templateInfo = 0x80000003;
    in.preset.networkThreatProtection.important.QXPOLV_Val.push_back(event);
    in.preset.encryption.critical.QXPOLV_Val.push_back(Event(1305, false));
    // The preset type is written as value 4 together with the pair's mandatory and locked flags.
    in.presetType = {4u, flags.mandatory, flags.locked};
    Apply(in);

    cStruct22CC00& table = product_.m_eventTable;
    // Written value 4 is stored in the table as 5; the read below turns it back into 4.
    EXPECT_EQ(table.m_presetType, 5u);
    ExpectMemberFlags(product_, table, flags);
    const auto rows = Rows(table);
    // networkThreatProtection maps to component 7 and important to severity 3, and saveToLocalLog
    // true is stored as 1, giving the row {7, 3, 651, 1}.
    EXPECT_NE(std::find(rows.begin(), rows.end(), EventRow{7, 3, 651, 1}), rows.end());
    // encryption is component 36 and critical is severity 1; Event(1305, false) stores local log
    // 0.
    EXPECT_NE(std::find(rows.begin(), rows.end(), EventRow{36, 1, 1305, 0}), rows.end());

    const Notification::Settings out = Get();
    EXPECT_EQ(static_cast<uint32_t>(out.presetType.QXPOLV_Val), 4u);
    ExpectFlags(out.presetType, flags);
    ExpectFlags(out.preset.networkThreatProtection.important, flags);
    // Every list takes the table's flags; members that name no component are never filled.
    ExpectFlags(out.preset.updater.informational, flags);
    // yelt is not among the named components, so its list keeps default flags even though the
    // table carries the pair's flags.
    ExpectFlags(out.preset.yelt.critical, {false, false});
    // The default preset is read from elsewhere and never takes the table's flags.
    ExpectFlags(out.defaultPreset.networkThreatProtection.important, {false, false});
    ASSERT_EQ(out.preset.networkThreatProtection.important.QXPOLV_Val.size(), 1u);
    const Notification::EventNotifications& read = out.preset.networkThreatProtection.important.QXPOLV_Val[0];
    EXPECT_EQ(read.id, 651u);
    EXPECT_TRUE(read.saveToLocalLog);
    EXPECT_FALSE(read.saveToWindowsEventLog);
    EXPECT_TRUE(read.sendEmail);
    EXPECT_FALSE(read.syslog);
    EXPECT_TRUE(read.runProcess);
    EXPECT_FALSE(read.terminalService);
    EXPECT_TRUE(read.securityCenter);
    EXPECT_EQ(Narrow(read.runProcessInfo.processName), "notify.exe");
    EXPECT_EQ(Narrow(read.runProcessInfo.commandLine), "/event %1");
    // Wide is used here because the user name holds non-ASCII letters.
    EXPECT_EQ(Wide(read.runProcessInfo.userName), u"DOMAIN\\операт");
    EXPECT_EQ(std::vector<uint8_t>(read.runProcessInfo.userPassword.begin(), read.runProcessInfo.userPassword.end()),
              (std::vector<uint8_t>{0x00, 0xff, 0x10}));
    EXPECT_EQ(Narrow(read.emailInfo.text), "e-mail text");
    EXPECT_EQ(read.emailInfo.templateInfo, 0x80000014u);
    EXPECT_EQ(Narrow(read.terminalServiceInfo.text), "terminal text");
    EXPECT_EQ(read.terminalServiceInfo.terminalUsersNotificationTimeout, 15u);
    EXPECT_EQ(read.terminalServiceInfo.templateInfo, 0x80000003u);
    EXPECT_EQ(Ids(out.preset.encryption.critical.QXPOLV_Val), std::vector<uint32_t>{1305});
    EXPECT_TRUE(out.preset.encryption.important.QXPOLV_Val.empty());
  }
}

// The merge of a written preset into the product's table, case by case.
TEST_F(NotificationConverter, WritingMergesThePresetIntoTheProductsTable) {
  // Each case seeds the product table, fills the settings to write, then checks both the table
  // after Apply and the settings read back after it.
  struct Case {
    const char* name;
    std::function<void(cStruct22CC00&)> product;
    std::function<void(Notification::Settings&)> written;
    std::function<void(const cStruct22CC00&, const Notification::Settings& read)> check;
  };
  const Case cases[] = {
      {"a component the settings cannot name is not read and is kept after the others",
       [](cStruct22CC00& t) {
         AddEvent(t, 200, 1, 5);
         AddEvent(t, 1, 1, 302);
       },
       [](Notification::Settings&) {},
       [](const cStruct22CC00& t, const Notification::Settings& read) {
         // Component 1 is fileMonitoring, which the settings name, so it comes first; the unnamed
         // component 200 keeps its record and moves behind all named components.
         EXPECT_EQ(Rows(t), (std::vector<EventRow>{{1, 1, 302, 1}, {200, 1, 5, 1}}));
         EXPECT_EQ(t.m_components.count(), 28u) << "the 27 named components, then the foreign one";
         EXPECT_EQ(t.m_components[27].m_componentId, 200u);
         EXPECT_EQ(Ids(read.preset.fileMonitoring.critical.QXPOLV_Val), std::vector<uint32_t>{302});
       }},
      {"a severity the settings cannot name is kept after the four",
       [](cStruct22CC00& t) {
         AddEvent(t, 128, 5, 9);
         AddEvent(t, 128, 2, 8);
       },
       [](Notification::Settings& s) { s.preset.scanObjects.critical.QXPOLV_Val.push_back(Event(312, true)); },
       [](const cStruct22CC00& t, const Notification::Settings&) {
         // Severity 1 is written, 2 was already there, and the unnamed 5 stays last, after the
         // four named severities.
         EXPECT_EQ(Rows(t), (std::vector<EventRow>{{128, 1, 312, 1}, {128, 2, 8, 1}, {128, 5, 9, 1}}));
       }},
      {"an event the written list omits keeps its settings",
       [](cStruct22CC00& t) {
         AddEvent(t, 128, 4, 301).m_settings.m_terminalTemplate = 0x80000011;
         AddEvent(t, 128, 4, 308);
       },
       [](Notification::Settings& s) { s.preset.scanObjects.informational.QXPOLV_Val.push_back(Event(308, false)); },
       [](const cStruct22CC00& t, const Notification::Settings& read) {
         // Event 301 is absent from the written list but survives with local log 1; only 308 takes
         // the written value 0.
         EXPECT_EQ(Rows(t), (std::vector<EventRow>{{128, 4, 301, 1}, {128, 4, 308, 0}}));
         // Index 0 of the read list is 301, whose terminal template survived the write untouched.
         EXPECT_EQ(read.preset.scanObjects.informational.QXPOLV_Val[0].terminalServiceInfo.templateInfo, 0x80000011u);
       }},
      {"an id twice in the product: the first is overwritten",
       [](cStruct22CC00& t) {
         AddEvent(t, 0, 3, 70);
         AddEvent(t, 0, 3, 70);
       },
       [](Notification::Settings& s) { s.preset.systemAudit.important.QXPOLV_Val.push_back(Event(70, false)); },
       [](const cStruct22CC00& t, const Notification::Settings&) {
         // Of the two product records with id 70 only the first takes the written value 0; the
         // second keeps 1.
         EXPECT_EQ(Rows(t), (std::vector<EventRow>{{0, 3, 70, 0}, {0, 3, 70, 1}}));
       }},
      {"an id twice in the written list: the second overwrites the first",
       [](cStruct22CC00&) {},
       [](Notification::Settings& s) {
         s.preset.edr.important.QXPOLV_Val.push_back(Event(2700, true, u"first"));
         s.preset.edr.important.QXPOLV_Val.push_back(Event(2700, false, u"second"));
       },
       [](const cStruct22CC00& t, const Notification::Settings& read) {
         // Both writes land on the same record under component 55, severity 3, which ends with the
         // second event's local log 0 and its e-mail text.
         EXPECT_EQ(Rows(t), (std::vector<EventRow>{{55, 3, 2700, 0}}));
         EXPECT_EQ(Narrow(read.preset.edr.important.QXPOLV_Val[0].emailInfo.text), "second");
       }},
      {"a component with four empty lists and no events keeps an empty record",
       [](cStruct22CC00&) {}, [](Notification::Settings&) {},
       [](const cStruct22CC00& t, const Notification::Settings&) {
         // With nothing seeded and nothing written, Apply still leaves one record per named
         // component, 27 in all, ordered from 0 to 36, each with no severity groups.
         ASSERT_EQ(t.m_components.count(), 27u);
         EXPECT_EQ(t.m_components[0].m_componentId, 0u);
         EXPECT_EQ(t.m_components[26].m_componentId, 36u);
         for (const cStruct22CD00& component : t.m_components) EXPECT_EQ(component.m_severities.count(), 0u);
       }},
      {"showBalloon is not kept",
       [](cStruct22CC00&) {},
       [](Notification::Settings& s) {
         Notification::EventNotifications event = Event(3500, true);
         event.showBalloon = true;
         s.preset.sigmaEventsMonitoring.critical.QXPOLV_Val.push_back(event);
       },
       [](const cStruct22CC00&, const Notification::Settings& read) {
         ASSERT_EQ(read.preset.sigmaEventsMonitoring.critical.QXPOLV_Val.size(), 1u);
         // The product has nowhere to keep showBalloon, so it reads back false even though true
         // was written.
         EXPECT_FALSE(read.preset.sigmaEventsMonitoring.critical.QXPOLV_Val[0].showBalloon);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cStruct22CC00& table = product_.m_eventTable;
    // Only the component list is cleared between cases; the preset type and templates written by
    // an earlier case stay in place.
    table.m_components.clear();
    c.product(table);
    Notification::Settings in;
    c.written(in);
    Apply(in);
    c.check(table, Get());
  }
}

// Writing preset type 2 stores 3; reading a stored 2 or 6 fails the enum conversion, and the
// message names both the source and target types.
TEST_F(NotificationConverter, PresetTypesOutsideTheTableAreRefusedNamingBothTypes) {
  Notification::Settings in;
  in.presetType.QXPOLV_Val = 2u;
  Apply(in);
  EXPECT_EQ(product_.m_eventTable.m_presetType, 3u);
  for (const uint32_t stored : {2u, 6u}) {
    product_.m_eventTable.m_presetType = stored;
    const std::string message = "Unsupported value \"" + std::to_string(stored) +
                                "\" for conversion[unsigned int -> "
                                "enum dremo_settings_compatibility::orvo::NotificationSettings::PresetType]";
    ExpectCheckFailure([&] { Get(); }, "enum_conversion", 62, message.c_str());
  }
  // Stores a readable type and seeds one row so the failed write below can be checked against a
  // known table.
  product_.m_eventTable.m_presetType = 0;
  AddEvent(product_.m_eventTable, 1, 1, 302);
  in.presetType.QXPOLV_Val = 5u;
  in.templatesData.templatesInfo.QXPOLV_Val.push_back(Notification::TemplateInfo{u"written"});
  // Value 5 is refused on the write side, while the read side accepts a stored 5 as the first test
  // shows.
  ExpectCheckFailure([&] { Apply(in); }, "enum_conversion", 62,
                     "Unsupported value \"5\" for conversion["
                     "enum dremo_settings_compatibility::orvo::NotificationSettings::PresetType -> unsigned int]");
  // Templates are converted before the preset type, so the failed write still leaves the template
  // it had already stored.
  EXPECT_EQ(product_.m_templateBlock.m_templates.count(), 1u) << "the templates are written first";
  EXPECT_EQ(Rows(product_.m_eventTable), (std::vector<EventRow>{{1, 1, 302, 1}})) << "the table is left as it was";
}

TEST_F(NotificationConverter, ThePresetTypesFlagsSetTheBitsOfTheWholeTable) {
  Notification::Settings in;
  in.preset.firewall.critical.QXPOLV_Val.push_back(Event(602, true));
  // The list's own flags are set to both true, to show they are ignored when the table's bits are
  // set.
  SetFlags(in.preset.firewall.critical, {true, true});
  in.presetType = {1u, true, true};
  Apply(in);
  ExpectMemberFlags(product_, product_.m_eventTable, {true, true});
  // Only the preset type's mandatory flag is dropped; the list still says mandatory.
  in.presetType.QXPOLV_Mnd = false;
  Apply(in);
  // Whatever the lists' flags say.
  ExpectMemberFlags(product_, product_.m_eventTable, {false, true});
  // Reading hands the table's bits back to every list, so the list now reports not mandatory.
  ExpectFlags(Get().preset.firewall.critical, {false, true});
}

TEST_F(NotificationConverter, TemplatesTravelWithTheTemplateBlocksOwnBits) {
  for (const FlagPair flags : flag_pairs) {
    SCOPED_TRACE(testing::Message() << flags.mandatory << flags.locked);
    Notification::Settings in;
    auto& templates = in.templatesData.templatesInfo;
    templates.QXPOLV_Val.push_back(Notification::TemplateInfo{u"%EVENT% on %HOST%"});
    templates.QXPOLV_Val.push_back(Notification::TemplateInfo{u""});
    templates.QXPOLV_Val.push_back(Notification::TemplateInfo{u"Событие"});
    // The flags go on the templates member only; the preset type keeps default flags.
    SetFlags(templates, flags);
    Apply(in);
    const cStruct22D600& block = product_.m_templateBlock;
    ExpectMemberFlags(block, block.m_templates, flags);
    // Template bits live in the template block, not in the product's own mandatory and locked
    // masks, which stay empty.
    EXPECT_EQ(product_.m_mandatoryMask, tq::PolicyBits{}) << "not in the settings' own masks";
    EXPECT_EQ(product_.m_lockedMask, tq::PolicyBits{});
    const Notification::Settings out = Get();
    ExpectFlags(out.templatesData.templatesInfo, flags);
    ASSERT_EQ(out.templatesData.templatesInfo.QXPOLV_Val.size(), 3u);
    EXPECT_EQ(Narrow(out.templatesData.templatesInfo.QXPOLV_Val[0].templateString), "%EVENT% on %HOST%");
    // An empty template string is kept as its own entry, not dropped.
    EXPECT_TRUE(out.templatesData.templatesInfo.QXPOLV_Val[1].templateString.empty());
    EXPECT_EQ(Wide(out.templatesData.templatesInfo.QXPOLV_Val[2].templateString), u"Событие");
  }
}

TEST_F(NotificationConverter, TheDefaultPresetIsTheProductsDefaultTableAndNotWritten) {
  // Nothing has been written yet, so the default preset can only come from the product's default
  // table.
  const Notification::Settings first = Get();
  const auto& edr = first.defaultPreset.edr.important.QXPOLV_Val;
  const auto found = std::find_if(edr.begin(), edr.end(), [](const auto& e) { return e.id == 2700; });
  ASSERT_NE(found, edr.end());
  // Event 2700 in the defaults has local log, Windows event log, terminal service and security
  // center set, and the others clear.
  EXPECT_TRUE(found->saveToLocalLog && found->saveToWindowsEventLog && found->terminalService && found->securityCenter);
  EXPECT_FALSE(found->sendEmail || found->syslog || found->runProcess || found->showBalloon);
  EXPECT_EQ(Ids(first.defaultPreset.deviceControl.functionalFailure.QXPOLV_Val), std::vector<uint32_t>{802});
  // yelt names no product component, so its default lists stay empty.
  EXPECT_TRUE(first.defaultPreset.yelt.critical.QXPOLV_Val.empty());

  // Starts from what was read, clears a default list and changes the preset, to show that writing
  // ignores the default preset.
  Notification::Settings in = first;
  in.defaultPreset.edr.important.QXPOLV_Val.clear();
  in.preset.edr.important.QXPOLV_Val.push_back(Event(2700, false));
  Apply(in);
  const Notification::Settings second = Get();
  // The read defaults are unchanged after the write, including the list that was cleared in the
  // written settings.
  EXPECT_EQ(Ids(second.defaultPreset.edr.important.QXPOLV_Val), Ids(first.defaultPreset.edr.important.QXPOLV_Val));
  EXPECT_EQ(Ids(second.defaultPreset.systemAudit.informational.QXPOLV_Val),
            Ids(first.defaultPreset.systemAudit.informational.QXPOLV_Val));

  // In the product's mode 2 the defaults leave the ten events out.
  const auto mode = qorhost::Ref<qorhost::ProductMode>::make(2);
  // Provides a product mode through the locator; Get looks it up on each read.
  locator_->provide(IProductMode::iid, mode.get());
  const Notification::Settings filtered = Get();
  const auto& critical = filtered.defaultPreset.systemAudit.critical.QXPOLV_Val;
  EXPECT_EQ(std::count_if(critical.begin(), critical.end(), [](const auto& e) { return e.id == 343; }), 0);
  // Removes the mode so later reads fall back to the unmoded defaults.
  locator_->remove(IProductMode::iid);
}

TEST_F(NotificationConverter, AHeapRefusalLeavesTheTableAsItWasAndLeaksNothing) {
  // Looks the record up again on each call instead of holding a reference, because fresh calls
  // AddSettings again before each attempt.
  const auto table = [&]() -> cStruct22CC00& {
    return static_cast<cStruct22D100*>(Record(profile_name).m_settingsObject.get())->m_eventTable;
  };
  const auto fresh = [&] {
    cStruct22CC00& events = AddSettings<cStruct22D100>(profile_name).m_eventTable;
    AddEvent(events, 0, 1, 201);
    AddEvent(events, 300, 1, 1);
  };
  fresh();
  Notification::Settings in;
  // Nineteen new updater events with ids 1 to 19, all with e-mail text, give the write many
  // allocations that can fail.
  for (uint32_t id = 1; id < 20; ++id) in.preset.updater.informational.QXPOLV_Val.push_back(Event(id, true, u"text"));
  // Event 201 already exists under component 0, severity 1, so this entry overwrites a record
  // instead of adding one.
  in.preset.systemAudit.critical.QXPOLV_Val.push_back(Event(201, false));
  const std::vector<EventRow> before = Rows(table());
  // Each failing allocation must leave the seeded rows as they were; the successful run ends with
  // 2 seeded rows plus 19 added ones, 21 in all, since 201 is overwritten in place.
  ForEachAllocationFailure(
      host_.allocator.get(), fresh, [&] { Apply(in); }, [&] { EXPECT_EQ(Rows(table()), before); },
      [&] { EXPECT_EQ(Rows(table()).size(), 21u); });
}

TEST_F(NotificationConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  // Drops the registered settings object so both directions find nothing under the profile name.
  Record(profile_name).m_settingsObject.reset();
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 238);
  ExpectCheckFailure([&] { Apply(Notification::Settings()); }, source_file.c_str(), 281);
  // Registers settings of an unrelated type under the same name; both directions must refuse it at
  // the same checks as before.
  AddSettings<product::sigma::Settings>(profile_name);
  ExpectCheckFailure([&] { Get(); }, source_file.c_str(), 238);
  ExpectCheckFailure([&] { Apply(Notification::Settings()); }, source_file.c_str(), 281);
}

}  // namespace

namespace {

// The members of the preset that name a product component, with its id.
struct NamedComponent {
  const char* name;
  Notification::SeverityNotifications Notification::ComponentsNotifications::*member;
  uint32_t componentId;
};
// Component ids in the order the converter lays out its records, which the empty-table case
// checks: 0 first, 36 last, 27 entries.
constexpr NamedComponent named_components[] = {
    {"systemAudit", &Notification::ComponentsNotifications::systemAudit, 0},
    {"behaviorDetection", &Notification::ComponentsNotifications::behaviorDetection, 43},
    {"exploitPrevention", &Notification::ComponentsNotifications::exploitPrevention, 42},
    {"fileMonitoring", &Notification::ComponentsNotifications::fileMonitoring, 1},
    {"firewall", &Notification::ComponentsNotifications::firewall, 16},
    {"networkThreatProtection", &Notification::ComponentsNotifications::networkThreatProtection, 7},
    {"enterpriseApplicationControl", &Notification::ComponentsNotifications::enterpriseApplicationControl, 32},
    {"deviceControl", &Notification::ComponentsNotifications::deviceControl, 34},
    {"updater", &Notification::ComponentsNotifications::updater, 129},
    {"scanObjects", &Notification::ComponentsNotifications::scanObjects, 128},
    {"integrityCheck", &Notification::ComponentsNotifications::integrityCheck, 138},
    {"amsi", &Notification::ComponentsNotifications::amsi, 45},
    {"edr", &Notification::ComponentsNotifications::edr, 55},
    {"edrAmbrik", &Notification::ComponentsNotifications::edrAmbrik, 59},
    {"logInspector", &Notification::ComponentsNotifications::logInspector, 58},
    {"simOnAccess", &Notification::ComponentsNotifications::simOnAccess, 68},
    {"simOnDemand", &Notification::ComponentsNotifications::simOnDemand, 140},
    {"orvo", &Notification::ComponentsNotifications::orvo, 61},
    {"plcInvestigate", &Notification::ComponentsNotifications::plcInvestigate, 63},
    {"plcCheck", &Notification::ComponentsNotifications::plcCheck, 64},
    {"siem", &Notification::ComponentsNotifications::siem, 66},
    {"dremoServerBinding", &Notification::ComponentsNotifications::dremoServerBinding, 143},
    {"deviceControlInventory", &Notification::ComponentsNotifications::deviceControlInventory, 146},
    {"entAppControlInventory", &Notification::ComponentsNotifications::entAppControlInventory, 147},
    {"sigmaEventsMonitoring", &Notification::ComponentsNotifications::sigmaEventsMonitoring, 70},
    {"keyboardAuthorization", &Notification::ComponentsNotifications::keyboardAuthorization, 38},
    {"encryption", &Notification::ComponentsNotifications::encryption, 36},
};

// Pairs a severity list of SeverityNotifications with the number the product stores for it.
struct NamedSeverity {
  const char* name;
  decltype(Notification::SeverityNotifications::critical) Notification::SeverityNotifications::*slot;
  uint32_t severity;
};
// Product severities 1 to 4, in the order records are grouped under a component.
constexpr NamedSeverity named_severities[] = {
    {"critical", &Notification::SeverityNotifications::critical, 1},
    {"functionalFailure", &Notification::SeverityNotifications::functionalFailure, 2},
    {"important", &Notification::SeverityNotifications::important, 3},
    {"informational", &Notification::SeverityNotifications::informational, 4},
};

// Fixture that describes every convertible field as one row of a distinct-field table, so each
// field can be filled on its own and checked against its own product member and bits.
class NotificationConverterFields : public NotificationConverter {
 protected:
  // The preset type, whose two sides differ, the templates with the block's own bits, and
  // every list of the preset with an event of its own id, which the product keeps under its
  // component and severity; the lists carry the flags of the preset type, which the product
  // keeps for the whole event table.
  DistinctFieldTable<Notification::Settings> Fields() {
    namespace dft = distinct_field_table;
    // Named references let the lambdas below capture the product and block by reference from this
    // call.
    cStruct22D100& product = product_;
    cStruct22D600& block = product_.m_templateBlock;
    DistinctFieldTable<Notification::Settings> table;
    // The preset type's two sides differ: the settings side 2 is stored as 3, and a stored 3 is
    // read as 2.
    table.AddWith(
        "presetType", [](auto& s) -> auto& { return s.presetType; },
        [&] { return FieldOf(product, product.m_eventTable.m_presetType, product.m_eventTable); },
        [](auto& type) { type = static_cast<std::remove_cvref_t<decltype(type)>>(2); },
        [](const uint32_t& type) { EXPECT_EQ(type, 3u); }, [](uint32_t& type) { type = 3; },
        [](const auto& type) { EXPECT_EQ(static_cast<uint32_t>(type), 2u); });
    table.AddWith(
        "templatesData.templatesInfo", [](auto& s) -> auto& { return s.templatesData.templatesInfo; },
        [&] { return FieldOf(block, block.m_templates); },
        [](qor::types::vector_t<Notification::TemplateInfo>& templates) {
          templates.push_back(Notification::TemplateInfo{u"%EVENT%"});
          templates.push_back(Notification::TemplateInfo{u"%HOST%"});
        },
        [](const cVector<cStruct22D500>& templates) {
          ASSERT_EQ(templates.count(), 2u);
          EXPECT_EQ(dft::Plain(templates[0].m_text), u"%EVENT%");
          EXPECT_EQ(dft::Plain(templates[1].m_text), u"%HOST%");
        },
        [](cVector<cStruct22D500>& templates) {
          // resize returns 0 on success, which is asserted before the two entries are written.
          ASSERT_EQ(templates.resize(2), 0);
          templates[0].m_text = u"%EVENT%";
          templates[1].m_text = u"%HOST%";
        },
        [](const qor::types::vector_t<Notification::TemplateInfo>& templates) {
          ASSERT_EQ(templates.size(), 2u);
          EXPECT_EQ(dft::Plain(templates[0].templateString), u"%EVENT%");
          EXPECT_EQ(dft::Plain(templates[1].templateString), u"%HOST%");
        });
    // Each of the 27 components times 4 severities gets its own id, 7000 through 7107, so a row
    // can be traced back to a single list.
    uint32_t eventId = 7000;
    for (const NamedComponent& component : named_components) {
      for (const NamedSeverity& severity : named_severities) {
        const std::string name = std::string("preset.") + component.name + "." + severity.name;
        // Copied into locals so the lambdas below capture plain values rather than references into
        // the loop state.
        const auto member = component.member;
        const auto slot = severity.slot;
        const uint32_t componentId = component.componentId;
        const uint32_t level = severity.severity;
        const uint32_t id = eventId++;
        // Each list's bits are those of the event table as a whole, so its flags are shared with
        // the presetType row rather than checked separately.
        table
            .AddWith(
                name.c_str(), [member, slot](auto& s) -> auto& { return (s.preset.*member).*slot; },
                [&] { return FieldOf(product, product.m_eventTable.m_components, product.m_eventTable); },
                [id](EventList& events) { events.push_back(Event(id, true)); },
                [this, componentId, level, id](const cVector<cStruct22CD00>&) {
                  // The id must sit under exactly this component and severity, with local log 1,
                  // and nowhere else in the table.
                  EXPECT_EQ(Owners(id), std::vector<EventRow>{EventRow(componentId, level, id, 1)});
                },
                [this, componentId, level, id](cVector<cStruct22CD00>&) {
                  // Seeds the product side through AddEvent, so reading must find the id in this
                  // list alone.
                  AddEvent(product_.m_eventTable, componentId, level, id);
                },
                [id](const EventList& events) { EXPECT_EQ(Ids(events), std::vector<uint32_t>{id}); })
            .SharingFlagsOf("presetType");
      }
    }
    return table;
  }

  // The product's records of the event id, wherever they are.
  std::vector<EventRow> Owners(uint32_t eventId) const {
    // Scans every row of the table, so a record filed under the wrong component or severity is
    // still found.
    std::vector<EventRow> owners;
    for (const EventRow& row : Rows(product_.m_eventTable))
      if (std::get<2>(row) == eventId) owners.push_back(row);
    return owners;
  }
};

TEST_F(NotificationConverterFields, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // Fills every field, applies them all at once, then checks each product member and its bits.
  const auto table = Fields();
  Notification::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

TEST_F(NotificationConverterFields, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  // Fills every product member, then checks that one read returns each field in its own place.
  table.FillProduct();
  table.ExpectRead(Get());
}

}  // namespace
