/*
 * Builds the product's default notification event table from the constant data of
 * DefaultComponents(): one component record per entry, one severity record per severity and one
 * event record per event, in the data's order. Before building, ProductMode asks the product
 * service found through the older framework's root for its mode. In the filtering mode, the events
 * of a lazily built id set are skipped. List growth goes through Reserve and Append, which turn a
 * refused allocation into std::bad_alloc.
 */
#include "converters/notification_default_events.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <unordered_set>

#include "components/compatibility_layer/installation_info.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/lazy_instance.h"
#include "qor/objclient.h"

namespace dremo_settings_compatibility::orvo::notification {

namespace {

// Source label and position given to CheckResultFailedException when GetMode reports failure.
constexpr const char* product_header_file = "s_orvo_notification_tollen_settings";
constexpr int32_t mode_query_line = 273;

// In this mode the product leaves the events of the mode-filtered set out of its defaults.
constexpr uint32_t filtering_mode = 2;
constexpr std::array<uint32_t, 10> mode_filtered_ids = {343, 346, 348, 344, 345, 347, 2556, 2558, 2555, 2557};

using EventIdSet = std::unordered_set<uint32_t>;
// Built on the first ModeFilteredEvents call from mode_filtered_ids; the second lambda handed to
// get destroys it.
constinit qor::LazyInstance<EventIdSet> mode_filtered_events;

const EventIdSet& ModeFilteredEvents() {
  return mode_filtered_events.get(
      [](unsigned char* storage) { new (storage) EventIdSet(mode_filtered_ids.begin(), mode_filtered_ids.end()); },
      [] { mode_filtered_events.destroy(); });
}

// Mode 1 unless the product answers another; a mode the call wrote before it failed stands.
uint32_t ProductMode() {
  uint32_t mode = 1;
  try {
    qor::IServiceLocator* const locator = tq_qor::GetServiceLocatorFromTollenRoot();
    // A missing locator or service is not an error: the default mode 1 is returned.
    if (locator == nullptr) return mode;
    const qor::objptr_t<IProductMode> service = qor::GetInterface<IProductMode>(locator);
    if (!service) return mode;
    const qor::result_t answered = service->GetMode(&mode);
    // Turning the failed result into an exception routes it to the same catch as every other
    // failure of the query.
    if (qor::failed(answered)) throw qor::CheckResultFailedException(product_header_file, mode_query_line, answered);
  } catch (...) {
    // The product builds its defaults whatever stops the query: a missing or failing service
    // only means that nothing is filtered. Memory that ran out here would make other defaults.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
  }
  return mode;
}

template <typename T>
void Reserve(cVector<T>& list, size_t count) {
  // The count is narrowed to uint32_t for reserve; a failed reserve is reported the same way as a
  // failed append.
  if (qor::failed(list.reserve(static_cast<uint32_t>(count)))) throw std::bad_alloc();
}

template <typename T>
T& Append(cVector<T>& list) {
  T* const element = list.append();
  if (element == nullptr) throw std::bad_alloc();
  return *element;
}

// 1 when the channel's bit is set in the mask, else 0; for channels 0x11 the local log and email
// get 1 and the other five get 0.
uint32_t Channel(uint32_t channels, uint32_t channel) { return (channels & channel) != 0 ? 1 : 0; }

// Writes only the ids, the seven channel flags and the two templates; the record's other settings,
// such as the run program and the message texts, are not set here.
void FillEvent(cStruct22CF00& record, uint32_t componentId, uint32_t severity, const DefaultEvent& event) {
  record.m_componentId = componentId;
  record.m_severity = severity;
  record.m_eventId = event.eventId;
  cStruct22D000& settings = record.m_settings;
  settings.m_localLog = Channel(event.channels, local_log_channel);
  settings.m_windowsEventLog = Channel(event.channels, windows_event_log_channel);
  settings.m_email = Channel(event.channels, email_channel);
  settings.m_syslog = Channel(event.channels, syslog_channel);
  settings.m_runProcess = Channel(event.channels, run_process_channel);
  settings.m_terminalService = Channel(event.channels, terminal_service_channel);
  settings.m_securityCenter = Channel(event.channels, security_center_channel);
  settings.m_emailMessage.m_template = event.emailTemplate;
  settings.m_terminalTemplate = event.terminalTemplate;
}

}  // namespace

cStruct22CC00 DefaultEventTable() {
  // The mode is asked once per table, so every event is filtered against the same answer.
  const uint32_t mode = ProductMode();
  const EventIdSet& filtered = ModeFilteredEvents();

  cStruct22CC00 table;
  Reserve(table.m_components, DefaultComponents().size());
  for (const DefaultComponent& component : DefaultComponents()) {
    cStruct22CD00& componentRecord = Append(table.m_components);
    componentRecord.m_componentId = component.componentId;
    Reserve(componentRecord.m_severities, component.severities.size());
    for (const DefaultSeverity& severity : component.severities) {
      cStruct22CE00& severityRecord = Append(componentRecord.m_severities);
      severityRecord.m_severity = severity.severity;
      // The severity record is appended before its events are filtered, so in the filtering mode a
      // severity whose events are all filtered stays as an empty record.
      Reserve(severityRecord.m_events, severity.events.size());
      for (const DefaultEvent& event : severity.events) {
        if (mode == filtering_mode && filtered.count(event.eventId) != 0) continue;
        FillEvent(Append(severityRecord.m_events), component.componentId, severity.severity, event);
      }
    }
  }
  return table;
}

}  // namespace dremo_settings_compatibility::orvo::notification
