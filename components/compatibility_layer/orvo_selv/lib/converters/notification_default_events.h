#pragma once

// The product's built-in notification defaults and the event table built from them: for each
// of 27 components, the events that can be notified at each severity, the channels that
// report each one by default and its message templates.
#include <cstdint>
#include <span>

#include "components/compatibility_layer/tollen/catalogue.h"

namespace dremo_settings_compatibility::orvo::notification {

// Bits of DefaultEvent::channels.
inline constexpr uint32_t local_log_channel = 0x01;
inline constexpr uint32_t windows_event_log_channel = 0x02;
inline constexpr uint32_t syslog_channel = 0x08;
inline constexpr uint32_t email_channel = 0x10;
inline constexpr uint32_t run_process_channel = 0x20;
inline constexpr uint32_t terminal_service_channel = 0x40;
inline constexpr uint32_t security_center_channel = 0x80;

struct DefaultEvent {
  uint32_t eventId;
  uint32_t channels;
  uint32_t emailTemplate;
  uint32_t terminalTemplate;
};

struct DefaultSeverity {
  uint32_t severity;
  std::span<const DefaultEvent> events;
};

struct DefaultComponent {
  uint32_t componentId;
  std::span<const DefaultSeverity> severities;
};

// The components in the product's order, constant data generated from
// notification_default_events.txt.
std::span<const DefaultComponent> DefaultComponents() noexcept;

// The product's default event table: every default event in table order, as the product's
// default constructor builds it; preset type 0 and default event settings as a new table has
// them. When the product reports mode 2 (asked through the locator that the older framework's
// root keeps), ten events are left out; a product that cannot tell its mode gets them all.
// Throws std::bad_alloc when the older framework's heap refuses to grow a list.
cStruct22CC00 DefaultEventTable();

}  // namespace dremo_settings_compatibility::orvo::notification
