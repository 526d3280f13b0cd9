/*
 * Converts the "NotificationSettings" profile between the product structure and
 * NotificationSettings::Settings. Two fixed tables drive both directions: component_members pairs
 * each of 27 compatibility members with a product component id, and severity_slots pairs each of
 * four list slots with a severity. Reading fills the templates, the preset from the profile's
 * event table, and the default preset from a freshly built default table. Writing rebuilds the
 * templates and merges the written preset into the existing event table through MergeEventTable,
 * MergeComponent and MergeEvents. One pair of policy flags on the event table member stands for
 * every preset list and for the preset type.
 */
#include "converters/notification_settings_converter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/notification_default_events.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Source location given to the profile access and to the list checks for error reports.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/notification_settings_converter";
constexpr int32_t read_settings_line = 238;
constexpr int32_t write_settings_line = 281;
constexpr int32_t lists_line = 300;

constexpr char profile_name[] = "NotificationSettings";

using namespace NotificationSettings;
using EventList = PolicyValue<qor::types::vector_t<EventNotifications>>;

// The members of the compatibility structure that name a product component, in the order they
// are converted.
struct ComponentMember {
  // Selects the compatibility member; componentId is the product component it holds. The array's
  // order is the order of the named components in a written table.
  SeverityNotifications ComponentsNotifications::*member;
  uint32_t componentId;
};
constexpr ComponentMember component_members[] = {
    {&ComponentsNotifications::systemAudit, 0},
    {&ComponentsNotifications::behaviorDetection, 43},
    {&ComponentsNotifications::exploitPrevention, 42},
    {&ComponentsNotifications::fileMonitoring, 1},
    {&ComponentsNotifications::firewall, 16},
    {&ComponentsNotifications::networkThreatProtection, 7},
    {&ComponentsNotifications::enterpriseApplicationControl, 32},
    {&ComponentsNotifications::deviceControl, 34},
    {&ComponentsNotifications::updater, 129},
    {&ComponentsNotifications::scanObjects, 128},
    {&ComponentsNotifications::integrityCheck, 138},
    {&ComponentsNotifications::amsi, 45},
    {&ComponentsNotifications::edr, 55},
    {&ComponentsNotifications::edrAmbrik, 59},
    {&ComponentsNotifications::logInspector, 58},
    {&ComponentsNotifications::simOnAccess, 68},
    {&ComponentsNotifications::simOnDemand, 140},
    {&ComponentsNotifications::orvo, 61},
    {&ComponentsNotifications::plcInvestigate, 63},
    {&ComponentsNotifications::plcCheck, 64},
    {&ComponentsNotifications::siem, 66},
    {&ComponentsNotifications::dremoServerBinding, 143},
    {&ComponentsNotifications::deviceControlInventory, 146},
    {&ComponentsNotifications::entAppControlInventory, 147},
    {&ComponentsNotifications::sigmaEventsMonitoring, 70},
    {&ComponentsNotifications::keyboardAuthorization, 38},
    {&ComponentsNotifications::encryption, 36},
};

struct SeveritySlot {
  EventList SeverityNotifications::*slot;
  uint32_t severity;
};
// Each slot holds the events of one product severity, 1 to 4; any other severity in the product
// has no slot.
constexpr SeveritySlot severity_slots[] = {
    {&SeverityNotifications::critical, 1},
    {&SeverityNotifications::functionalFailure, 2},
    {&SeverityNotifications::important, 3},
    {&SeverityNotifications::informational, 4},
};

// Used in both directions for the preset type; ConvertEnum is told the direction on each call.
constexpr EnumRow preset_type_rows[] = {{0, 0}, {1, 1}, {3, 2}, {4, 3}, {5, 4}};
constexpr EnumTable preset_type_table = {preset_type_rows, "unsigned int",
                                         "enum dremo_settings_compatibility::orvo::NotificationSettings::PresetType"};

// Linear scans over the fixed tables; the merge uses them to find product components and
// severities that no member or slot names, so that they can be kept.
bool NamesComponent(uint32_t componentId) {
  return std::any_of(std::begin(component_members), std::end(component_members),
                     [componentId](const ComponentMember& known) { return known.componentId == componentId; });
}
bool NamesSeverity(uint32_t severity) {
  return std::any_of(std::begin(severity_slots), std::end(severity_slots),
                     [severity](const SeveritySlot& known) { return known.severity == severity; });
}

// The first record of the list whose member holds the value, or null.
template <typename Record>
const Record* FindFirst(const cVector<Record>& list, uint32_t Record::*member, uint32_t value) {
  // Only the first match counts, so of several records with the same id the later ones are neither
  // read nor chosen for overwriting.
  const auto found = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.*member == value; });
  return found == list.end() ? nullptr : found;
}
template <typename Record>
Record* FindFirst(cVector<Record>& list, uint32_t Record::*member, uint32_t value) {
  // Reuses the const search; the cast only restores the mutability of a list the caller already
  // holds non-const.
  return const_cast<Record*>(FindFirst(std::as_const(list), member, value));
}

template <typename T>
T& Append(cVector<T>& list) {
  T* const element = list.append();
  if (element == nullptr) throw std::bad_alloc();
  return *element;
}

// Failed list operations become exceptions carrying the lists location.
void Check(qor::result_t result) { detail::CheckListResult(result, {source_file, lists_line}); }

void ReadEvent(const cStruct22CF00& record, EventNotifications& out) {
  const cStruct22D000& settings = record.m_settings;
  out.id = record.m_eventId;
  // Product flags are integers; any nonzero value reads as true.
  out.saveToLocalLog = settings.m_localLog != 0;
  out.saveToWindowsEventLog = settings.m_windowsEventLog != 0;
  out.sendEmail = settings.m_email != 0;
  out.syslog = settings.m_syslog != 0;
  out.runProcess = settings.m_runProcess != 0;
  out.terminalService = settings.m_terminalService != 0;
  out.securityCenter = settings.m_securityCenter != 0;
  // The password is copied into the compatibility value as the product holds it; WriteEvent stores
  // it back through StoreSecretBytes.
  out.runProcessInfo.processName = settings.m_runProgram.m_programName;
  out.runProcessInfo.commandLine = settings.m_runProgram.m_commandLine;
  out.runProcessInfo.userName = settings.m_runProgram.m_userName;
  out.runProcessInfo.userPassword = settings.m_runProgram.m_password;
  out.emailInfo.text = settings.m_emailMessage.m_text;
  out.emailInfo.templateInfo = settings.m_emailMessage.m_template;
  out.terminalServiceInfo.text = settings.m_terminalMessage.m_text;
  out.terminalServiceInfo.terminalUsersNotificationTimeout = settings.m_terminalMessage.m_timeout;
  out.terminalServiceInfo.templateInfo = settings.m_terminalTemplate;
}

// Every member of the record, as a new record built from the event would have it.
void WriteEvent(const EventNotifications& event, uint32_t componentId, uint32_t severity, cStruct22CF00& record) {
  record.m_componentId = componentId;
  record.m_severity = severity;
  record.m_eventId = event.id;
  cStruct22D000& settings = record.m_settings;
  // Flags are written as exactly 1 or 0.
  settings.m_localLog = event.saveToLocalLog ? 1 : 0;
  settings.m_windowsEventLog = event.saveToWindowsEventLog ? 1 : 0;
  settings.m_email = event.sendEmail ? 1 : 0;
  settings.m_syslog = event.syslog ? 1 : 0;
  settings.m_runProcess = event.runProcess ? 1 : 0;
  settings.m_terminalService = event.terminalService ? 1 : 0;
  settings.m_securityCenter = event.securityCenter ? 1 : 0;
  settings.m_runProgram.m_programName = event.runProcessInfo.processName;
  settings.m_runProgram.m_commandLine = event.runProcessInfo.commandLine;
  settings.m_runProgram.m_userName = event.runProcessInfo.userName;
  StoreSecretBytes(settings.m_runProgram.m_password, event.runProcessInfo.userPassword);
  settings.m_emailMessage.m_text = event.emailInfo.text;
  settings.m_emailMessage.m_template = event.emailInfo.templateInfo;
  settings.m_terminalMessage.m_text = event.terminalServiceInfo.text;
  settings.m_terminalMessage.m_timeout = event.terminalServiceInfo.terminalUsersNotificationTimeout;
  settings.m_terminalTemplate = event.terminalServiceInfo.templateInfo;
}

// The events of the table per named component and severity; the lists keep their flags.
void ReadEventTable(const cStruct22CC00& table, ComponentsNotifications& out) {
  for (const ComponentMember& named : component_members) {
    // A component missing from the table leaves the member's four lists empty.
    const cStruct22CD00* component = FindFirst(table.m_components, &cStruct22CD00::m_componentId, named.componentId);
    if (component == nullptr) continue;
    for (const SeveritySlot& slot : severity_slots) {
      const cStruct22CE00* severity = FindFirst(component->m_severities, &cStruct22CE00::m_severity, slot.severity);
      if (severity != nullptr) ReadProductList(((out.*named.member).*slot.slot).QXPOLV_Val, severity->m_events, &ReadEvent);
    }
  }
}

// The product has one flag pair for the whole event table, so the same pair goes to all 108 lists
// (27 members times four slots).
void SetListFlags(ComponentsNotifications& out, bool mandatory, bool locked) {
  for (const ComponentMember& named : component_members) {
    for (const SeveritySlot& slot : severity_slots) {
      EventList& list = (out.*named.member).*slot.slot;
      list.QXPOLV_Mnd = mandatory;
      list.QXPOLV_ValLck = locked;
    }
  }
}

// The product's events of the severity with the written ones merged in: a written event
// overwrites the first product event of its id, or is appended.
cVector<cStruct22CF00> MergeEvents(const cStruct22CE00* existing, const EventList& written, uint32_t componentId,
                                   uint32_t severity) {
  cVector<cStruct22CF00> events;
  // Starts from a copy of the product's events of this severity, so events the settings do not
  // mention keep their settings.
  if (existing != nullptr) Check(events.assign(existing->m_events));
  for (const EventNotifications& event : written.QXPOLV_Val) {
    cStruct22CF00* record = FindFirst(events, &cStruct22CF00::m_eventId, event.id);
    // Example: product events 5 and 7 with written events 7 and 9 give 5, the overwritten 7 and an
    // appended 9. A written id repeated in the settings overwrites the record that its earlier
    // copy wrote.
    WriteEvent(event, componentId, severity, record != nullptr ? *record : Append(events));
  }
  return events;
}

// The component's severity records with the written slots merged in; severities that no slot
// names follow, unchanged.
void MergeComponent(const cStruct22CD00* existing, const SeverityNotifications& written, cStruct22CD00& merged) {
  for (const SeveritySlot& slot : severity_slots) {
    const cStruct22CE00* severity =
        existing != nullptr ? FindFirst(existing->m_severities, &cStruct22CE00::m_severity, slot.severity) : nullptr;
    cVector<cStruct22CF00> events = MergeEvents(severity, written.*slot.slot, merged.m_componentId, slot.severity);
    // No product events and nothing written means no severity record, so an empty named severity
    // of the product is dropped.
    if (events.empty()) continue;
    cStruct22CE00& record = Append(merged.m_severities);
    record.m_severity = slot.severity;
    record.m_events = std::move(events);
  }
  if (existing == nullptr) return;
  // Severities no slot names follow the named ones in product order, copied as they are.
  for (const cStruct22CE00& severity : existing->m_severities)
    if (!NamesSeverity(severity.m_severity)) Check(merged.m_severities.push_back(severity));
}

// The new component list: the named components in their order, then the product's components
// that no member names, unchanged.
cVector<cStruct22CD00> MergeEventTable(const cStruct22CC00& table, const ComponentsNotifications& written) {
  cVector<cStruct22CD00> components;
  // Reserves for the named components only; unnamed ones copied afterwards grow the list through
  // push_back.
  Check(components.reserve(static_cast<uint32_t>(std::size(component_members))));
  for (const ComponentMember& named : component_members) {
    const cStruct22CD00* existing = FindFirst(table.m_components, &cStruct22CD00::m_componentId, named.componentId);
    // Every named component gets a record, even one left with no severities.
    cStruct22CD00& merged = Append(components);
    merged.m_componentId = named.componentId;
    MergeComponent(existing, written.*named.member, merged);
  }
  for (const cStruct22CD00& component : table.m_components)
    if (!NamesComponent(component.m_componentId)) Check(components.push_back(component));
  return components;
}

void ReadTemplate(const cStruct22D500& record, TemplateInfo& out) { out.templateString = record.m_text; }
void WriteTemplate(const TemplateInfo& info, cStruct22D500& record) { record.m_text = info.templateString; }

}  // namespace

NotificationSettings::Settings NotificationSettingsConverter::GetSettings(NotificationSettingsConverter&,
                                                                          IProfileSettingsAccess& access) {
  // Returns the product structure by reference; the converter argument is not used.
  cStruct22D100& product = compatibility_layer::GetSettings<cStruct22D100>(access, qor::string8_t(profile_name),
                                                                          {source_file, read_settings_line});
  NotificationSettings::Settings settings;

  cStruct22D600& block = product.m_templateBlock;
  // The structure context reads the policy flags of the templates member.
  tq_qor::StructContext<cStruct22D600> blockStructure(block);
  auto& templates = settings.templatesData.templatesInfo;
  ReadProductList(templates.QXPOLV_Val, block.m_templates, &ReadTemplate);
  detail::ReadPolicyFlags(templates, blockStructure.Field(block.m_templates));

  // Built anew on each read, so the default preset follows the product's current mode; no flags
  // are set on it here.
  ReadEventTable(notification::DefaultEventTable(), settings.defaultPreset);

  tq_qor::StructContext<cStruct22D100> structure(product);
  const auto eventTable = structure.Field(product.m_eventTable);
  ReadEventTable(product.m_eventTable, settings.preset);
  // The event table member's flags go to every preset list here, and to the preset type just
  // below.
  SetListFlags(settings.preset, eventTable.mandatory(), eventTable.locked());
  settings.presetType.QXPOLV_Val = ConvertEnum(preset_type_table, ConversionDirection::ProductToCompatibility,
                                               product.m_eventTable.m_presetType);
  detail::ReadPolicyFlags(settings.presetType, eventTable);
  return settings;
}

void NotificationSettingsConverter::ApplySettings(NotificationSettingsConverter&,
                                                  const NotificationSettings::Settings& settings,
                                                  IProfileSettingsAccess& access) {
  cStruct22D100& product = compatibility_layer::GetSettingsForWrite<cStruct22D100>(
      access, qor::string8_t(profile_name), {source_file, write_settings_line});

  cStruct22D600& block = product.m_templateBlock;
  const auto& templates = settings.templatesData.templatesInfo;
  BuildProductList(block.m_templates, templates.QXPOLV_Val, &WriteTemplate, {source_file, lists_line});
  tq_qor::StructContext<cStruct22D600> blockStructure(block);
  // The templates flags are written on the template block's member, where GetSettings reads them.
  blockStructure.Field(block.m_templates).SetPolicyFlags(templates.QXPOLV_Mnd, templates.QXPOLV_ValLck);

  cStruct22CC00& table = product.m_eventTable;
  // The merge and the enum conversion run before the table is changed, so an exception from either
  // leaves the table as it was.
  cVector<cStruct22CD00> components = MergeEventTable(table, settings.preset);
  const uint32_t presetType = ConvertEnum(preset_type_table, ConversionDirection::CompatibilityToProduct,
                                          settings.presetType.QXPOLV_Val);
  table.m_components = std::move(components);
  table.m_presetType = presetType;
  tq_qor::StructContext<cStruct22D100> structure(product);
  // The preset type's flags are set on the whole event table member; the preset lists' own flags
  // are not written.
  structure.Field(table).SetPolicyFlags(settings.presetType.QXPOLV_Mnd, settings.presetType.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
